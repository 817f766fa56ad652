/*
 * Checks that a List keeps its items in the order of adding while each item stays in a fixed slot
 * of a pool. Slots and order are separate: a freed slot is reused first, but the new item is still
 * linked at the end. The tests read the order through range and through iteration and compare both
 * with expected sequences. They also cover refused slots, growth, clearing, moving and the
 * destruction of items.
 */
#include "array/list.hpp"
#include "array_support.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using array_test::failed_condition;
using array_test::Tracked;
using array_test::TrackedScope;
using QOB::ARGC;
using QOB::int64;
using QOB::List;
using QOB::VAR_NONE;

// Copies the slot numbers in list order, not the items, so that a test can compare them with a
// vector literal.
template <class LIST>
std::vector<int64> slots_of (const LIST& list) {
    const QOB::Array<int64> slots = list.range ();
    std::vector<int64> ret;
    for (const int64& i : slots)
        ret.push_back (i);
    return ret;
}

// Collects the items through the list's own iterators, which checks the links on a second path
// beside range.
template <class LIST>
std::vector<int64> items_of (const LIST& list) {
    std::vector<int64> ret;
    for (const int64& item : list)
        ret.push_back (item);
    return ret;
}

TEST (ListTest, EmptyListHasNoHead) {
    List<int64> list;
    EXPECT_TRUE (list.empty ());
    EXPECT_EQ (list.length (), 0);
    EXPECT_EQ (list.size (), 0);
    EXPECT_EQ (failed_condition ([&] { list.head (); }), "!empty ()");
    EXPECT_EQ (failed_condition ([&] { list.take (); }), "!empty ()");
    EXPECT_TRUE (items_of (list).empty ());
    EXPECT_TRUE (slots_of (list).empty ());
}

// take frees slot 0 and the next add gets it back, but the node goes to the end, so the order is
// 1, 2, 0. The index operator takes a slot and not a position, so list[0] is the last item.
TEST (ListTest, TakeFromTheHeadReusesItsSlotFirst) {
    List<int64> list;
    EXPECT_EQ (list.add (7), 0);
    EXPECT_EQ (list.add (8), 1);
    EXPECT_EQ (list.add (9), 2);
    EXPECT_EQ (slots_of (list), (std::vector<int64>{0, 1, 2}));
    list.take ();
    EXPECT_EQ (list.head (), 1);
    EXPECT_EQ (list.add (10), 0);
    EXPECT_EQ (slots_of (list), (std::vector<int64>{1, 2, 0}));
    EXPECT_EQ (items_of (list), (std::vector<int64>{8, 9, 10}));
    EXPECT_EQ (list[0], 10);
    EXPECT_EQ (list.get (2), 9);
}

// Removes a middle node, then the head, then the last node left, since each case changes different
// links.
TEST (ListTest, RemoveRelinksTheNeighbours) {
    List<int64> list;
    for (int64 i = 0; i < 3; i++)
        list.add (i * 10);
    list.remove (1);
    EXPECT_EQ (slots_of (list), (std::vector<int64>{0, 2}));
    EXPECT_EQ (items_of (list), (std::vector<int64>{0, 20}));
    list.remove (0);
    EXPECT_EQ (list.head (), 2);
    list.remove (2);
    EXPECT_TRUE (list.empty ());
    EXPECT_EQ (failed_condition ([&] { list.head (); }), "!empty ()");
    // Head and tail are both gone: the next node is first and last at once.
    EXPECT_EQ (list.add (5), 2);
    EXPECT_EQ (slots_of (list), (std::vector<int64>{2}));

    list.add (6);
    // Slot 0 was freed before slot 2, so it is the one that 6 received and that range gives at
    // position 1.
    list.remove (list.range ()[1]); // the tail
    EXPECT_EQ (items_of (list), (std::vector<int64>{5}));
    // The tail must have moved back to the node of 5. If it still named the removed node, 7 would
    // be linked behind that one and not appear in the list.
    list.add (7);
    EXPECT_EQ (items_of (list), (std::vector<int64>{5, 7}));
}

// Two checks apply: the slot must lie in the pool, and it must hold a node. Slot 5 is within the
// 256 slots but was never handed out, so it fails the second; -1 and 256 fail the first. Refused
// calls leave the list as it was.
TEST (ListTest, BadSlotsAreRefused) {
    List<int64> list;
    list.add (1);
    list.add (2);
    list.remove (0);
    EXPECT_EQ (failed_condition ([&] { list.remove (0); }), "used (index)");
    EXPECT_EQ (failed_condition ([&] { list.remove (-1); }), "index >= 0 && index < size ()");
    EXPECT_EQ (failed_condition ([&] { list.get (5); }), "used (index)");
    EXPECT_EQ (failed_condition ([&] { list[256]; }), "index >= 0 && index < size ()");
    EXPECT_EQ (slots_of (list), (std::vector<int64>{1}));
}

// This list keeps the size it was built with. The third add has to fail before it touches head,
// tail or length, and works again once take has freed slot 0.
TEST (ListTest, FullFixedListRefusesAndKeepsItsNodes) {
    List<int64, ARGC<-1>> list (2);
    EXPECT_EQ (list.size (), 2);
    EXPECT_EQ (list.add (1), 0);
    EXPECT_EQ (list.add (2), 1);
    EXPECT_EQ (failed_condition ([&] { list.add (3); }), "false");
    EXPECT_EQ (list.length (), 2);
    EXPECT_EQ (list.head (), 0);
    EXPECT_EQ (slots_of (list), (std::vector<int64>{0, 1}));
    list.take ();
    EXPECT_EQ (list.add (3), 0);
    EXPECT_EQ (items_of (list), (std::vector<int64>{2, 3}));
    static_assert (!std::is_move_constructible_v<List<int64, ARGC<-1>>>);
}

TEST (ListTest, ClearHandsOutSlotsFromZeroAgain) {
    TrackedScope scope;
    List<Tracked> list;
    for (int i = 0; i < 256; i++)
        list.add (i);
    // The take and the remove put slots 0 and 100 on the free list, with 100 on top. After clear
    // the slots must come out as 0, 1, 2, so that order may not survive.
    list.take ();
    list.remove (100);
    list.clear ();
    EXPECT_EQ (Tracked::alive, 0);
    EXPECT_TRUE (list.empty ());
    EXPECT_EQ (list.size (), 256);
    for (int64 i = 0; i < 3; i++)
        ASSERT_EQ (list.add (int (i)), i);
}

// 256 items fill the first pool. The next add doubles it and gets the first new slot, 256, while
// the older nodes keep their slots and links.
TEST (ListTest, GrowthKeepsSlotsAndLinks) {
    List<int64> list;
    for (int64 i = 0; i < 256; i++)
        list.add (i);
    EXPECT_EQ (list.size (), 256);
    EXPECT_EQ (list.add (256), 256);
    EXPECT_EQ (list.size (), 512);
    const std::vector<int64> items = items_of (list);
    for (int64 i = 0; i < 257; i++)
        ASSERT_EQ (items[i], i);
}

TEST (ListTest, SizedListStartsWithFreeSlots) {
    List<int64> list (3);
    EXPECT_EQ (list.size (), 3);
    EXPECT_TRUE (list.empty ());
    for (int64 i = 0; i < 3; i++)
        ASSERT_EQ (list.add (i), i);
    // The pool grows by 256 here, since doubling 3 slots would add fewer.
    EXPECT_EQ (list.add (3), 3);
    EXPECT_EQ (list.size (), 259);
}

// An item is destroyed when its node goes, not when the list does: five items less two leave three
// alive, and the end of the block destroys those.
TEST (ListTest, TakeAndRemoveDestroyTheirItems) {
    TrackedScope scope;
    {
        List<Tracked> list;
        for (int i = 0; i < 5; i++)
            list.add (i);
        list.take ();
        list.remove (3);
        EXPECT_EQ (Tracked::alive, 3);
    }
    EXPECT_EQ (Tracked::alive, 0);
}

// The slots stay the same across a move, so slot 1 still holds 2. The source is left without a
// pool, and its next add starts at slot 0 again.
TEST (ListTest, MoveTakesNodesAndLeavesEmpty) {
    List<std::unique_ptr<int>> list;
    list.add (std::make_unique<int> (1));
    list.add (std::make_unique<int> (2));
    List<std::unique_ptr<int>> taken (std::move (list));
    EXPECT_TRUE (list.empty ());
    EXPECT_EQ (list.size (), 0);
    EXPECT_EQ (*taken[1], 2);

    List<std::unique_ptr<int>> assigned;
    assigned.add (std::make_unique<int> (9));
    assigned = std::move (taken);
    EXPECT_EQ (assigned.length (), 2);
    EXPECT_EQ (*assigned[assigned.head ()], 1);
    EXPECT_TRUE (taken.empty ());
    EXPECT_EQ (failed_condition ([&] { taken.head (); }), "!empty ()");
    EXPECT_EQ (taken.add (std::make_unique<int> (3)), 0);
    EXPECT_EQ (slots_of (taken), (std::vector<int64>{0}));
}

TEST (ListTest, IterationSkipsRemovedNodesAndWritesThrough) {
    List<int64> list;
    for (int64 i = 0; i < 4; i++)
        list.add (i);
    // The freed slot lies between used ones, so a loop that walked the slots instead of the links
    // would meet it. Iteration hands out references, so the additions reach the stored items.
    list.remove (2);
    for (int64& item : list)
        item += 100;
    EXPECT_EQ (items_of (list), (std::vector<int64>{100, 101, 103}));
}

} // namespace
