#include "qob_array.hpp"
#include "support/failure.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using QOB::int64;
using BitSet = QOB::BitSet<>;

namespace {

std::vector<int64> range_of (const BitSet& set) {
    const QOB::Array<int64> r1x = set.range ();
    std::vector<int64> ret;
    for (int64 i = 0; i < r1x.length (); i++)
        ret.push_back (r1x[i]);
    return ret;
}

std::vector<int64> walk_of (const BitSet& set) {
    std::vector<int64> ret;
    for (const int64& i : set.iter ())
        ret.push_back (i);
    return ret;
}

TEST (BitSetShape, EmptySets) {
    for (const int64& i : {int64 (-2), int64 (0)}) {
        const BitSet r1x = i < 0 ? BitSet () : BitSet (i);
        EXPECT_EQ (r1x.size (), 0);
        EXPECT_EQ (r1x.length (), 0);
        EXPECT_TRUE (range_of (r1x).empty ());
        EXPECT_TRUE (walk_of (r1x).empty ());
        EXPECT_EQ (r1x.bitset_first_set (), -1);
        EXPECT_FAILS_WITH (r1x.get (0), "index >= 0 && index < mWidth");
    }
}

TEST (BitSetShape, WidthIsBoundedBelowVar32Max) {
    EXPECT_FAILS_WITH (BitSet (QOB::VAR32_MAX), "width >= 0 && width < VAR32_MAX");
    EXPECT_FAILS_WITH (BitSet (-1), "width >= 0 && width < VAR32_MAX");
    EXPECT_EQ (BitSet::forward_width (2147483646), 268435456);
    EXPECT_EQ (BitSet::forward_width (9), 2);
    EXPECT_EQ (BitSet::forward_width (16), 2);
    EXPECT_EQ (BitSet (10).size (), 10);
}

// The last byte has room past the width, but those bits are no indices.
TEST (BitSetBits, GetStopsAtTheWidth) {
    BitSet r1x = BitSet (9);
    EXPECT_FAILS_WITH (r1x.get (9), "index >= 0 && index < mWidth");
    EXPECT_FAILS_WITH (r1x.get (-1), "index >= 0 && index < mWidth");
    r1x.get (8) = true;
    r1x.get (7) = true;
    EXPECT_EQ (range_of (r1x), (std::vector<int64>{7, 8}));
    EXPECT_FALSE (r1x.get (0));
    EXPECT_TRUE (r1x.get (8));
}

TEST (BitSetBits, SetAndClear) {
    BitSet r1x = BitSet (10);
    r1x.get (9) = true;
    r1x.get (0) = true;
    EXPECT_EQ (r1x.length (), 2);
    EXPECT_EQ (range_of (r1x), (std::vector<int64>{0, 9}));
    EXPECT_EQ (walk_of (r1x), (std::vector<int64>{0, 9}));
    r1x.get (9) = true;
    r1x.get (9) = false;
    r1x.get (4) = false;
    EXPECT_EQ (range_of (r1x), (std::vector<int64>{0}));
    r1x.get (3) = r1x.get (0);
    EXPECT_EQ (range_of (r1x), (std::vector<int64>{0, 3}));
}

// A width that fills its last byte: nothing to leave out of the count.
TEST (BitSetBits, WholeLastByte) {
    BitSet r1x = BitSet (16);
    r1x.get (15) = true;
    EXPECT_EQ (r1x.length (), 1);
    EXPECT_EQ (range_of (r1x), (std::vector<int64>{15}));
    EXPECT_EQ (r1x.bitset_next_set (15), -1);
}

TEST (BitSetValue, MoveHandsTheBitsOver) {
    BitSet r1x = BitSet (12);
    r1x.get (11) = true;
    BitSet r2x;
    r2x = std::move (r1x);
    EXPECT_EQ (r2x.size (), 12);
    EXPECT_EQ (range_of (r2x), (std::vector<int64>{11}));
    EXPECT_EQ (r1x.size (), 0);
    EXPECT_EQ (r1x.length (), 0);
    EXPECT_TRUE (range_of (r1x).empty ());
    EXPECT_TRUE (walk_of (r1x).empty ());
    BitSet r3x = std::move (r2x);
    EXPECT_EQ (range_of (r3x), (std::vector<int64>{11}));
}

TEST (BitSetValue, CopyIsIndependent) {
    BitSet r1x = BitSet (20);
    r1x.get (2) = true;
    BitSet r2x = r1x;
    r2x.get (19) = true;
    EXPECT_EQ (range_of (r1x), (std::vector<int64>{2}));
    EXPECT_EQ (range_of (r2x), (std::vector<int64>{2, 19}));
    r1x = r2x;
    r2x.get (2) = false;
    EXPECT_EQ (range_of (r1x), (std::vector<int64>{2, 19}));
    EXPECT_EQ (r1x.size (), 20);
}

// Random widths and bits against std::vector<bool>, checked after every step.
TEST (BitSetRandom, AgreesWithVectorOfBool) {
    std::mt19937_64 r1x (20240521);
    for (int round = 0; round < 60; round++) {
        const int64 r2x = int64 (r1x () % 70);
        BitSet r3x = BitSet (r2x);
        std::vector<bool> r4x (size_t (r2x), false);
        for (int step = 0; step < 120 && r2x > 0; step++) {
            const int64 r5x = int64 (r1x () % uint64_t (r2x));
            const bool r6x = (r1x () % 3) != 0;
            r3x.get (r5x) = r6x;
            r4x[size_t (r5x)] = r6x;
            std::vector<int64> r7x;
            for (int64 i = 0; i < r2x; i++)
                if (r4x[size_t (i)])
                    r7x.push_back (i);
            ASSERT_EQ (r3x.length (), int64 (r7x.size ()));
            ASSERT_EQ (range_of (r3x), r7x);
            ASSERT_EQ (walk_of (r3x), r7x);
        }
    }
}

} // namespace
