/*
 * Exercises ArrayList as a table of numbered positions, where length () counts the positions in
 * use and size () is the capacity. The number that add () or insert () returns is the index for
 * reading the item back, and iteration skips free positions. remap () renumbers the items, so a
 * position taken before it may name another item or none afterwards. Tests that count live items
 * build a TrackedScope before the list, because the counters of Tracked are shared by the whole
 * process.
 */
#include "array/array_list.hpp"
#include "array_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using array_test::failed_condition;
using array_test::Tracked;
using array_test::TrackedScope;
using QOB::ArrayList;
using QOB::int64;

std::vector<int64> items_of (const ArrayList<int64>& list) {
    std::vector<int64> ret;
    for (const int64& item : list)
        ret.push_back (item);
    return ret;
}

TEST (ArrayListTest, AddFillsPositionsUpwardAndGrows) {
    ArrayList<int64> list;
    EXPECT_EQ (list.size (), 0);
    EXPECT_EQ (list.add (100), 0);
    EXPECT_EQ (list.size (), 256);
    for (int64 i = 1; i < 256; i++)
        ASSERT_EQ (list.add (100 + i), i);
    // Positions 0 to 255 are taken by now, so this add has to grow the table: the capacity goes
    // from 256 to 512 and the item lands on 256.
    EXPECT_EQ (list.add (356), 256);
    EXPECT_EQ (list.size (), 512);
    EXPECT_EQ (list.length (), 257);
    for (int64 i = 0; i < 257; i++)
        ASSERT_EQ (list[i], 100 + i);
}

TEST (ArrayListTest, SizedListGrowsByAtLeast256) {
    ArrayList<int64> list (4);
    EXPECT_EQ (list.size (), 4);
    EXPECT_EQ (list.length (), 0);
    for (int64 i = 0; i < 4; i++)
        ASSERT_EQ (list.add (), i);
    EXPECT_EQ (list.add (), 4);
    // Doubling 4 would give just 8, so the minimum step applies: 4 + 256 = 260.
    EXPECT_EQ (list.size (), 260);
}

TEST (ArrayListTest, InsertPlacesAValueInitialisedItemOnce) {
    ArrayList<std::string> list (4);
    EXPECT_EQ (list.insert (2), 2);
    EXPECT_TRUE (list[2].empty ());
    list[2] = "kept";
    // Position 2 is already in use, so the insert returns it without building a fresh item over
    // "kept", and the length stays 1.
    EXPECT_EQ (list.insert (2), 2);
    EXPECT_EQ (list[2], "kept");
    EXPECT_EQ (list.length (), 1);
    // Adds take the lowest free position first: 0, then 1, then 3, stepping over the occupied 2.
    EXPECT_EQ (list.add ("a"), 0);
    EXPECT_EQ (list.add ("b"), 1);
    EXPECT_EQ (list.add ("c"), 3);
    EXPECT_EQ (failed_condition ([&] { list.insert (4); }), "index >= 0 && index < size ()");
    EXPECT_EQ (failed_condition ([&] { list.insert (-1); }), "index >= 0 && index < size ()");
    EXPECT_EQ (list.length (), 4);
}

TEST (ArrayListTest, RemapRenumbersInPositionOrder) {
    ArrayList<int64> list (4);
    // Filled from the higher position down, so the result 10, 30 shows that remap () goes by
    // position and not by order of insertion.
    list[list.insert (3)] = 30;
    list[list.insert (1)] = 10;
    list.remap ();
    EXPECT_EQ (list.size (), 2);
    EXPECT_EQ (list[0], 10);
    EXPECT_EQ (list[1], 30);
    list.remap (); // already compact
    EXPECT_EQ (list.size (), 2);
    EXPECT_EQ (list.add (20), 2);
    // Growing from the compacted size of 2 returns to the earlier capacity of 4, without a step of
    // 256.
    EXPECT_EQ (list.size (), 4);
    EXPECT_EQ (items_of (list), (std::vector<int64>{10, 30, 20}));
}

TEST (ArrayListTest, ClearKeepsTheCapacity) {
    TrackedScope scope;
    ArrayList<Tracked> list;
    for (int i = 0; i < 300; i++)
        list.add (i);
    list.clear ();
    EXPECT_EQ (Tracked::alive, 0);
    EXPECT_EQ (list.length (), 0);
    EXPECT_EQ (list.size (), 512);
    EXPECT_EQ (list.add (7), 0);
    EXPECT_EQ (list.add (8), 1);
}

TEST (ArrayListTest, FreePositionsAreRefused) {
    ArrayList<int64> list (4);
    const ArrayList<int64>& view = list;
    // Position 0 is below the capacity of 4 but holds no item; reading it fails with the same
    // condition as an index past the end.
    EXPECT_EQ (failed_condition ([&] { view[0]; }), "index >= 0 && index < size ()");
    EXPECT_EQ (failed_condition ([&] { list[4]; }), "index >= 0 && index < size ()");
    EXPECT_EQ (failed_condition ([&] { ArrayList<int64> ()[0]; }), "index >= 0 && index < size ()");
}

TEST (ArrayListTest, IteratesUsedPositionsInOrder) {
    ArrayList<int64> list (4);
    EXPECT_TRUE (items_of (list).empty ());
    list[list.insert (3)] = 3;
    list[list.insert (1)] = 1;
    EXPECT_EQ (items_of (list), (std::vector<int64>{1, 3}));
    EXPECT_TRUE (items_of (ArrayList<int64> ()).empty ());
}

TEST (ArrayListTest, ClampedIndexRangeIsNeverNegative) {
    // The end lies before the begin, so it is raised to the begin: 5 to 5, which a loop visits
    // zero times.
    const auto empty = QOB::clamped_index_range (5, 2);
    EXPECT_EQ (empty.mBegin, 5);
    EXPECT_EQ (empty.mEnd, 5);
    std::vector<int64> seen;
    for (const int64& i : QOB::clamped_index_range (2, 5))
        seen.push_back (i);
    EXPECT_EQ (seen, (std::vector<int64>{2, 3, 4}));
}

TEST (ArrayListTest, CopyIsDeepAndMoveEmpties) {
    ArrayList<std::string> list;
    list.add (std::string (30, 'a'));
    list.add (std::string (30, 'b'));
    ArrayList<std::string> copy (list);
    copy[0] = "changed";
    EXPECT_EQ (list[0], std::string (30, 'a'));
    EXPECT_EQ (copy.add ("c"), 2);
    EXPECT_EQ (list.length (), 2);

    ArrayList<std::string> taken (std::move (list));
    EXPECT_EQ (taken.length (), 2);
    EXPECT_EQ (list.length (), 0);
    EXPECT_EQ (list.size (), 0);
    // A moved-from list must still accept items: it grows again from size 0 and hands out position
    // 0.
    list[list.add ("again")] += "!";
    EXPECT_EQ (list.length (), 1);

    copy = std::move (taken);
    EXPECT_EQ (copy.length (), 2);
    EXPECT_EQ (copy[1], std::string (30, 'b'));
    EXPECT_EQ (taken.length (), 0);
}

TEST (ArrayListTest, FailingItemConstructorLeavesTheListUnchanged) {
    TrackedScope scope;
    ArrayList<Tracked> list;
    list.add (1);
    // Zero makes the next counted construction throw. The countdown drops to -1 as it does so,
    // which lets the add of 3 succeed without a reset.
    Tracked::fail_countdown = 0;
    EXPECT_THROW (list.add (2), std::runtime_error);
    EXPECT_EQ (list.length (), 1);
    EXPECT_EQ (list.add (3), 1);
    EXPECT_EQ (list[1].value (), 3);
    EXPECT_EQ (Tracked::alive, 2);
}

TEST (ArrayListTest, FailingTableRebuildGivesTheSlotBack) {
    TrackedScope scope;
    ArrayList<Tracked> list (4);
    for (int i = 0; i < 4; i++)
        list.add (i);
    {
        // The pool grows (element block and holder), then the new table is
        // refused.
        array_test::RefusingHeap heap (2);
        EXPECT_EQ (failed_condition ([&] { list.add (4); }), "r2x != nullptr");
    }
    EXPECT_EQ (list.length (), 4);
    EXPECT_EQ (Tracked::alive, 4);
    // The usual heap is back after the inner block. Getting position 4 shows that the refused add
    // left no position taken.
    EXPECT_EQ (list.add (5), 4);
    EXPECT_EQ (list[4].value (), 5);
    EXPECT_EQ (list.size (), 260);
}

} // namespace
