/*
 * Small hand-built cases pin down how Set gives out slots, keeps its tree balanced and reacts to
 * misuse. add returns a slot, and that number is what remove takes and what iteration follows, so
 * many tests predict slots from the order of the adds. The probe supplies what the public methods
 * do not show: the root, the top slot, single nodes and the tree rules. Further cases cover
 * growth, copies, moves, clearing and the ordering of enumerations and bytes.
 */
#include "set_probe.hpp"

#include <vector>

namespace {

using QOB::int64;
using QOB::Set;
using QOB::VAR_NONE;
using PROBE = QOB::KeyedSetProbe<Set<int64>>;
using keyed_set_test::expect_failure;

// Gives the items in slot order, so comparing the result also checks which slot each item got
// relative to the others.
std::vector<int64> items_of (const Set<int64>& set) {
    std::vector<int64> ret;
    for (const int64& item : set)
        ret.push_back (item);
    return ret;
}

TEST (SetTest, NewSetIsEmptyWithoutStorage) {
    Set<int64> set;
    EXPECT_EQ (set.find (3), VAR_NONE);
    // A missing item maps to -1, the same value many tests store on purpose, so find is what tells
    // the two apart.
    EXPECT_EQ (set.map (3), -1);
    EXPECT_EQ (set.length (), 0);
    EXPECT_EQ (set.size (), 0);
    EXPECT_TRUE (set.begin () == set.end ());
    EXPECT_EQ (set.add (3, 30), 0);
    EXPECT_EQ (set.size (), 256);
}

TEST (SetTest, FirstMappingWins) {
    Set<int64> set;
    const int64 slot = set.add (5, 7);
    set.add (6, 1);
    EXPECT_EQ (set.add (5, 9), slot);
    EXPECT_EQ (set.map (5), 7);
    EXPECT_EQ (set.length (), 2);
    // 6 was added later, but the repeated add of 5 makes its slot the top again.
    EXPECT_EQ (PROBE::top (set), slot);
}

TEST (SetTest, IteratesInSlotOrderNotItemOrder) {
    Set<int64> set;
    set.add (30, -1);
    set.add (10, -1);
    set.add (20, -1);
    EXPECT_EQ (items_of (set), (std::vector<int64>{30, 10, 20}));
}

// Ascending items are the case in which an unbalanced tree would turn into a list, 1000 nodes
// deep.
TEST (SetTest, AscendingAddsStayBalanced) {
    Set<int64> set;
    for (int64 i = 1; i <= 1000; i++) {
        EXPECT_EQ (set.add (i, i * 2), i - 1);
        PROBE::check_invariants (set);
    }
    // Red-black height bound: at most 2 log2 (n + 1).
    EXPECT_LE (PROBE::height (set, PROBE::root (set)), 19);
    std::vector<int64> expected;
    for (int64 i = 1; i <= 1000; i++)
        expected.push_back (i);
    EXPECT_EQ (items_of (set), expected);
    EXPECT_EQ (set.map (777), 1554);
}

TEST (SetTest, FreedSlotIsFilledNext) {
    Set<int64> set;
    for (int64 i = 0; i < 10; i++)
        set.add (i * 10, -1);
    set.remove (3);
    EXPECT_EQ (set.find (30), VAR_NONE);
    // 30 was the fourth add and so held slot 3. 55 takes that slot and therefore appears between
    // 20 and 40 in the iteration.
    EXPECT_EQ (set.add (55, -1), 3);
    EXPECT_EQ (items_of (set), (std::vector<int64>{0, 10, 20, 55, 40, 50, 60, 70, 80, 90}));
    PROBE::check_invariants (set);
}

// Removing a node with two children moves tree positions, never items; tried
// on every such node of a small tree, the root among them.
TEST (SetTest, RemovalKeepsEveryOtherSlot) {
    int64 tried = 0;
    for (int64 victim = 0; victim < 16; victim++) {
        Set<int64> set;
        // 5 and 16 share no factor, so this yields each of 0 to 15 once, and slot i holds item (i
        // * 5) % 16.
        for (int64 i = 0; i < 16; i++)
            set.add ((i * 5) % 16, -1);
        const auto& victim_node = PROBE::node (set, victim);
        if (victim_node.mLeft == VAR_NONE || victim_node.mRight == VAR_NONE)
            continue;
        // The root counts 100 and another node 1. Fifteen other nodes could reach only 15, so a
        // total above 100 proves that the root and at least one more were tried.
        tried += victim == PROBE::root (set) ? 100 : 1;
        // Copied before the removal, because victim_node refers to the node that is about to go.
        const int64 removed = victim_node.mItem;
        set.remove (victim);
        PROBE::check_invariants (set);
        for (int64 i = 0; i < 16; i++) {
            const int64 item = (i * 5) % 16;
            EXPECT_EQ (set.find (item), item == removed ? VAR_NONE : i) << item;
        }
        EXPECT_FALSE (PROBE::used (set, victim));
    }
    EXPECT_GT (tried, 100) << "the root and some inner nodes must have been tried";
}

TEST (SetTest, SuccessorIsOwnRightChild) {
    Set<int64> set;
    for (const int& i : {20, 10, 30, 40})
        set.add (i, -1);
    // 20 is the root with 10 and 30; 30's only child is 40 on the right.
    const int64 root = PROBE::root (set);
    // The shape is asserted first; otherwise a change in balancing could let the test pass without
    // reaching this case. 30 has no left child, so it is itself the successor of 20 and must
    // become the root while keeping slot 2.
    ASSERT_EQ (PROBE::node (set, root).mItem, 20);
    ASSERT_EQ (PROBE::node (set, PROBE::node (set, root).mRight).mLeft, VAR_NONE);
    set.remove (root);
    PROBE::check_invariants (set);
    EXPECT_EQ (set.find (10), 1);
    EXPECT_EQ (set.find (30), 2);
    EXPECT_EQ (set.find (40), 3);
    EXPECT_EQ (PROBE::node (set, PROBE::root (set)).mItem, 30);
}

// 37 and 101 share no factor with 300, so the items are distinct and each slot is removed exactly
// once, in an order unlike that of the adds.
TEST (SetTest, RemovingEverythingEmptiesTheTree) {
    Set<int64> set;
    for (int64 i = 0; i < 300; i++)
        set.add ((i * 37) % 300, -1);
    for (int64 i = 0; i < 300; i++) {
        set.remove ((i * 101) % 300);
        PROBE::check_invariants (set);
    }
    EXPECT_EQ (PROBE::root (set), VAR_NONE);
    EXPECT_EQ (set.length (), 0);
    EXPECT_TRUE (set.begin () == set.end ());
}

TEST (SetTest, RemoveChecksTheSlot) {
    Set<int64> set;
    set.add (1, -1);
    set.add (2, -1);
    set.remove (0);
    // Slot 0 is within range but free, so the second check fails. -1 and 256, the size itself,
    // already fail the range check.
    expect_failure ([&] { set.remove (0); }, "used (index)");
    expect_failure ([&] { set.remove (-1); }, "index >= 0 && index < size ()");
    expect_failure ([&] { set.remove (256); }, "index >= 0 && index < size ()");
    EXPECT_EQ (set.find (2), 1);
    PROBE::check_invariants (set);
}

TEST (SetTest, IteratorChecks) {
    Set<int64>::iterator unset;
    expect_failure ([&] { ++unset; }, "exist ()");
    expect_failure ([&] { (void)*unset; }, "exist ()");
    Set<int64> set;
    set.add (1, -1);
    set.add (2, -1);
    auto first = set.begin ();
    set.remove (0);
    // The iterator still stands on the freed slot: reading there fails, but stepping on from it
    // reaches slot 1.
    expect_failure ([&] { (void)*first; }, "used (index)");
    ++first;
    EXPECT_EQ (*first, 2);
}

TEST (SetTest, IterationSurvivesGrowth) {
    Set<int64> set;
    set.add (0, -1);
    int64 visited = 0;
    // Each visited item below 600 adds its successor in the next slot, ahead of the iterator, so
    // the loop ends after 0 to 600, which is 601 items. The iterator has to stay valid while the
    // storage grows beneath it.
    for (auto it = set.begin (); it != set.end (); ++it) {
        if (*it < 600)
            set.add (*it + 1, -1);
        visited++;
    }
    EXPECT_EQ (visited, 601);
    EXPECT_EQ (set.size (), 1024);
}

TEST (SetTest, CopyIsDeepAndKeepsSlots) {
    Set<int64> set;
    for (int64 i = 0; i < 20; i++)
        set.add (i * 3, i);
    // Slots 4 and 9 held the items 12 and 27. Their order of release is part of the state a copy
    // must carry over.
    set.remove (4);
    set.remove (9);
    Set<int64> copy (set);
    EXPECT_EQ (items_of (copy), items_of (set));
    EXPECT_EQ (PROBE::top (copy), PROBE::top (set));
    PROBE::check_invariants (copy);
    // The copy hands out the same freed slots, last freed first.
    EXPECT_EQ (copy.add (1000, -1), 9);
    EXPECT_EQ (copy.add (1001, -1), 4);
    EXPECT_EQ (set.find (1000), VAR_NONE);
    EXPECT_EQ (set.length (), 18);

    // The target starts with its own size and item, and both must give way to the source. 57 is 19
    // * 3, hence the mapping 19.
    Set<int64> assigned (5);
    assigned.add (-7, -1);
    assigned = set;
    EXPECT_EQ (items_of (assigned), items_of (set));
    EXPECT_EQ (assigned.find (-7), VAR_NONE);
    EXPECT_EQ (assigned.map (57), 19);
    // Self-assignment must not release the items before they are copied.
    assigned = assigned;
    EXPECT_EQ (assigned.length (), 18);
}

TEST (SetTest, MoveAssignmentEmptiesTheSource) {
    Set<int64> set;
    set.add (4, 40);
    Set<int64> other;
    other = std::move (set);
    EXPECT_EQ (other.map (4), 40);
    // The source must be an empty set that can be used again, giving out slot 0 on its next add.
    EXPECT_EQ (set.length (), 0);
    EXPECT_EQ (set.size (), 0);
    EXPECT_EQ (set.find (4), VAR_NONE);
    EXPECT_EQ (set.add (9, -1), 0);
}

TEST (SetTest, SizedConstructionAndClear) {
    Set<int64> set (4);
    EXPECT_EQ (set.size (), 4);
    for (int64 i = 0; i < 4; i++)
        set.add (i, -1);
    EXPECT_EQ (set.size (), 4);
    set.add (4, -1);
    // The fifth item does not fit into 4 slots, and the set grows by 256.
    EXPECT_EQ (set.size (), 260);
    set.remove (2);
    set.clear ();
    EXPECT_EQ (set.length (), 0);
    EXPECT_EQ (set.size (), 260);
    EXPECT_EQ (PROBE::root (set), VAR_NONE);
    EXPECT_EQ (PROBE::top (set), VAR_NONE);
    // clear keeps the storage but forgets the freed slot 2: numbering starts again at 0, 1, 2
    // instead of handing out 2 first.
    EXPECT_EQ (set.add (9, -1), 0);
    EXPECT_EQ (set.add (8, -1), 1);
    EXPECT_EQ (set.add (7, -1), 2);
}

// HIGH does not fit into 32 bits; cut down to them it would be 0 and equal to MID.
enum class Flag : int64 { LOW = -5, MID = 0, HIGH = 1ll << 40 };

TEST (SetTest, EnumerationsAndBytesOrderByValue) {
    Set<Flag> flags (128);
    flags.add (Flag::HIGH, 2);
    flags.add (Flag::LOW, 0);
    flags.add (Flag::MID, 1);
    EXPECT_EQ (flags.map (Flag::LOW), 0);
    // MID arrives last, below LOW, and becomes the root only if balancing sees it between the
    // other two.
    EXPECT_EQ (QOB::KeyedSetProbe<Set<Flag>>::node (flags, QOB::KeyedSetProbe<Set<Flag>>::root (flags)).mItem,
               Flag::MID);

    Set<QOB::uint8> bytes;
    bytes.add (0xC3, -1);
    bytes.add ('A', -1);
    bytes.add (0x10, -1);
    QOB::KeyedSetProbe<Set<QOB::uint8>>::check_invariants (bytes);
    // As unsigned values the bytes are 195, 65 and 16, so 'A' is the middle one. Read as signed,
    // 0xC3 would be -61 and 0x10 would end up as the root.
    EXPECT_EQ (
        QOB::KeyedSetProbe<Set<QOB::uint8>>::node (bytes, QOB::KeyedSetProbe<Set<QOB::uint8>>::root (bytes)).mItem,
        'A');
}

} // namespace
