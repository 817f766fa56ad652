#pragma once

// Normalised image coordinates to pixels. Pixel pairs and image sizes are
// (x, y) and (width, height), two int64 each.

#include "qob_math.hpp"

#include <cmath>

namespace QOB {

using PIXEL = Array<int64, ARGC<2>>;

// A fraction of 1 or more gives the last pixel, a negative one pixel 0.
inline PIXEL normalized_to_pixel (const double& u, const double& v, const PIXEL& size) {
    // Refused here: a NaN survives the clamping and would reach the integer
    // conversion.
    dynamic_assert (std::isfinite (u) && std::isfinite (v));
    const auto clamp = [] (const double& fraction, const int64& extent) {
        const double scaled = fraction * double (extent);
        if (scaled < 0)
            return 0.0;
        const double last = double (extent) - 1e-9;
        return last < scaled ? last : scaled;
    };
    const double x = clamp (u, size[0]);
    const double y = clamp (v, size[1]);
    return PIXEL ({int64 (MathProc::floor (x, 1.0)), int64 (MathProc::floor (y, 1.0))});
}

} // namespace QOB
