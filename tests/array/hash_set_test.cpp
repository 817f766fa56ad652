/*
 * Checks the slots, mappings and bucket table of a HashSet with small, hand-computed cases. An
 * item is hashed to a bucket, the bucket leads to a chain of nodes, and the node's slot gives the
 * mapping. The tests use the public calls for results and the probe for the table behind them. The
 * pool of nodes and the buckets grow together, and growth has to rebuild the chains.
 */
#include "set_probe.hpp"

namespace {

using QOB::HashSet;
using QOB::int64;
using QOB::VAR_NONE;
template <class T>
using PROBE = QOB::KeyedSetProbe<HashSet<T>>;

// Lookups have to work before the first add, when there is no bucket to look in. An absent item
// gives VAR_NONE from find and -1 from map.
TEST (HashSetTest, NewSetHasNoTable) {
    HashSet<char> set;
    EXPECT_EQ (set.find ('a'), VAR_NONE);
    EXPECT_EQ (set.map ('a'), -1);
    EXPECT_EQ (PROBE<char>::buckets (set), 0);
    EXPECT_EQ (PROBE<char>::pool_size (set), 0);
    EXPECT_EQ (PROBE<char>::top (set), VAR_NONE);
}

// Adding an item again keeps its slot and its mapping of 5; the 9 is dropped.
TEST (HashSetTest, FirstMappingWins) {
    HashSet<char> set;
    set.add ('a', 5);
    const int64 top = PROBE<char>::top (set);
    set.add ('a', 9);
    EXPECT_EQ (set.map ('a'), 5);
    EXPECT_EQ (set.length (), 1);
    EXPECT_EQ (PROBE<char>::top (set), top);
    EXPECT_EQ (set.map_at (set.find ('a')), 5);
}

TEST (HashSetTest, GrowthRebuildsTheTable) {
    HashSet<int64> set;
    set.add (1000, 0);
    EXPECT_EQ (PROBE<int64>::pool_size (set), 256);
    EXPECT_EQ (PROBE<int64>::buckets (set), 256);
    // The keys lie 256 apart, so with 256 buckets they all share bucket 1000 % 256 = 232. The
    // 257th item doubles the table and splits them: even i belongs to bucket 488 and odd i to 232.
    // Without a rebuild, find would search the wrong chain for half of them.
    for (int64 i = 1; i < 257; i++)
        set.add (1000 + i * 256, i);
    EXPECT_EQ (PROBE<int64>::pool_size (set), 512);
    EXPECT_EQ (PROBE<int64>::buckets (set), 512);
    for (int64 i = 0; i < 257; i++) {
        EXPECT_EQ (set.find (1000 + i * 256), i);
        EXPECT_EQ (set.map (1000 + i * 256), i);
    }
    PROBE<int64>::check_invariants (set);
}

TEST (HashSetTest, ClearKeepsSizes) {
    HashSet<QOB::uint8> set;
    // uint8 turns 256..299 back into 0..43, so the set holds 256 different items and exactly fills
    // its pool without growing.
    for (int64 i = 0; i < 300; i++)
        set.add (QOB::uint8 (i), i);
    set.clear ();
    EXPECT_EQ (set.length (), 0);
    EXPECT_EQ (PROBE<QOB::uint8>::top (set), VAR_NONE);
    EXPECT_EQ (PROBE<QOB::uint8>::pool_size (set), 256);
    EXPECT_EQ (PROBE<QOB::uint8>::buckets (set), 256);
    // A bucket still pointing at an old node would make one of these lookups succeed.
    for (int64 i = 0; i < 256; i++)
        EXPECT_EQ (set.find (QOB::uint8 (i)), VAR_NONE);
    set.add (9, 0);
    set.add (8, 0);
    set.add (7, 0);
    EXPECT_EQ (set.find (9), 0);
    EXPECT_EQ (set.find (8), 1);
    EXPECT_EQ (set.find (7), 2);
    PROBE<QOB::uint8>::check_invariants (set);
}

// A char with its high bit set must hash to 228, not to a negative number, also where char is
// signed. For int64 bit 63 is cleared, so -1 gives the greatest int64, which falls into bucket 255
// of 256.
TEST (HashSetTest, HashesOfTheItemTypes) {
    EXPECT_EQ (QOB::Private::keyed_hash (char (0xE4)), 228);
    EXPECT_EQ (QOB::Private::keyed_hash (QOB::uint8 (0xE4)), 228);
    EXPECT_EQ (QOB::Private::keyed_hash (char16_t (0xFFFE)), 0xFFFE);
    EXPECT_EQ (QOB::Private::keyed_hash (int64 (-1)), QOB::VAR64_MAX);
    EXPECT_EQ (QOB::Private::keyed_hash (int64 (5) | QOB::int64 (QOB::uint64 (1) << 63)), 5);

    HashSet<char> chars;
    chars.add (char (0xE4), 1);
    EXPECT_EQ (PROBE<char>::bucket (chars, 228), chars.find (char (0xE4)));

    HashSet<int64> numbers;
    numbers.add (-1, 3);
    EXPECT_EQ (PROBE<int64>::bucket (numbers, 255), numbers.find (-1));
}

// Both items hash to 5, so find has to compare whole items and not stop at the first node with
// that hash.
TEST (HashSetTest, EqualHashesKeepApartItems) {
    const int64 high_bit_five = int64 (5) | int64 (QOB::uint64 (1) << 63);
    HashSet<int64> set;
    set.add (5, 50);
    set.add (high_bit_five, 51);
    EXPECT_EQ (set.length (), 2);
    EXPECT_EQ (set.map (5), 50);
    EXPECT_EQ (set.map (high_bit_five), 51);
    // One bucket, newest first.
    EXPECT_EQ (PROBE<int64>::bucket (set, 5), set.find (high_bit_five));
    EXPECT_EQ (PROBE<int64>::node (set, set.find (high_bit_five)).mChain, set.find (5));
}

TEST (HashSetTest, MappedMinusOneIsStillFound) {
    HashSet<char16_t> set;
    set.add (u'\u4e2d', -1);
    EXPECT_EQ (set.map (u'\u4e2d'), -1);
    // map gives -1 here just as it does for an absent item; find shows that the item is there.
    EXPECT_EQ (set.find (u'\u4e2d'), 0);
}

// The move takes the buckets along, so the old set must make a table again at its next add. Moving
// back then replaces that table, and 4 is gone with it.
TEST (HashSetTest, MovedFromSetStartsAgain) {
    HashSet<int64> set;
    set.add (3, 30);
    HashSet<int64> other (std::move (set));
    EXPECT_EQ (other.map (3), 30);
    EXPECT_EQ (set.find (3), VAR_NONE);
    EXPECT_EQ (PROBE<int64>::buckets (set), 0);
    set.add (4, 40);
    EXPECT_EQ (PROBE<int64>::buckets (set), 256);
    EXPECT_EQ (set.map (4), 40);
    set = std::move (other);
    EXPECT_EQ (set.map (3), 30);
    EXPECT_EQ (set.find (4), VAR_NONE);
}

} // namespace
