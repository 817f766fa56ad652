// Nearest-neighbour and radius search: construction, the answers over small
// clouds with known distances, and agreement with brute force on a larger one.

#include "geometry_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace geometry_test;
using QOB::Array;
using QOB::Vector;
using ZORV::KD_Tree;

namespace {

// (0, 0, 0) and (3, 4, 0): five apart.
const std::vector<Vector<double>>& two_points () {
    // Built once on the first call and kept for the whole run, so the returned reference stays
    // valid for each test that uses it.
    static const std::vector<Vector<double>> ret = {point (0, 0, 0), point (3, 4, 0)};
    return ret;
}

// Copies the numbers into a standard vector, so that a result can be compared with a braced list;
// an empty result gives an empty vector.
std::vector<int64> numbers_of (const Array<int64>& found) {
    std::vector<int64> ret;
    for (int64 i = 0; i < found.length (); i++)
        ret.push_back (found[i]);
    return ret;
}

} // namespace

TEST (KD_Tree, RefusesAnEmptyCloudWithoutCallingThePointFunction) {
    for (const int64 len : {int64 (0), int64 (-5)}) {
        // Counted afresh for each length: the count must still be zero after the refusal, so the
        // length has to be tested before any point is asked for.
        int64 calls = 0;
        const auto count_calls = [&calls] (const int64&) {
            calls++;
            return point (0, 0, 0);
        };
        EXPECT_EQ (failed_condition ([&] () { const KD_Tree tree (len, count_calls); }), "len > 0") << len;
        EXPECT_EQ (calls, 0) << len;
    }
    // The length of 3 is valid, so only the empty function can cause this refusal.
    EXPECT_EQ (failed_condition ([] () { const KD_Tree tree (3, KD_Tree::POINT ()); }), "exist ()");
    // Point numbers are 32-bit inside the search.
    EXPECT_EQ (failed_condition (
                   [] () { const KD_Tree tree (QOB::VAR32_MAX + 1, [] (const int64&) { return point (0, 0, 0); }); }),
               "len <= QOB::VAR32_MAX");
}

TEST (KD_Tree, CallsThePointFunctionOncePerPointInOrder) {
    std::vector<int64> calls;
    // The list is filled through a reference while the constructor runs, so it is complete as soon
    // as the tree exists.
    const KD_Tree tree (4, [&calls] (const int64& i) {
        calls.push_back (i);
        // The w component has no effect on any answer.
        return Vector<double> (double (i), 0, 0, double (i) * 7 - 3);
    });
    EXPECT_EQ (calls, (std::vector<int64>{0, 1, 2, 3}));
    // The points lie at x = 0, 1, 2 and 3, so 2 is the nearest to 2.2, at 0.2, which squared is
    // 0.04. Its w of 11 would change the distance if it were counted.
    const auto hit = tree.find_nn (point (2.2, 0, 0));
    EXPECT_EQ (hit.mP1, 2);
    EXPECT_NEAR (hit.mP2, 0.04, 1e-12);
}

TEST (KD_Tree, NearestDistancesAreSquaredForOneAndEuclideanForMany) {
    const KD_Tree tree = tree_of (two_points ());
    // Point 0 is 3 away and point 1 is 4 away, so the squares compared are 9 and 16.
    const auto nearest = tree.find_nn (point (3, 0, 0));
    EXPECT_EQ (nearest.mP1, 0);
    EXPECT_EQ (nearest.mP2, 9.0);

    // The same query as above now reports 3, not 9: find_nns gives the distance itself, so results
    // of the two calls cannot be mixed without conversion. The array handed in has exactly as many
    // places as neighbours asked for.
    const auto one = tree.find_nns (point (3, 0, 0), 1, Array<KD_Tree::HIT> (1));
    ASSERT_EQ (one.length (), 1);
    EXPECT_EQ (one[0].mP1, 0);
    EXPECT_EQ (one[0].mP2, 3.0);

    // Asking for every point shows the order of the answer: the nearest comes first, at 0, then
    // the other at 5.
    const auto both = tree.find_nns (point (0, 0, 0), 2, Array<KD_Tree::HIT> (2));
    ASSERT_EQ (both.length (), 2);
    EXPECT_EQ (both[0].mP1, 0);
    EXPECT_EQ (both[0].mP2, 0.0);
    EXPECT_EQ (both[1].mP1, 1);
    EXPECT_EQ (both[1].mP2, 5.0);

    // A query that falls on a stored point finds that point at distance zero; it is not passed
    // over as being the query itself.
    const auto stored = tree.find_nn (point (3, 4, 0));
    EXPECT_EQ (stored.mP1, 1);
    EXPECT_EQ (stored.mP2, 0.0);
}

TEST (KD_Tree, AQueryForNoNeighboursAnswersNothing) {
    const KD_Tree tree = tree_of (two_points ());
    EXPECT_EQ (tree.find_nns (point (1, 1, 1), 0, Array<KD_Tree::HIT> ()).length (), 0);
}

TEST (KD_Tree, MoreNeighboursThanPointsOrNoTreeFail) {
    const KD_Tree tree = tree_of (two_points ());
    // The array has room for three, so the refusal comes from the tree holding only two points.
    EXPECT_EQ (failed_condition ([&] () { tree.find_nns (point (0, 0, 0), 3, Array<KD_Tree::HIT> (3)); }),
               "r1x == int(n)");
    // An array longer than the answer is refused instead of being read past.
    EXPECT_EQ (failed_condition ([&] () { tree.find_nns (point (0, 0, 0), 1, Array<KD_Tree::HIT> (2)); }), "i < found");
    // A default-constructed tree has no points to search, and a query on it is refused instead of
    // answered with an empty list.
    const KD_Tree empty;
    EXPECT_EQ (failed_condition ([&] () { empty.find_nns (point (0, 0, 0), 1, Array<KD_Tree::HIT> (1)); }),
               "r1x != nullptr");
}

TEST (KD_Tree, RadiusSearchesListNumbersNearestFirst) {
    const KD_Tree tree = tree_of (two_points ());
    struct CASE {
        Vector<double> mCentre;
        double mRadius;
        std::vector<int64> mExpected;
    };
    // The points are 5 apart, so a radius of 4 around the first reaches only itself and 6 reaches
    // both. Centring on the second reverses the order, which shows that the list follows distance
    // and not point number. The last centre is about 97 from the nearer point.
    const CASE cases[] = {
        {point (0, 0, 0), 4.0, {0}},
        {point (0, 0, 0), 6.0, {0, 1}},
        {point (3, 4, 0), 6.0, {1, 0}},
        {point (100, 0, 0), 1.0, {}},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ (numbers_of (tree.find_in_radius (c.mCentre, c.mRadius)), c.mExpected) << c.mRadius;
        // A limit of 5 exceeds the two points, so it must not change the answer.
        EXPECT_EQ (numbers_of (tree.find_in_radius_max (c.mCentre, c.mRadius, 5)), c.mExpected) << c.mRadius;
    }
    // Both points are within 6, so a limit of 1 must keep the nearer one.
    EXPECT_EQ (numbers_of (tree.find_in_radius_max (point (0, 0, 0), 6.0, 1)), (std::vector<int64>{0}));
    // Room for more hits than the tree has points.
    EXPECT_EQ (numbers_of (tree.find_in_radius_max (point (0, 0, 0), 6.0, QOB::int32 (QOB::VAR32_MAX))),
               (std::vector<int64>{0, 1}));
    // No room gives no numbers, not a count of unnamed points.
    EXPECT_EQ (numbers_of (tree.find_in_radius_max (point (0, 0, 0), 6.0, 0)), (std::vector<int64>{}));
    // Unlike the limit of zero above, a negative one is refused.
    EXPECT_EQ (failed_condition ([&] () { tree.find_in_radius_max (point (0, 0, 0), 6.0, -1); }), "len > 0");
}

TEST (KD_Tree, CopiesShareOneTree) {
    const KD_Tree tree = tree_of (two_points ());
    const KD_Tree copy = tree;
    // Point 1 is 1 away from this query and point 0 about 4.24, so the copy must hold the
    // original's points to answer 1.
    EXPECT_EQ (copy.find_nn (point (3, 3, 0)).mP1, 1);
}

TEST (KD_Tree, AgreesWithBruteForceOnARandomCloud) {
    const auto cloud = random_cloud (5000, 7);
    const KD_Tree tree = tree_of (cloud);
    const auto queries = random_cloud (200, 11);
    constexpr int64 K = 8;
    for (const auto& q : queries) {
        // Stays in the order of the cloud, so a hit's number can index it; the sorting is done on
        // a copy.
        std::vector<double> distances;
        for (const auto& p : cloud)
            distances.push_back (distance (p, q));
        std::vector<double> sorted = distances;
        // Only the first K places end up sorted, and only those are read below.
        std::partial_sort (sorted.begin (), sorted.begin () + K, sorted.end ());
        const auto hits = tree.find_nns (q, K, Array<KD_Tree::HIT> (K));
        for (int64 i = 0; i < K; i++) {
            // Distances are compared, not point numbers, so two points equally far away may come
            // in either order.
            EXPECT_NEAR (hits[i].mP2, sorted[std::size_t (i)], 1e-9);
            // Each hit names a point at the distance it reports.
            EXPECT_NEAR (distances[std::size_t (hits[i].mP1)], hits[i].mP2, 1e-9);
        }
        // Reaches just past the eighth neighbour: the small margin keeps rounding from dropping
        // it, and the ninth is expected to lie beyond it, so exactly K points are inside.
        const double radius = sorted[std::size_t (K - 1)] + 1e-6;
        const auto inside = tree.find_in_radius (q, radius);
        EXPECT_EQ (inside.length (), K);
        for (int64 i = 1; i < inside.length (); i++)
            EXPECT_LE (distances[std::size_t (inside[i - 1])], distances[std::size_t (inside[i])]);
    }
}
