// Poses to matrices, triangle normals and normalised coordinates to pixels.

#include "geometry_support.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace geometry_test;
using QOB::Vector;

namespace {

using V = Vector<double>;

// Compares exactly and includes w, so a point returned as a direction fails.
void expect_vector_eq (const V& actual, const V& expected) {
    for (int64 i = 0; i < 4; i++)
        EXPECT_EQ (actual[i], expected[i]) << "component " << i;
}

} // namespace

TEST (PoseToMatrix, TranslationAfterRotationAndItsExactInverse) {
    // The first four numbers are the rotation as a quaternion with w last, here no turn, and the
    // last three are the translation.
    const auto m = QOB::pose_to_matrix (QOB::POSE ({0, 0, 0, 1, 1, 2, 3}));
    for (int64 y = 0; y < 4; y++) {
        // The fourth column is left out because it holds the translation, which the product with
        // the origin checks next.
        for (int64 x = 0; x < 3; x++)
            EXPECT_EQ (m.get (y, x), x == y ? 1.0 : 0.0);
    }
    expect_vector_eq (m.mul (V (0, 0, 0, 1)), V (1, 2, 3, 1));
    const auto inverse = m.inverse ();
    expect_vector_eq (inverse.mul (V (0, 0, 0, 1)), V (-1, -2, -3, 1));
    // The bottom row must be exactly 0 0 0 1, or points mapped back would lose their w of 1.
    for (int64 x = 0; x < 4; x++)
        EXPECT_EQ (inverse.get (3, x), x == 3 ? 1.0 : 0.0);

    // A quarter turn about z, then the translation: R p + t.
    const double r = 0.7071067811865476;
    // A turn of 90 degrees takes the sine and cosine of 45, both r. The point (1, 0, 0) turns to
    // (0, 1, 0) and then moves to (10, 1, 0); moving first would give (0, 11, 0).
    const auto turn = QOB::pose_to_matrix (QOB::POSE ({0, 0, r, r, 10, 0, 0}));
    expect_vector_eq (turn.mul (V (1, 0, 0, 1)), V (10, 1, 0, 1));
    const auto back = turn.inverse ().mul (V (10, 1, 0, 1));
    EXPECT_NEAR (back[0], 1.0, 1e-15);
    EXPECT_NEAR (back[1], 0.0, 1e-15);
    EXPECT_EQ (back[3], 1.0);
}

TEST (TriangleNormal, FollowsTheRightHandRule) {
    const V a (0, 0, 0, 1);
    const V b (1, 0, 0, 1);
    const V c (0, 1, 0, 1);
    // Corners taken in the order a, b, c turn from x to y, so the normal is +z; exchanging two of
    // them flips it.
    expect_vector_eq (QOB::triangle_normal (a, b, c), V (0, 0, 1, 0));
    expect_vector_eq (QOB::triangle_normal (a, c, b), V (0, 0, -1, 0));
    // Corners on one line, or two that coincide, span no area: the answer is the zero vector, not
    // a division by zero.
    expect_vector_eq (QOB::triangle_normal (a, b, V (2, 0, 0, 1)), V (0, 0, 0, 0));
    expect_vector_eq (QOB::triangle_normal (a, a, c), V (0, 0, 0, 0));
    // The third corner has w 0, so its difference from a corner with w 1 is no direction, and the
    // length is refused.
    EXPECT_EQ (failed_condition ([&] () { QOB::triangle_normal (a, b, V (0, 1, 0, 0)); }), "mVector[3] == REAL (0)");
}

TEST (NormalizedToPixel, ClampsIntoTheImage) {
    struct CASE {
        double mU;
        double mV;
        int64 mWidth;
        int64 mHeight;
        int64 mX;
        int64 mY;
    };
    // A coordinate is scaled by the size and cut down to a whole pixel: 0.9999 * 1000 = 999.9
    // gives 999. Exactly 1.0 would give 1920, one past the end, and is held at 1919. With 1e300
    // the limit must apply before the conversion, since such a value fits no integer.
    const CASE cases[] = {
        {0.5, 0.25, 1920, 1080, 960, 270},  {1.0, 1.0, 1920, 1080, 1919, 1079},
        {-0.1, 2.0, 100, 50, 0, 49},        {0.0, 0.0, 1, 1, 0, 0},
        {0.9999, 0.5, 1000, 500, 999, 250}, {1e300, -1e300, 100, 50, 99, 0},
    };
    for (const CASE& c : cases) {
        const auto pixel = QOB::normalized_to_pixel (c.mU, c.mV, QOB::PIXEL ({c.mWidth, c.mHeight}));
        EXPECT_EQ (pixel[0], c.mX) << c.mU;
        EXPECT_EQ (pixel[1], c.mY) << c.mV;
    }
}

TEST (NormalizedToPixel, RefusesNonFiniteCoordinates) {
    const double nan = std::numeric_limits<double>::quiet_NaN ();
    const double inf = std::numeric_limits<double>::infinity ();
    // Each pair has one bad coordinate beside a good one, so testing only u or only v would not
    // pass.
    for (const auto& uv : {std::pair (nan, 0.5), std::pair (0.5, nan), std::pair (inf, 0.5), std::pair (0.5, -inf)}) {
        EXPECT_EQ (failed_condition ([&] () {
                       QOB::normalized_to_pixel (uv.first, uv.second, QOB::PIXEL ({100, 50}));
                   }),
                   "std::isfinite (u) && std::isfinite (v)");
    }
}
