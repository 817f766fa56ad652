// Priority: growth, failures, and the exact places of packs with equal keys,
// on which the dependency graph's run order depends.

#include "priority_probe.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace priority_test {
namespace {

using Queue = PriorityProbe<Key>;

// Empties the queue and returns the maps in the order the packs came out. The head is read before
// take removes it, and the heap is checked after each removal.
std::vector<int64> drain_maps (Queue& queue) {
    std::vector<int64> ret;
    while (queue.length () != 0) {
        ret.push_back (queue.head ().mMap);
        queue.take ();
        expect_heap (queue);
    }
    return ret;
}

// take checks for an empty queue itself, while head reads position 0 and fails on the index check,
// so the two conditions differ.
TEST (PriorityHeap, NewQueueIsEmpty) {
    Queue queue;
    EXPECT_EQ (queue.length (), 0);
    EXPECT_TRUE (queue.empty ());
    EXPECT_EQ (queue.capacity (), 0);
    EXPECT_EQ (queue.top (), QOB::VAR_NONE);
    EXPECT_EQ (array_test::failed_condition ([&] () { queue.take (); }), "!empty ()");
    EXPECT_EQ (array_test::failed_condition ([&] () { (void)queue.head (); }), "index >= 0 && index < size ()");
}

TEST (PriorityHeap, FirstAddMakes256Packs) {
    Queue queue;
    queue.add (key (3, 4), 9);
    EXPECT_EQ (queue.capacity (), 256);
    EXPECT_EQ (queue.length (), 1);
    EXPECT_EQ (queue.top (), 0);
    // Key is compared with operator< here, so two keys are equal when neither is less than the
    // other.
    EXPECT_FALSE (queue.head ().mItem < key (3, 4));
    EXPECT_FALSE (key (3, 4) < queue.head ().mItem);
    EXPECT_EQ (queue.head ().mMap, 9);
}

// The keys fall from 1000 to 746, so each add goes up to the root. 255 packs fit into 256
// positions because one is kept free; the 256th doubles the buffer.
TEST (PriorityHeap, GrowsWhenTheLastFreePositionIsTaken) {
    Queue queue;
    for (int64 i = 0; i < 255; i++)
        queue.add (key (1000 - i, 0), i);
    EXPECT_EQ (queue.capacity (), 256);
    expect_heap (queue);
    // The least key so far, so it sifts all the way up after the growth.
    queue.add (key (0, 0), 255);
    EXPECT_EQ (queue.capacity (), 512);
    EXPECT_EQ (queue.length (), 256);
    EXPECT_EQ (queue.top (), 0);
    EXPECT_EQ (queue.head ().mMap, 255);
    expect_heap (queue);
}

TEST (PriorityHeap, FailedTakeChangesNothing) {
    Queue queue;
    queue.add (key (1, 1), 1);
    queue.take ();
    EXPECT_EQ (array_test::failed_condition ([&] () { queue.take (); }), "!empty ()");
    EXPECT_EQ (queue.length (), 0);
    EXPECT_EQ (queue.capacity (), 256);
}

TEST (PriorityHeap, KeysComeOutInOrderWhateverTheAddOrder) {
    std::vector<std::pair<Key, int64>> packs{{key (2, 0), 20}, {key (1, 5), 15}, {key (1, 3), 13}};
    // next_permutation visits all six orders only if it starts from the smallest one under the
    // same comparison, hence the sort by map first.
    std::sort (packs.begin (), packs.end (), [] (const auto& a, const auto& b) { return a.second < b.second; });
    do {
        Queue queue;
        for (const auto& pack : packs)
            queue.add (pack.first, pack.second);
        EXPECT_EQ (drain_maps (queue), (std::vector<int64>{13, 15, 20}));
    } while (std::next_permutation (packs.begin (), packs.end (),
                                    [] (const auto& a, const auto& b) { return a.second < b.second; }));
}

// A pack rises only while its key is less than its parent's. With equal keys it stays at position
// 1, and top gives the position where the pack moved last came to rest.
TEST (PriorityHeap, EqualKeyAddedLaterStaysBelow) {
    Queue queue;
    queue.add (key (1, 1), 10);
    queue.add (key (1, 1), 20);
    EXPECT_EQ (queue.head ().mMap, 10);
    EXPECT_EQ (queue.top (), 1);
}

// take puts the last pack, map 3, at the root. Its child at position 1 has an equal key, and only
// a smaller child may rise, so map 3 stays there.
TEST (PriorityHeap, MovedRootDoesNotSinkBelowEqualChild) {
    Queue queue;
    queue.add (key (1, 0), 1);
    queue.add (key (2, 0), 2);
    queue.add (key (2, 0), 3);
    queue.take ();
    EXPECT_EQ (queue.head ().mMap, 3);
    EXPECT_EQ (queue.at (1).mMap, 2);
    EXPECT_EQ (queue.top (), 0);
}

// Map 4 moves from the end to the root and has to sink. Both children have key (1, 0), so the left
// one, map 2, rises; map 4 stops at position 1, where it has no children left.
TEST (PriorityHeap, LeftChildWinsBetweenEqualChildren) {
    Queue queue;
    queue.add (key (0, 0), 1);
    queue.add (key (1, 0), 2);
    queue.add (key (1, 0), 3);
    queue.add (key (5, 0), 4);
    queue.take ();
    EXPECT_EQ (queue.length (), 3);
    EXPECT_EQ (queue.at (0).mMap, 2);
    EXPECT_EQ (queue.at (1).mMap, 4);
    EXPECT_EQ (queue.at (2).mMap, 3);
    EXPECT_EQ (queue.top (), 1);
}

// Whole drain orders of packs with many equal keys. The order among equal
// keys is that of the heap, not the order of adding.
TEST (PriorityHeap, TieOrderOfWholeRuns) {
    struct Case {
        std::vector<Key> keys; // map of each pack is its index
        std::vector<int64> order;
    };
    // With ten equal keys, 0 leaves first, and then each take brings the last pack to the root,
    // where it stays: 9, 8, 7 and so on. In the second case the adds leave the maps as 1, 3, 2, 0,
    // 4. Taking 1 puts 4 at the root, 3 rises past it, and the next take brings 0 up, which gives
    // 1, 3, 0, 2, 4. Any change to how ties are compared or which child is chosen alters these
    // orders.
    const std::vector<Case> cases{
        {{key (7, 0), key (7, 0), key (7, 0), key (7, 0), key (7, 0), key (7, 0), key (7, 0), key (7, 0), key (7, 0),
          key (7, 0)},
         {0, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
        {{key (1, 0), key (0, 0), key (1, 0), key (0, 0), key (1, 0)}, {1, 3, 0, 2, 4}},
        {{key (0, -2), key (0, -1), key (0, -2), key (0, -1), key (0, -2), key (0, -1)}, {0, 4, 2, 3, 1, 5}},
    };
    for (const auto& c : cases) {
        Queue queue;
        for (int64 i = 0; i < int64 (c.keys.size ()); i++) {
            queue.add (c.keys[i], i);
            expect_heap (queue);
        }
        EXPECT_EQ (drain_maps (queue), c.order);
    }
}

// 300 packs need the doubled buffer of 512. Draining must not shrink it, so the next add needs no
// growth.
TEST (PriorityHeap, DrainedQueueKeepsItsBuffer) {
    Queue queue;
    for (int64 i = 0; i < 300; i++)
        queue.add (key (i % 7, -i), i);
    EXPECT_EQ (queue.capacity (), 512);
    drain_maps (queue);
    EXPECT_EQ (queue.capacity (), 512);
    queue.add (key (1, 2), 3);
    EXPECT_EQ (queue.capacity (), 512);
    EXPECT_EQ (queue.head ().mMap, 3);
}

// The move takes the buffer along, so the source is back in the state of a new queue. The pack
// with map 2 leads in the target because its key (1, 1) is the smaller one.
TEST (PriorityHeap, MoveLeavesSourceEmpty) {
    Queue queue;
    queue.add (key (2, 2), 1);
    queue.add (key (1, 1), 2);
    QOB::Priority<Key> moved (std::move (queue));
    EXPECT_EQ (moved.length (), 2);
    EXPECT_EQ (moved.head ().mMap, 2);
    EXPECT_EQ (queue.length (), 0);
    EXPECT_EQ (queue.capacity (), 0);
    EXPECT_EQ (queue.top (), QOB::VAR_NONE);
}

} // namespace
} // namespace priority_test
