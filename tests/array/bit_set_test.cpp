/*
 * Tests BitSet as a fixed-width set of indices packed eight to a byte, where size () is the width
 * and length () the number of set bits. range () collects the set indices into an array and iter
 * () walks them one by one; the helpers turn both into vectors so they can be held against the
 * same expected list. The last test runs random changes against a plain model and compares after
 * each one.
 */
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
    const QOB::Array<int64> indices = set.range ();
    std::vector<int64> ret;
    for (int64 i = 0; i < indices.length (); i++)
        ret.push_back (indices[i]);
    return ret;
}

std::vector<int64> walk_of (const BitSet& set) {
    std::vector<int64> ret;
    for (const int64& i : set.iter ())
        ret.push_back (i);
    return ret;
}

TEST (BitSetShape, EmptySets) {
    // The negative value just selects the default constructor; zero goes through the width
    // constructor. Both must give the same empty set.
    for (const int64& i : {int64 (-2), int64 (0)}) {
        const BitSet set = i < 0 ? BitSet () : BitSet (i);
        EXPECT_EQ (set.size (), 0);
        EXPECT_EQ (set.length (), 0);
        EXPECT_TRUE (range_of (set).empty ());
        EXPECT_TRUE (walk_of (set).empty ());
        // With no bit set, the search answers -1, which can't be an index.
        EXPECT_EQ (set.bitset_first_set (), -1);
        EXPECT_FAILS_WITH (set.get (0), "index >= 0 && index < mWidth");
    }
}

TEST (BitSetShape, WidthIsBoundedBelowVar32Max) {
    EXPECT_FAILS_WITH (BitSet (QOB::VAR32_MAX), "width >= 0 && width < VAR32_MAX");
    EXPECT_FAILS_WITH (BitSet (-1), "width >= 0 && width < VAR32_MAX");
    // The byte count is the width divided by 8, rounded up. Adding 7 to this width first gives
    // 2147483653, which no longer fits a signed 32-bit integer.
    EXPECT_EQ (BitSet::forward_width (2147483646), 268435456);
    EXPECT_EQ (BitSet::forward_width (9), 2);
    EXPECT_EQ (BitSet::forward_width (16), 2);
    EXPECT_EQ (BitSet (10).size (), 10);
}

// The last byte has room past the width, but those bits are no indices.
TEST (BitSetBits, GetStopsAtTheWidth) {
    BitSet set = BitSet (9);
    EXPECT_FAILS_WITH (set.get (9), "index >= 0 && index < mWidth");
    EXPECT_FAILS_WITH (set.get (-1), "index >= 0 && index < mWidth");
    // Bits 7 and 8 lie on either side of the boundary between the first and second byte.
    set.get (8) = true;
    set.get (7) = true;
    EXPECT_EQ (range_of (set), (std::vector<int64>{7, 8}));
    EXPECT_FALSE (set.get (0));
    EXPECT_TRUE (set.get (8));
}

TEST (BitSetBits, SetAndClear) {
    BitSet set = BitSet (10);
    set.get (9) = true;
    set.get (0) = true;
    EXPECT_EQ (set.length (), 2);
    EXPECT_EQ (range_of (set), (std::vector<int64>{0, 9}));
    EXPECT_EQ (walk_of (set), (std::vector<int64>{0, 9}));
    // Setting a set bit and clearing a clear one must change nothing, which toggling the bit would
    // get wrong.
    set.get (9) = true;
    set.get (9) = false;
    set.get (4) = false;
    EXPECT_EQ (range_of (set), (std::vector<int64>{0}));
    // Both sides are bit references, so the assignment has to copy the bit's value and not
    // redirect the reference.
    set.get (3) = set.get (0);
    EXPECT_EQ (range_of (set), (std::vector<int64>{0, 3}));
}

// A width that fills its last byte: nothing to leave out of the count.
TEST (BitSetBits, WholeLastByte) {
    BitSet set = BitSet (16);
    set.get (15) = true;
    EXPECT_EQ (set.length (), 1);
    EXPECT_EQ (range_of (set), (std::vector<int64>{15}));
    // The search starts after the given index: bit 15 is set but not reported, and no index
    // follows it within the width.
    EXPECT_EQ (set.bitset_next_set (15), -1);
}

TEST (BitSetValue, MoveHandsTheBitsOver) {
    BitSet source = BitSet (12);
    source.get (11) = true;
    BitSet moved;
    moved = std::move (source);
    EXPECT_EQ (moved.size (), 12);
    EXPECT_EQ (range_of (moved), (std::vector<int64>{11}));
    // The width has to drop to zero along with the bits, because the walks over the source below
    // are bounded by it.
    EXPECT_EQ (source.size (), 0);
    EXPECT_EQ (source.length (), 0);
    EXPECT_TRUE (range_of (source).empty ());
    EXPECT_TRUE (walk_of (source).empty ());
    BitSet moved_again = std::move (moved);
    EXPECT_EQ (range_of (moved_again), (std::vector<int64>{11}));
}

TEST (BitSetValue, CopyIsIndependent) {
    BitSet original = BitSet (20);
    original.get (2) = true;
    BitSet copy = original;
    copy.get (19) = true;
    EXPECT_EQ (range_of (original), (std::vector<int64>{2}));
    EXPECT_EQ (range_of (copy), (std::vector<int64>{2, 19}));
    original = copy;
    // Changed after the assignment, so the 2 still found in the original shows that the two sets
    // share no bytes.
    copy.get (2) = false;
    EXPECT_EQ (range_of (original), (std::vector<int64>{2, 19}));
    EXPECT_EQ (original.size (), 20);
}

// Random widths and bits against std::vector<bool>, checked after every step.
TEST (BitSetRandom, AgreesWithVectorOfBool) {
    // The standard fixes the output of this generator, so the constant seed gives the same run
    // each time.
    std::mt19937_64 rng (20240521);
    for (int round = 0; round < 60; round++) {
        // Widths run from 0 to 69, which covers the empty set, partly filled last bytes and sets
        // of up to nine bytes.
        const int64 width = int64 (rng () % 70);
        BitSet set = BitSet (width);
        std::vector<bool> expected_bits (size_t (width), false);
        // Width 0 must skip the steps, since the index below is a remainder by the width.
        for (int step = 0; step < 120 && width > 0; step++) {
            const int64 index = int64 (rng () % uint64_t (width));
            // Two draws in three set the bit, so the set fills up while bits still get cleared.
            const bool value = (rng () % 3) != 0;
            set.get (index) = value;
            expected_bits[size_t (index)] = value;
            std::vector<int64> expected;
            for (int64 i = 0; i < width; i++)
                if (expected_bits[size_t (i)])
                    expected.push_back (i);
            ASSERT_EQ (set.length (), int64 (expected.size ()));
            ASSERT_EQ (range_of (set), expected);
            ASSERT_EQ (walk_of (set), expected);
        }
    }
}

} // namespace
