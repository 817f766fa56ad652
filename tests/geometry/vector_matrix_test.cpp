// Homogeneous vectors and 4 x 4 matrices: lengths, products, rotations,
// elimination and inverses, with their refusals.

#include "geometry_support.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace geometry_test;
using QOB::Matrix;
using QOB::Vector;

namespace {

using M = Matrix<double>;
using V = Vector<double>;

M diagonal (const double& a, const double& b, const double& c, const double& d) {
    // Only the diagonal is written, so the other elements rely on a new matrix starting out as
    // zeros.
    M ret;
    ret.get (0, 0) = a;
    ret.get (1, 1) = b;
    ret.get (2, 2) = c;
    ret.get (3, 3) = d;
    return ret;
}

M identity () {
    return diagonal (1, 1, 1, 1);
}

// Exchanges the first two coordinates.
M swap_xy () {
    M ret;
    ret.get (0, 1) = 1;
    ret.get (1, 0) = 1;
    ret.get (2, 2) = 1;
    ret.get (3, 3) = 1;
    return ret;
}

// Exact comparison, except that 0.0 and -0.0 count as equal.
void expect_matrix_eq (const M& actual, const M& expected) {
    for (int64 y = 0; y < 4; y++) {
        for (int64 x = 0; x < 4; x++)
            EXPECT_EQ (actual.get (y, x), expected.get (y, x)) << "row " << y << " column " << x;
    }
}

void expect_vector_eq (const V& actual, const V& expected) {
    for (int64 i = 0; i < 4; i++)
        EXPECT_EQ (actual[i], expected[i]) << "component " << i;
}

} // namespace

TEST (Vector, LengthsAndNormalsOfDirectionsOnly) {
    EXPECT_EQ (V (3, 4, 0, 0).magnitude (), 5.0);
    EXPECT_EQ (failed_condition ([] () { V (3, 4, 0, 1).magnitude (); }), "mVector[3] == REAL (0)");
    // NaN compares unequal to zero, so it is refused by the same condition as a point.
    EXPECT_EQ (failed_condition ([] () { V (3, 4, 0, std::numeric_limits<double>::quiet_NaN ()).normalize (); }),
               "mVector[3] == REAL (0)");
    expect_vector_eq (V (0, 0, -8, 0).normalize (), V (0, 0, -1, 0));
    const V unit = V (0, 3, 4, 0).normalize ();
    // 3 / 5 has no exact binary form, so a few units in the last place are allowed.
    EXPECT_DOUBLE_EQ (unit[1], 0.6);
    EXPECT_DOUBLE_EQ (unit[2], 0.8);
    // A direction this short becomes the zero vector instead of being scaled up to length one.
    expect_vector_eq (V (0, 0, 1e-17, 0).normalize (), V (0, 0, 0, 0));
    EXPECT_EQ (failed_condition ([] () { V (0, 0, 0, 0)[4]; }), "index >= 0 && index < size ()");
}

TEST (Vector, ComponentwiseArithmeticKeepsTheKind) {
    const V p (1, 2, 3, 1);
    const V q (4, 6, 8, 1);
    // The w components subtract too: point minus point is 1 - 1 = 0, a direction, while the sum
    // below ends with w 2, neither a point nor a direction.
    expect_vector_eq (q - p, V (3, 4, 5, 0));
    expect_vector_eq (p + q, V (5, 8, 11, 2));
    expect_vector_eq (p * 2.0, V (2, 4, 6, 2));
    // The final 1.0 is the product of the two w components, which dot includes.
    EXPECT_EQ (p.dot (q), 4.0 + 12.0 + 24.0 + 1.0);
    expect_vector_eq (V::axis_x (), V (1, 0, 0, 0));
    expect_vector_eq (V::axis_y (), V (0, 1, 0, 0));
    expect_vector_eq (V::axis_z (), V (0, 0, 1, 0));
}

TEST (Matrix, ElementAccessTestsTheColumnFirst) {
    M m;
    // get hands back a reference, so elements are written through it.
    m.get (2, 3) = 7;
    EXPECT_EQ (m.get (2, 3), 7.0);
    // Row and column are both out of range here, so the condition reported shows which is tested
    // first.
    EXPECT_EQ (failed_condition ([&] () { m.get (4, 4); }), "x >= 0 && x < 4");
    EXPECT_EQ (failed_condition ([&] () { m.get (-1, 0); }), "y >= 0 && y < 4");
}

TEST (Matrix, ProductsActOnColumnVectors) {
    const M t = M::make_translation (1, 2, 3);
    // A point, with w 1, is moved; the direction below, with w 0, passes unchanged.
    expect_vector_eq (t.mul (V (0, 0, 0, 1)), V (1, 2, 3, 1));
    expect_vector_eq (t.mul (V (5, 5, 5, 0)), V (5, 5, 5, 0));
    expect_matrix_eq (t.mul (identity ()), t);
    // swap_xy () t moves the translation's first two rows.
    const M st = swap_xy ().mul (t);
    // The product applies t first and then the exchange, so the column 1, 2, 3 becomes 2, 1, 3.
    // The opposite order would leave it as it was.
    EXPECT_EQ (st.get (0, 3), 2.0);
    EXPECT_EQ (st.get (1, 3), 1.0);
    EXPECT_EQ (st.get (2, 3), 3.0);
}

TEST (Matrix, RotationsOfQuaternions) {
    // A quaternion of length 2 turns like its unit form, and the all-zero one, which has no
    // direction to scale, gives no rotation.
    for (const auto& q : {V (0, 0, 0, 1), V (0, 0, 0, 2), V (0, 0, 0, 0)})
        expect_matrix_eq (M::make_rotation (q[0], q[1], q[2], q[3]), identity ());
    // A half turn about z has w = cos 90 = 0 and negates x and y.
    expect_matrix_eq (M::make_rotation (0, 0, 1, 0), diagonal (-1, -1, 1, 1));
    // A quarter turn about z.
    const double r = 0.7071067811865476;
    expect_vector_eq (M::make_rotation (0, 0, r, r).mul (V (1, 0, 0, 0)), V (0, 1, 0, 0));
    // Any comparison with NaN is false, so the squared length or what follows from it cannot pass
    // the condition.
    EXPECT_EQ (failed_condition ([] () { M::make_rotation (std::numeric_limits<double>::quiet_NaN (), 0, 0, 1); }),
               "ret >= _ARG1 (0)");
}

TEST (Matrix, TriangularFormKeepsTheDeterminant) {
    // Exchanging two rows changes the sign of the determinant, which is -1 for this matrix. The
    // zero in the first corner forces an exchange, and the -1 on the diagonal keeps the product at
    // 1 * -1 * 1 * 1 = -1.
    const M t = swap_xy ().triangular ();
    EXPECT_EQ (t.get (0, 0), 1.0);
    EXPECT_EQ (t.get (1, 1), -1.0);
    EXPECT_EQ (t.get (2, 2), 1.0);
    EXPECT_EQ (t.get (3, 3), 1.0);
    for (int64 y = 1; y < 4; y++) {
        for (int64 x = 0; x < y; x++)
            EXPECT_EQ (t.get (y, x), 0.0) << y << "," << x;
    }
    // What counts is a bottom row of 0 0 0 1, not the upper part; the two matrices after this one
    // each break that row in one element.
    EXPECT_TRUE (swap_xy ().affine ());
    EXPECT_FALSE (diagonal (1, 1, 1, 0).affine ());
    M projective = identity ();
    projective.get (3, 0) = 0.5;
    EXPECT_FALSE (projective.affine ());
}

TEST (Matrix, InversesAndSingularMatrices) {
    expect_matrix_eq (diagonal (2, 2, 2, 1).inverse (), diagonal (0.5, 0.5, 0.5, 1));
    expect_matrix_eq (swap_xy ().inverse (), swap_xy ());
    // The second matrix has the determinant 1e-20, which a double can hold, yet it is treated as
    // singular like the zero matrix.
    for (const M& singular : {M (), diagonal (1e-5, 1e-5, 1e-5, 1e-5)})
        EXPECT_EQ (failed_condition ([&] () { singular.inverse (); }), "r1x != REAL (0)");
    // The determinant would be 1e600, beyond the range of a double, and this is refused with the
    // same condition instead of giving an inverse.
    const M huge = diagonal (1e300, 1e300, 1, 1);
    EXPECT_EQ (failed_condition ([&] () { huge.inverse (); }), "r1x != REAL (0)");
}
