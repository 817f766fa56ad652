#pragma once

// Homogeneous 4-vectors: w = 1 marks a point, w = 0 a direction. Sums,
// differences and scalar products act on all four components, so the
// difference of two points is a direction.

#include "math/math_proc.hpp"

#include <cmath>

namespace QOB {

template <class REAL>
class Vector {
public:
    Vector () : Vector (REAL (0), REAL (0), REAL (0), REAL (0)) {}

    Vector (const REAL& x, const REAL& y, const REAL& z, const REAL& w) : mVector ({x, y, z, w}) {}

    REAL& operator[] (const int64& index) { return mVector[index]; }

    const REAL& operator[] (const int64& index) const { return mVector[index]; }

    static const Vector& axis_x () {
        static const Vector ret = Vector (REAL (1), REAL (0), REAL (0), REAL (0));
        return ret;
    }

    static const Vector& axis_y () {
        static const Vector ret = Vector (REAL (0), REAL (1), REAL (0), REAL (0));
        return ret;
    }

    static const Vector& axis_z () {
        static const Vector ret = Vector (REAL (0), REAL (0), REAL (1), REAL (0));
        return ret;
    }

    // Only a direction has a length.
    REAL magnitude () const {
        dynamic_assert (mVector[3] == REAL (0));
        return MathProc::sqrt (mVector[0] * mVector[0] + mVector[1] * mVector[1] + mVector[2] * mVector[2]);
    }

    // A direction shorter than the near-zero threshold becomes the zero vector.
    Vector normalize () const {
        const REAL inverse_length = MathProc::inverse (magnitude ());
        return Vector (mVector[0] * inverse_length, mVector[1] * inverse_length, mVector[2] * inverse_length, REAL (0));
    }

    Vector operator+ (const Vector& that) const {
        return Vector (mVector[0] + that.mVector[0], mVector[1] + that.mVector[1], mVector[2] + that.mVector[2],
                       mVector[3] + that.mVector[3]);
    }

    Vector operator- (const Vector& that) const {
        return Vector (mVector[0] - that.mVector[0], mVector[1] - that.mVector[1], mVector[2] - that.mVector[2],
                       mVector[3] - that.mVector[3]);
    }

    Vector operator* (const REAL& scale) const {
        return Vector (mVector[0] * scale, mVector[1] * scale, mVector[2] * scale, mVector[3] * scale);
    }

    // Over all four components, summed from x to w.
    REAL dot (const Vector& that) const {
        return ((mVector[0] * that.mVector[0] + mVector[1] * that.mVector[1]) + mVector[2] * that.mVector[2]) +
               mVector[3] * that.mVector[3];
    }

private:
    Array<REAL, ARGC<4>> mVector;
};

} // namespace QOB
