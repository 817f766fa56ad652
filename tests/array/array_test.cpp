/*
 * Checks Array with a fixed and with a growable length, and ArrayRange, which walks the index
 * tuples of a box. A fixed array must be given exactly its number of values, while a growable one
 * takes its length from a count, a value list or make (). The helpers items_of () and positions_of
 * () flatten what a loop visits into a vector, so one comparison covers both the values and their
 * order.
 */
#include "array/array.hpp"
#include "array_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using array_test::failed_condition;
using QOB::ARGC;
using QOB::Array;
using QOB::ArrayRange;
using QOB::int64;
using QOB::uint64;

using Pair = Array<int64, ARGC<2>>;

// The forwarding reference lets one helper take mutable arrays, const views and temporaries; auto&
// then binds to const items where needed.
template <class ARRAY>
std::vector<int64> items_of (ARRAY&& array) {
    std::vector<int64> ret;
    for (auto& item : array)
        ret.push_back (item);
    return ret;
}

TEST (ArrayTest, FixedArrayTakesExactlyNValues) {
    const Pair pair{1, 2};
    EXPECT_EQ (pair[0], 1);
    EXPECT_EQ (pair[1], 2);
    // Too few and too many values stop at different checks: one value fails the comparison of
    // lengths, three already exceed the compile-time capacity.
    EXPECT_EQ (failed_condition ([] { Pair{1}; }), "size () == LENGTH (that.size ())");
    EXPECT_EQ (failed_condition ([] { Pair{1, 2, 3}; }), "len >= 0 && len <= SIZE::compile ()");
    const Array<double, ARGC<2>> halves{0.5, 1.5};
    EXPECT_EQ (halves.size (), 2);
    EXPECT_EQ (halves.length (), 2);
    // The values are the whole object: a fixed array stores no length or pointer beside them.
    static_assert (sizeof (Pair) == 2 * sizeof (int64));
}

TEST (ArrayTest, GrowableArrayOfLength) {
    // Parentheses give a length and braces give values, so (0) is an empty array, whereas {0}
    // would list one item.
    const Array<int64> none (0);
    EXPECT_EQ (none.size (), 0);
    EXPECT_EQ (failed_condition ([&] { none[0]; }), "index >= 0 && index < size ()");
    const Array<int64> three (3);
    EXPECT_EQ (items_of (three), (std::vector<int64>{0, 0, 0}));
    // A length of zero is accepted above although this condition demands more than zero, so that
    // check guards the lengths other than zero.
    EXPECT_EQ (failed_condition ([] { Array<int64> (-1); }), "len > 0");
    const Array<std::string> texts (2);
    EXPECT_TRUE (texts[0].empty ());
    const Array<std::string> list{"a", "b", "c"};
    EXPECT_EQ (list.length (), 3);
    EXPECT_EQ (list[2], "c");
}

TEST (ArrayTest, IndexIsVerified) {
    Pair pair{1, 2};
    Array<int64> three (3);
    // These two lie directly outside the valid indices 0 and 1, one on each side.
    for (const int64 index : {int64 (-1), int64 (2)}) {
        EXPECT_EQ (failed_condition ([&] { pair[index]; }), "index >= 0 && index < size ()");
        EXPECT_EQ (failed_condition ([&] { pair.get (index); }), "index >= 0 && index < size ()");
    }
    EXPECT_EQ (failed_condition ([&] { three.get (3); }), "index >= 0 && index < size ()");
}

TEST (ArrayTest, MakeCountsFromBeginToEnd) {
    EXPECT_EQ (items_of (Array<int64>::make (0, 3)), (std::vector<int64>{0, 1, 2}));
    EXPECT_EQ (Array<int64>::make (0, 0).size (), 0);
    // An end below the begin counts as an empty span rather than as a failure.
    EXPECT_EQ (Array<int64>::make (0, -5).size (), 0);
    EXPECT_EQ (items_of (Array<int64>::make (0, uint64 (2))), (std::vector<int64>{0, 1}));
    // The begin is included and the end is not, also across zero: 1 - (-2) = 3 items.
    EXPECT_EQ (items_of (Array<int64>::make (-2, int64 (1))), (std::vector<int64>{-2, -1, 0}));
    // A span that no int64 count can hold is refused, not wrapped.
    EXPECT_NE (failed_condition ([] { Array<int64>::make (0, uint64 (-1)); }), "");
}

TEST (ArrayTest, IteratesInIndexOrder) {
    Array<int64> empty;
    EXPECT_TRUE (items_of (empty).empty ());
    Array<int64> array{7, 8};
    EXPECT_EQ (items_of (array), (std::vector<int64>{7, 8}));
    // Iterating by reference writes into the array itself, which the const view below then reads
    // back as 70 and 80.
    for (int64& item : array)
        item *= 10;
    const Array<int64>& view = array;
    EXPECT_EQ (items_of (view), (std::vector<int64>{70, 80}));
}

TEST (ArrayTest, CopiesAreIndependentAndMovesEmpty) {
    Array<std::string> source{std::string (30, 'a'), std::string (30, 'b')};
    Array<std::string> copy (source);
    copy[0] = "changed";
    EXPECT_EQ (source[0], std::string (30, 'a'));
    Array<std::string> assigned;
    assigned = copy;
    EXPECT_EQ (assigned[0], "changed");
    Array<std::string> taken (std::move (source));
    // The move takes the length along with the items, so the source reports itself empty.
    EXPECT_EQ (source.size (), 0);
    EXPECT_EQ (taken[1], std::string (30, 'b'));
    taken = Array<std::string> ();
    EXPECT_EQ (taken.size (), 0);

    Pair pair{1, 2};
    Pair other = pair;
    other[0] = 9;
    EXPECT_EQ (pair[0], 1);
}

TEST (ArrayTest, FixedArraysOrderLexicographically) {
    struct Case {
        Pair mLeft;
        Pair mRight;
        bool mLess;
    };
    // The first coordinate that differs decides: {1, 5} is less than {2, 0} although 5 > 0. The
    // second counts when the first ones are equal, as in {1, 5} and {1, 6}.
    const Case cases[] = {
        {{1, 5}, {2, 0}, true},  {{2, 0}, {1, 5}, false}, {{1, 5}, {1, 6}, true},
        {{1, 6}, {1, 5}, false}, {{1, 5}, {1, 5}, false}, {{-3, 9}, {0, -9}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ (c.mLeft < c.mRight, c.mLess)
            << c.mLeft[0] << "," << c.mLeft[1] << " < " << c.mRight[0] << "," << c.mRight[1];
    const Pair same{4, 4};
    // Sorting and ordered containers need a strict order, in which a value is not less than
    // itself.
    EXPECT_FALSE (same < same);
}

std::vector<std::pair<int64, int64>> positions_of (const ArrayRange<ARGC<2>>& range) {
    std::vector<std::pair<int64, int64>> ret;
    for (const auto& position : range) {
        ret.emplace_back (position[0], position[1]);
        // Stops a range whose end is never reached, so that a broken iterator gives a failed
        // comparison instead of an endless loop. The largest box used here has 6 positions.
        if (ret.size () > 100)
            break;
    }
    return ret;
}

TEST (ArrayRangeTest, FirstCoordinateVariesFastest) {
    const ArrayRange<ARGC<2>> range (Pair{3, 2});
    EXPECT_EQ (positions_of (range),
               (std::vector<std::pair<int64, int64>>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
}

TEST (ArrayRangeTest, EmptyBoxesVisitNothing) {
    // A zero or negative extent in either coordinate must make begin equal end at once, before a
    // first position is visited.
    for (const Pair extents : {Pair{0, 5}, Pair{5, 0}, Pair{-1, 3}, Pair{3, -2}})
        EXPECT_TRUE (positions_of (ArrayRange<ARGC<2>> (extents)).empty ()) << extents[0] << "," << extents[1];
}

TEST (ArrayRangeTest, CarriesThroughEveryCoordinate) {
    // The middle extent of 1 has no second value, so the step after {1, 0, 0} must carry through
    // two coordinates at once and reach {0, 0, 1}.
    const ArrayRange<ARGC<3>> range (Array<int64, ARGC<3>>{2, 1, 2});
    std::vector<std::vector<int64>> seen;
    for (const auto& position : range)
        seen.push_back ({position[0], position[1], position[2]});
    EXPECT_EQ (seen, (std::vector<std::vector<int64>>{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}));
}

} // namespace
