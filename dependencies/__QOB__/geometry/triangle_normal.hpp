#pragma once

// The unit normal of a triangle, on the side from which its corners appear
// counter-clockwise. A triangle with a near-zero edge from p0, or with
// collinear corners, has the zero vector as normal.

#include "qob_math.hpp"

namespace QOB {

// The three corners must share their w: only directions can be normalised.
inline Vector<double> triangle_normal (const Vector<double>& p0, const Vector<double>& p1, const Vector<double>& p2) {
    const auto a = (p1 - p0).normalize ();
    const auto b = (p2 - p0).normalize ();
    const auto n =
        Vector<double> (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0.0);
    return n.normalize ();
}

} // namespace QOB
