#pragma once

// 4 x 4 matrices, row-major (row y, column x at 4y + x), acting on column
// vectors. A rigid transform keeps its rotation in the upper-left 3 x 3
// block, its translation in column 3 and (0, 0, 0, 1) as bottom row.

#include "math/vector.hpp"

namespace QOB {

template <class REAL>
class Matrix {
public:
    // The zero matrix.
    Matrix () {
        for (int64 i = 0; i < 16; i++)
            mMatrix[i] = REAL (0);
    }

    REAL& get (const int64& y, const int64& x) {
        dynamic_assert (x >= 0 && x < 4);
        dynamic_assert (y >= 0 && y < 4);
        return mMatrix[y * 4 + x];
    }

    const REAL& get (const int64& y, const int64& x) const {
        dynamic_assert (x >= 0 && x < 4);
        dynamic_assert (y >= 0 && y < 4);
        return mMatrix[y * 4 + x];
    }

    Matrix mul (const Matrix& that) const {
        Matrix ret;
        for (int64 i = 0; i < 4; i++) {
            for (int64 j = 0; j < 4; j++) {
                ret.at (i, j) =
                    ((at (i, 0) * that.at (0, j) + at (i, 1) * that.at (1, j)) + at (i, 2) * that.at (2, j)) +
                    at (i, 3) * that.at (3, j);
            }
        }
        return ret;
    }

    Vector<REAL> mul (const Vector<REAL>& that) const {
        Vector<REAL> ret;
        for (int64 i = 0; i < 4; i++)
            ret[i] = ((at (i, 0) * that[0] + at (i, 1) * that[1]) + at (i, 2) * that[2]) + at (i, 3) * that[3];
        return ret;
    }

    // Gaussian elimination with partial pivoting. An exchange of rows negates
    // the moved row, so the product of the diagonal stays the determinant.
    Matrix triangular () const {
        Matrix ret = *this;
        for (int64 k = 0; k < 4; k++) {
            int64 pivot = k;
            for (int64 r = k + 1; r < 4; r++) {
                if (MathProc::abs (ret.at (r, k)) > MathProc::abs (ret.at (pivot, k)))
                    pivot = r;
            }
            if (pivot != k) {
                for (int64 j = k; j < 4; j++) {
                    const REAL moved = ret.at (k, j);
                    ret.at (k, j) = ret.at (pivot, j);
                    ret.at (pivot, j) = -moved;
                }
            }
            const REAL pivot_inverse = MathProc::inverse (ret.at (k, k));
            if (pivot_inverse == REAL (0))
                continue;
            for (int64 i = k + 1; i < 4; i++) {
                const REAL f = pivot_inverse * ret.at (i, k);
                for (int64 j = k + 1; j < 4; j++)
                    ret.at (i, j) = ret.at (i, j) - f * ret.at (k, j);
                ret.at (i, k) = REAL (0);
            }
        }
        return ret;
    }

    bool affine () const {
        return mMatrix[12] == REAL (0) && mMatrix[13] == REAL (0) && mMatrix[14] == REAL (0) &&
               MathProc::inverse (mMatrix[15]) != REAL (0);
    }

    // The adjugate over the determinant. The threshold on the determinant is
    // absolute, whatever the scale of the matrix.
    Matrix inverse () const {
        const Matrix upper = triangular ();
        REAL det = REAL (1);
        for (int64 i = 0; i < 4; i++)
            det = det * upper.at (i, i);
        const REAL det_inverse = MathProc::inverse (det);
        dynamic_assert_as ("r1x != REAL (0)", det_inverse != REAL (0));
        Matrix ret;
        for (int64 i = 0; i < 4; i++) {
            for (int64 j = 0; j < 4; j++) {
                const REAL minor_det = minor (i, j);
                ret.at (j, i) = ((i + j) % 2 == 0 ? minor_det : -minor_det) * det_inverse;
            }
        }
        // A pose keeps its exact bottom row through the inverse.
        if (affine () && mMatrix[15] == REAL (1) && ret.mMatrix[12] == REAL (0) && ret.mMatrix[13] == REAL (0) &&
            ret.mMatrix[14] == REAL (0)) {
            const REAL scale = MathProc::inverse (ret.mMatrix[15]);
            if (scale != REAL (0)) {
                for (int64 i = 0; i < 16; i++)
                    ret.mMatrix[i] = ret.mMatrix[i] * scale;
                ret.mMatrix[15] = REAL (1);
            }
        }
        return ret;
    }

    // The rotation of the quaternion w + xi + yj + zk; any nonzero length
    // gives a pure rotation, a near-zero one the identity.
    static Matrix make_rotation (const REAL& x, const REAL& y, const REAL& z, const REAL& w) {
        const REAL n = x * x + y * y + z * z + w * w;
        const REAL s2 = REAL (2) * MathProc::inverse (n);
        const REAL X = x * s2;
        const REAL Y = y * s2;
        const REAL Z = z * s2;
        const REAL W = w * s2;
        Matrix ret;
        ret.set_row (0, 1 - y * Y - z * Z, x * Y - z * W, y * W + x * Z, REAL (0));
        ret.set_row (1, z * W + x * Y, 1 - x * X - z * Z, y * Z - x * W, REAL (0));
        ret.set_row (2, x * Z - y * W, x * W + y * Z, 1 - x * X - y * Y, REAL (0));
        ret.set_row (3, REAL (0), REAL (0), REAL (0), REAL (1));
        return ret;
    }

    static Matrix make_translation (const REAL& x, const REAL& y, const REAL& z) {
        Matrix ret;
        ret.set_column (0, Vector<REAL>::axis_x ());
        ret.set_column (1, Vector<REAL>::axis_y ());
        ret.set_column (2, Vector<REAL>::axis_z ());
        ret.set_column (3, Vector<REAL> (x, y, z, REAL (1)));
        return ret;
    }

private:
    // Unchecked access for loops whose indices are fixed.
    REAL& at (const int64& y, const int64& x) { return mMatrix[y * 4 + x]; }

    const REAL& at (const int64& y, const int64& x) const { return mMatrix[y * 4 + x]; }

    void set_row (const int64& y, const REAL& a, const REAL& b, const REAL& c, const REAL& d) {
        at (y, 0) = a;
        at (y, 1) = b;
        at (y, 2) = c;
        at (y, 3) = d;
    }

    void set_column (const int64& x, const Vector<REAL>& column) {
        for (int64 i = 0; i < 4; i++)
            at (i, x) = column[i];
    }

    // The 3 x 3 determinant of the matrix without row i and column j.
    REAL minor (const int64& i, const int64& j) const {
        int64 r[3];
        int64 c[3];
        for (int64 k = 0, iw = 0; k < 4; k++) {
            if (k != i)
                r[iw++] = k;
        }
        for (int64 k = 0, iw = 0; k < 4; k++) {
            if (k != j)
                c[iw++] = k;
        }
        const auto m = [&] (const int64& y, const int64& x) -> const REAL& { return at (r[y], c[x]); };
        return (m (0, 0) * (m (1, 1) * m (2, 2) - m (1, 2) * m (2, 1)) -
                m (1, 0) * (m (0, 1) * m (2, 2) - m (0, 2) * m (2, 1))) +
               m (2, 0) * (m (0, 1) * m (1, 2) - m (0, 2) * m (1, 1));
    }

    Array<REAL, ARGC<16>> mMatrix;
};

} // namespace QOB
