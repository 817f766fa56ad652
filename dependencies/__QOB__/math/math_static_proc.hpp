#pragma once

// Series that the number conversions evaluate in plain double arithmetic.

#include "math/math_proc.hpp"

#include <cmath>

namespace QOB {

class MathStaticProc {
public:
    // e to the power x * y by its Taylor series; the first term below the
    // near-zero threshold ends the sum and is not added.
    static double static_taylor_exp (const double& x, const double& y) {
        const double power = x * y;
        dynamic_assert_as ("r1x >= 0", power >= 0);
        double ret = 1;
        double term = 1;
        for (int64 k = 1; true; k++) {
            term *= MathProc::inverse (double (k)) * power;
            if (MathProc::abs (term) < MathProc::NEAR_ZERO)
                break;
            ret += term;
            // A sum that overflowed stays infinite; its terms would never fall.
            if (std::isinf (ret))
                break;
        }
        return ret;
    }
};

} // namespace QOB
