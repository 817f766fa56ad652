/*
 * Checks SoftSet on small fixed cases: lookup, insertion order, tree balance, and the pool of
 * slots that a set shares with the sets made from it by share. The expected slot numbers follow
 * from the order of adds across the whole family, so moving one add changes the numbers after it.
 * Slots and items are copied into vectors in insertion order for comparison, while the probe reads
 * the tree nodes and the pool directly. Refused calls are recognised by the text of the condition
 * that failed.
 */
#include "set_probe.hpp"

#include <vector>

namespace {

using QOB::int64;
using QOB::SoftSet;
using QOB::VAR_NONE;
using PROBE = QOB::KeyedSetProbe<SoftSet<int64>>;
using keyed_set_test::expect_failure;

std::vector<int64> range_of (const SoftSet<int64>& set) {
    const QOB::Array<int64> slots = set.range ();
    std::vector<int64> ret;
    for (int64 i = 0; i < slots.length (); i++)
        ret.push_back (slots[i]);
    return ret;
}

std::vector<int64> items_of (const SoftSet<int64>& set) {
    std::vector<int64> ret;
    for (const int64& item : set)
        ret.push_back (item);
    return ret;
}

TEST (SoftSetTest, SetWithoutHeapAnswersEmpty) {
    // A default-constructed set has no pool at all, unlike SoftSet (0), whose empty pool can grow.
    // Lookups answer as for a missing item, while add, appand and share are refused.
    SoftSet<int64> set;
    EXPECT_EQ (set.length (), 0);
    EXPECT_EQ (set.size (), 0);
    EXPECT_EQ (set.find (1), VAR_NONE);
    EXPECT_EQ (set.map (1), -1);
    EXPECT_TRUE (range_of (set).empty ());
    EXPECT_TRUE (set.begin () == set.end ());
    EXPECT_EQ (set.slot_of (1), VAR_NONE);
    expect_failure ([&] { set.add (1, 1); }, "mHeap.exist ()");
    expect_failure ([&] { set.add (int64 (1), 1); }, "mHeap.exist ()");
    SoftSet<int64> other (4);
    expect_failure ([&] { set.appand (other); }, "mHeap.exist ()");
    expect_failure ([&] { (void)set.share (); }, "exist ()");
}

TEST (SoftSetTest, FirstAddGrowsAnEmptyPool) {
    SoftSet<int64> set (0);
    EXPECT_EQ (set.size (), 0);
    set.add (7, 70);
    EXPECT_EQ (set.length (), 1);
    EXPECT_EQ (set.size (), 256);
    EXPECT_EQ (set.map (7), 70);
}

TEST (SoftSetTest, FamilySharesOnePool) {
    SoftSet<int64> first (0);
    SoftSet<int64> second = first.share ();
    EXPECT_EQ (second.length (), 0);
    for (const int& i : {5, 6, 7})
        first.add (i, i * 10);
    second.add (6, 1);
    second.add (1, 2);
    EXPECT_EQ (first.length (), 3);
    EXPECT_EQ (second.length (), 2);
    // The first add grew the pool to 256 slots and the five adds leave 251 free. Each set counts
    // those with its own items: 3 + 251 here, 2 + 251 for the other.
    EXPECT_EQ (first.size (), 254);
    EXPECT_EQ (second.size (), 253);
    // Both sets draw slots from the one pool, in the order of their adds.
    EXPECT_EQ (range_of (first), (std::vector<int64>{0, 1, 2}));
    EXPECT_EQ (range_of (second), (std::vector<int64>{3, 4}));
    EXPECT_EQ (first.map (6), 60);
    EXPECT_EQ (second.map (6), 1);
    EXPECT_EQ (second.find (5), VAR_NONE);
    // Cleaning through one member drops the 251 free slots for the whole family, so each size
    // falls to the set's own length.
    first.clean ();
    EXPECT_EQ (first.size (), 3);
    EXPECT_EQ (second.size (), 2);
    EXPECT_EQ (first.map (7), 70);
    EXPECT_EQ (second.map (1), 2);
    PROBE::check_invariants (first);
    PROBE::check_invariants (second);
}

TEST (SoftSetTest, PresentItemKeepsValueAndOrder) {
    SoftSet<int64> set (8);
    set.add (4, 1);
    set.add (2, 2);
    // The value 9 is dropped and no slot is taken, yet the top goes back to slot 0, where item 4
    // was first put.
    set.add (4, 9);
    EXPECT_EQ (set.map (4), 1);
    EXPECT_EQ (set.length (), 2);
    EXPECT_EQ (range_of (set), (std::vector<int64>{0, 1}));
    EXPECT_EQ (PROBE::top (set), 0);
}

TEST (SoftSetTest, SmallTreeShape) {
    SoftSet<int64> set (0);
    // Without balancing, 3 would stay the root with 1 below it and 2 below that. The tree has to
    // turn until 2 is on top; a weight counts the nodes of a subtree, itself included.
    for (const int& i : {3, 1, 2})
        set.add (i, -1);
    const int64 root = PROBE::root (set);
    EXPECT_EQ (PROBE::node (set, root).mItem, 2);
    EXPECT_EQ (PROBE::node (set, root).mWeight, 3);
    EXPECT_EQ (PROBE::node (set, PROBE::node (set, root).mLeft).mItem, 1);
    EXPECT_EQ (PROBE::node (set, PROBE::node (set, root).mRight).mItem, 3);
    EXPECT_EQ (PROBE::node (set, PROBE::node (set, root).mLeft).mWeight, 1);
    EXPECT_EQ (PROBE::node (set, PROBE::node (set, root).mRight).mWeight, 1);
    EXPECT_EQ (range_of (set), (std::vector<int64>{0, 1, 2}));
    // Iteration follows the order of the adds, not the sorted order of the tree.
    EXPECT_EQ (items_of (set), (std::vector<int64>{3, 1, 2}));
}

TEST (SoftSetTest, SortedAddsStayBalanced) {
    for (const bool& ascending : {true, false}) {
        SoftSet<int64> set (0);
        for (int64 i = 1; i <= 1000; i++) {
            set.add (ascending ? i : 1001 - i, i);
            PROBE::check_invariants (set);
        }
        // Counted in levels, 10 is the least possible for 1000 nodes, since 9 levels hold at most
        // 511.
        EXPECT_EQ (PROBE::height (set, PROBE::root (set)), 10);
        // The key added first, 1 or 1000 by direction, must still have its value 1 after all the
        // rebalancing.
        EXPECT_EQ (set.map (ascending ? 1 : 1000), 1);
    }
}

TEST (SoftSetTest, DestroyedMembersKeepTheirNodes) {
    SoftSet<int64> first (0);
    {
        SoftSet<int64> second = first.share ();
        for (int64 i = 0; i < 10; i++)
            second.add (i, -1);
    }
    first.add (1, -1);
    // The ten slots of the destroyed set stay taken, so this add gets slot 10 and 245 of 256
    // remain free: 1 + 245 = 246.
    EXPECT_EQ (first.size (), 246);
    EXPECT_EQ (range_of (first), (std::vector<int64>{10}));
}

// The pool puts the slots that reserve adds ahead of the free ones it had.
TEST (SoftSetTest, AppandReservesFirst) {
    SoftSet<int64> small (0);
    for (int64 i = 0; i < 10; i++)
        small.add (i, i);
    SoftSet<int64> large (0);
    for (int64 i = 0; i < 300; i++)
        large.add (i, 1000 + i);
    // Families apart: large's own pool is the other one.
    small.appand (large);
    EXPECT_EQ (small.length (), 300);
    // Room is reserved for all 300 incoming items on top of the 10 present, though items 0 to 9
    // are duplicates and take no slot. That makes a pool of 310 with 10 slots left free.
    EXPECT_EQ (small.size (), 310);
    EXPECT_EQ (PROBE::pool_size (small), 310);
    EXPECT_EQ (small.map (5), 5);
    EXPECT_EQ (small.map (200), 1200);
    const std::vector<int64> slots = range_of (small);
    // The 290 new items first fill the 54 added slots, 256 to 309, and then the old free ones from
    // 10 to 245. Slots 246 to 255 stay unused.
    EXPECT_EQ (slots[10], 256);
    EXPECT_EQ (slots[63], 309);
    EXPECT_EQ (slots[64], 10);
    EXPECT_EQ (slots[299], 245);
    for (int64 i = 246; i < 256; i++)
        EXPECT_FALSE (PROBE::pool_used (small, i));
    small.clean ();
    // The last slot, 309, is in use, so the pool keeps its size with the ten holes below it.
    EXPECT_EQ (small.size (), 310);
    PROBE::check_invariants (small);
}

TEST (SoftSetTest, CleanRefusesHolesBelowTheTop) {
    SoftSet<int64> set (0);
    for (int64 i = 0; i < 250; i++)
        set.add (i, -1);
    SoftSet<int64> other (0);
    for (int64 i = 200; i < 260; i++)
        other.add (i, -1);
    set.appand (other);
    EXPECT_EQ (PROBE::pool_size (set), 310);
    // Only items 250 to 259 are new, and they take the added slots 256 to 265. That leaves free
    // slots on both sides: 250 to 255 below and 266 to 309 above.
    EXPECT_EQ (range_of (set).back (), 265);
    expect_failure ([&] { set.clean (); }, "r1x == mLength");
    // The refused clean must leave the set intact.
    PROBE::check_invariants (set);
}

TEST (SoftSetTest, AppandWithinOneFamily) {
    SoftSet<int64> first (4);
    SoftSet<int64> second = first.share ();
    first.add (1, 10);
    first.add (2, 20);
    second.add (2, 99);
    second.add (3, 30);
    // The reserve moves the nodes that are being read; the values survive.
    second.appand (first);
    EXPECT_EQ (second.length (), 3);
    EXPECT_EQ (second.map (1), 10);
    EXPECT_EQ (second.map (2), 99);
    // Item 2 keeps its place and its value 99; only item 1 is new, so it comes last.
    EXPECT_EQ (items_of (second), (std::vector<int64>{2, 3, 1}));
    // Appending a set to itself finds each item present and adds none.
    first.appand (first);
    EXPECT_EQ (first.length (), 2);
    PROBE::check_invariants (first);
    PROBE::check_invariants (second);
}

TEST (SoftSetTest, SlotOfItemReferences) {
    SoftSet<int64> set (0);
    SoftSet<int64> other = set.share ();
    other.add (100, -1);
    set.add (5, -1);
    set.add (6, -1);
    std::vector<int64> slots;
    // The loop variable must be a reference into the pool, as slot_of goes by where the item lies,
    // not by its value. The slots start at 1 because the other set took slot 0.
    for (const int64& item : set)
        slots.push_back (set.slot_of (item));
    EXPECT_EQ (slots, (std::vector<int64>{1, 2}));
    // Equal to a stored item, but lying outside the pool, so it has no slot.
    const int64 outside = 5;
    EXPECT_EQ (set.slot_of (outside), VAR_NONE);
}

TEST (SoftSetTest, MovedFromSetIsEmpty) {
    SoftSet<int64> set (0);
    set.add (3, 33);
    SoftSet<int64> target;
    target = std::move (set);
    // After the move the source answers like a set without a pool.
    EXPECT_EQ (set.length (), 0);
    EXPECT_EQ (set.find (3), VAR_NONE);
    EXPECT_EQ (set.size (), 0);
    EXPECT_EQ (target.map (3), 33);
    target.add (4, 44);
    SoftSet<int64> shared = target.share ();
    shared.add (3, 1);
    // Three of the 256 slots are taken, one of them by the shared set: 2 + 253.
    EXPECT_EQ (target.size (), 255);
    SoftSet<int64> constructed (std::move (target));
    EXPECT_EQ (constructed.map (4), 44);
    EXPECT_EQ (target.find (4), VAR_NONE);
}

TEST (SoftSetTest, TypeErasedSetClonesEmpty) {
    QOB::AnyRef<SoftSet<int64>> typed = QOB::AnyRef<SoftSet<int64>>::make (SoftSet<int64> (0));
    typed.to ().add (1, 1);
    QOB::AnyRef<void> erased = std::move (typed);
    // Cloning through the erased reference gives an empty reference, not a second set.
    EXPECT_FALSE (erased.clone ().exist ());
}

} // namespace
