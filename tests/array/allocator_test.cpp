/*
 * Pins down how the pool hands out, frees, grows, shrinks, copies and moves its slots. Many
 * expectations are exact slot numbers, because the order of the free list is part of the tested
 * behaviour. Refusals are compared with the text of the failed condition, so rewording a check or
 * renaming a variable in it breaks these tests. Where Tracked units count constructions and
 * destructions, the TrackedScope is declared before the pool and so outlives it.
 */
#include "array/allocator.hpp"
#include "array_support.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using array_test::failed_condition;
using array_test::Tracked;
using array_test::TrackedScope;
using QOB::Allocator;
using QOB::ARGC;
using QOB::int64;

using Pool = Allocator<int64>;

// Allocates `count` units whose value is their slot.
void fill (Pool& pool, const int64 count) {
    for (int64 i = 0; i < count; i++) {
        const int64 ix = pool.alloc ();
        pool.get (ix) = ix;
    }
}

// The units stay allocated, so the result is the order of the free list, and a longer request runs
// on into growth.
std::vector<int64> next_slots (Pool& pool, const int count) {
    std::vector<int64> ret;
    for (int i = 0; i < count; i++)
        ret.push_back (pool.alloc ());
    return ret;
}

// size () counts slots, used or free, and length () only units in use: the 257th unit doubles 256
// slots to 512 while the length is 257.
TEST (AllocatorTest, GrowsBy256ThenDoubles) {
    Pool pool;
    EXPECT_EQ (pool.size (), 0);
    EXPECT_EQ (pool.length (), 0);
    EXPECT_EQ (pool.alloc (), 0);
    EXPECT_EQ (pool.size (), 256);
    for (int64 i = 1; i < 256; i++)
        ASSERT_EQ (pool.alloc (), i);
    EXPECT_EQ (pool.size (), 256);
    EXPECT_EQ (pool.alloc (), 256);
    EXPECT_EQ (pool.size (), 512);
    EXPECT_EQ (pool.length (), 257);
}

// 600 units pass through two moves of the storage, 256 to 512 and 512 to 1024. The 30 extra
// characters exceed the usual small-string buffers, so the strings own heap memory that has to
// survive each move.
TEST (AllocatorTest, GrowthKeepsUnitsAtTheirSlots) {
    Allocator<std::string> pool;
    for (int i = 0; i < 600; i++)
        pool.alloc (std::to_string (i) + std::string (30, 'x'));
    EXPECT_EQ (pool.size (), 1024);
    for (int i = 0; i < 600; i++)
        ASSERT_EQ (pool.get (i), std::to_string (i) + std::string (30, 'x'));
}

// After 5 and then 9 are freed, 9 comes back first, then 5, and then 20, the first slot never
// used.
TEST (AllocatorTest, FreedSlotsComeBackLastInFirstOut) {
    Pool pool;
    fill (pool, 20);
    pool.free (5);
    EXPECT_EQ (pool.length (), 19);
    EXPECT_EQ (pool.alloc (), 5);
    pool.free (5);
    pool.free (9);
    EXPECT_EQ (next_slots (pool, 3), (std::vector<int64>{9, 5, 20}));
}

TEST (AllocatorTest, ClearFreesEverySlotInAscendingOrder) {
    TrackedScope scope;
    Allocator<Tracked> pool;
    for (int i = 0; i < 300; i++)
        pool.alloc (i);
    // A slot freed before clear () must not stay at the head of the free list: the allocations
    // below expect 0 to 4, not 7.
    pool.free (7);
    EXPECT_EQ (pool.size (), 512);
    pool.clear ();
    EXPECT_EQ (Tracked::alive, 0);
    EXPECT_EQ (pool.length (), 0);
    EXPECT_EQ (pool.size (), 512);
    for (int64 i = 0; i < 5; i++)
        ASSERT_EQ (pool.alloc (), i);
    // A cleared pool without slots stays without a free slot.
    Pool empty;
    empty.clear ();
    EXPECT_EQ (empty.alloc (), 0);
    EXPECT_EQ (empty.size (), 256);
}

TEST (AllocatorTest, ReserveAddsSlotsAheadOfTheOldFreeList) {
    Pool pool;
    fill (pool, 256);
    pool.reserve (0);
    EXPECT_EQ (pool.size (), 256);
    // A full pool gains exactly the 10 slots asked for, not a doubling.
    pool.reserve (10);
    EXPECT_EQ (pool.size (), 266);
    EXPECT_EQ (pool.alloc (), 256);

    Pool other;
    fill (other, 256);
    other.free (5);
    other.free (9);
    other.reserve (2); // two slots are free already
    EXPECT_EQ (other.size (), 256);
    // The count means free slots in total: two are free already, so only one is added.
    other.reserve (3);
    EXPECT_EQ (other.size (), 257);
    for (int64 i = 0; i < 256; i++) {
        if (i != 5 && i != 9) {
            ASSERT_EQ (other.get (i), i);
        }
    }
    // 256 is the added slot, 9 and 5 are the old free list, and 257 comes from growing the pool
    // once it is full again.
    EXPECT_EQ (next_slots (other, 4), (std::vector<int64>{256, 9, 5, 257}));
}

TEST (AllocatorTest, ReserveRefusesNegativeAndOverflowingCounts) {
    Pool pool;
    fill (pool, 3);
    EXPECT_EQ (failed_condition ([&] { pool.reserve (-1); }), "len >= 0");
    // 253 of the 256 slots are free, so VAR64_MAX - 253 more would be needed, and adding them to
    // 256 passes VAR64_MAX by 3.
    EXPECT_EQ (failed_condition ([&] { pool.reserve (QOB::VAR64_MAX); }), "mSize + r3x > mSize");
    EXPECT_EQ (pool.size (), 256);
    EXPECT_EQ (pool.length (), 3);
}

TEST (AllocatorTest, CleanShrinksToTheUsedSlots) {
    TrackedScope scope;
    Allocator<Tracked> pool;
    for (int i = 0; i < 10; i++)
        pool.alloc (i);
    pool.clean ();
    EXPECT_EQ (pool.size (), 10);
    EXPECT_EQ (pool.length (), 10);
    EXPECT_EQ (Tracked::alive, 10);
    for (int i = 0; i < 10; i++)
        ASSERT_EQ (pool.get (i).value (), i);
    // No slot is free, so the next unit grows the pool.
    EXPECT_EQ (pool.alloc (11), 10);
    // Growth adds at least 256 slots here: 10 becomes 266, not 20.
    EXPECT_EQ (pool.size (), 266);
}

TEST (AllocatorTest, CleanCases) {
    {
        Pool pool;
        fill (pool, 11);
        pool.free (5);
        // Slots 0 to 10 hold only 10 units because 5 is free. Slots above 10 could go, but the gap
        // makes the pool refuse, and its size stays 256.
        EXPECT_EQ (failed_condition ([&] { pool.clean (); }), "r1x == mLength");
        EXPECT_EQ (pool.size (), 256);
    }
    {
        Pool pool;
        fill (pool, 256);
        pool.free (3);
        pool.clean (); // the top slot is used: nothing to do
        EXPECT_EQ (pool.size (), 256);
        EXPECT_EQ (pool.alloc (), 3);
    }
    {
        Pool pool;
        fill (pool, 4);
        for (int64 i = 0; i < 4; i++)
            pool.free (i);
        pool.clean ();
        EXPECT_EQ (pool.size (), 0);
        // Slot 3 was freed last, so a free list kept from before clean () would hand out 3 instead
        // of 0.
        EXPECT_EQ (pool.alloc (), 0);
    }
}

// A moved-from pool is held to more than being destructible: it has no slots and grows from 0 like
// a new one. The assignment target starts with 7 units so that replacing existing contents is
// covered, and self-assignment must keep the 3 units.
TEST (AllocatorTest, MovedFromPoolIsEmptyAndGrowsAgain) {
    Pool pool;
    fill (pool, 3);
    Pool taken (std::move (pool));
    EXPECT_EQ (taken.length (), 3);
    EXPECT_EQ (taken.get (2), 2);
    EXPECT_EQ (pool.length (), 0);
    EXPECT_EQ (pool.size (), 0);
    EXPECT_EQ (pool.alloc (), 0);
    EXPECT_EQ (pool.size (), 256);

    Pool assigned;
    fill (assigned, 7);
    assigned = std::move (taken);
    EXPECT_EQ (assigned.length (), 3);
    EXPECT_EQ (taken.length (), 0);
    EXPECT_EQ (taken.size (), 0);
    assigned = std::move (assigned);
    EXPECT_EQ (assigned.length (), 3);
}

// Slots 4, 8 and 1 are freed, so both pools must give 1, 8, 4 and then 12. Changing unit 0 of the
// copy shows that the units themselves are separate.
TEST (AllocatorTest, CopyHandsOutTheSameSlotsInTheSameOrder) {
    Allocator<std::string> pool;
    for (int i = 0; i < 12; i++)
        pool.alloc (std::string (20, char ('a' + i)));
    pool.free (4);
    pool.free (8);
    pool.free (1);
    Allocator<std::string> copy (pool);
    EXPECT_EQ (copy.length (), 9);
    EXPECT_EQ (copy.size (), 256);
    copy.get (0) = "changed";
    EXPECT_EQ (pool.get (0), std::string (20, 'a'));
    EXPECT_EQ (copy.get (11), std::string (20, 'l'));
    for (int i = 0; i < 4; i++)
        ASSERT_EQ (copy.alloc (), pool.alloc ());
}

// The range is checked before use: -1 and 256 fail the first condition, while the free slots 1 and
// 7 pass it and fail the second. The const view covers the other overload of get (), and an empty
// pool refuses even index 0.
TEST (AllocatorTest, BadSlotsAreRefused) {
    Pool pool;
    EXPECT_EQ (failed_condition ([&] { pool.get (0); }), "index >= 0 && index < size ()");
    fill (pool, 3);
    pool.free (1);
    const Pool& view = pool;
    EXPECT_EQ (failed_condition ([&] { pool.get (-1); }), "index >= 0 && index < size ()");
    EXPECT_EQ (failed_condition ([&] { view.get (256); }), "index >= 0 && index < size ()");
    EXPECT_EQ (failed_condition ([&] { pool.get (1); }), "used (index)");
    EXPECT_EQ (failed_condition ([&] { view.get (7); }), "used (index)");
    EXPECT_EQ (failed_condition ([&] { pool.used (-1); }), "index >= 0 && index < size ()");
    EXPECT_TRUE (pool.used (0));
    EXPECT_FALSE (pool.used (1));
}

TEST (AllocatorDeathTest, FreeingAFreeSlotEndsTheProcess) {
    Pool pool;
    fill (pool, 2);
    pool.free (1);
    // EXPECT_DEATH runs the statement in a child process, and the empty pattern accepts whatever
    // is printed.
    EXPECT_DEATH (pool.free (1), "");
}

// With ARGC<-1> the pool keeps the 4 slots it was built with. A refused unit changes nothing, and
// a freed slot can still be reused.
TEST (AllocatorTest, FixedPoolRefusesToGrow) {
    Allocator<int64, ARGC<-1>> pool (4);
    EXPECT_EQ (pool.size (), 4);
    for (int64 i = 0; i < 4; i++)
        ASSERT_EQ (pool.alloc (i * 10), i);
    EXPECT_EQ (failed_condition ([&] { pool.alloc (99); }), "false");
    EXPECT_EQ (pool.length (), 4);
    EXPECT_EQ (pool.get (3), 30);
    pool.free (2);
    EXPECT_EQ (pool.alloc (7), 2);
}

TEST (AllocatorTest, FailingUnitConstructorLeavesThePoolAsItWas) {
    TrackedScope scope;
    Allocator<Tracked> pool;
    pool.alloc (1);
    // At 0 the next construction throws, and only that one: the alloc after it succeeds. It must
    // get slot 1, which shows that the failed attempt did not use the slot up.
    Tracked::fail_countdown = 0;
    EXPECT_THROW (pool.alloc (2), std::runtime_error);
    EXPECT_EQ (pool.length (), 1);
    EXPECT_EQ (pool.alloc (3), 1);

    // The same when the pool would have to grow first.
    for (int i = 2; i < 256; i++)
        pool.alloc (i);
    Tracked::fail_countdown = 0;
    EXPECT_THROW (pool.alloc (256), std::runtime_error);
    // The size has not become 512, so the failed attempt leaves no growth behind, and an alive
    // count of 256 rules out leaked or lost units.
    EXPECT_EQ (pool.size (), 256);
    EXPECT_EQ (pool.length (), 256);
    EXPECT_EQ (Tracked::alive, 256);
    EXPECT_EQ (pool.get (255).value (), 255);
    EXPECT_EQ (pool.alloc (256), 256);
}

TEST (AllocatorTest, FailingCopyDestroysWhatWasCopied) {
    TrackedScope scope;
    Allocator<Tracked> pool;
    for (int i = 0; i < 5; i++)
        pool.alloc (i);
    // Fails partway through the five copies, so there are finished copies to destroy. The 5 units
    // left alive are those of the source.
    Tracked::fail_countdown = 3;
    EXPECT_THROW (Allocator<Tracked> copy (pool), std::runtime_error);
    EXPECT_EQ (Tracked::alive, 5);
}

TEST (AllocatorTest, EveryUnitIsDestroyedExactlyOnce) {
    TrackedScope scope;
    {
        Allocator<Tracked> pool;
        for (int i = 0; i < 700; i++)
            pool.alloc (i);
        for (int i = 0; i < 700; i += 3)
            pool.free (i);
        // The 1024 slots hold 466 units, which leaves 558 free, so 442 more are added and the
        // units have to move around the gaps.
        pool.reserve (1000);
        // Every third of 700 units is freed, 0 to 699, which is 234 and leaves 466; the copy
        // doubles that to 932.
        EXPECT_EQ (Tracked::alive, 466);
        Allocator<Tracked> copy (pool);
        EXPECT_EQ (Tracked::alive, 932);
    }
    EXPECT_EQ (Tracked::alive, 0);
}

TEST (AllocatorTest, UnitCanBeBuiltFromAUnitOfTheSamePool) {
    Allocator<std::string> pool;
    for (int i = 0; i < 256; i++)
        pool.alloc (std::string (30, char ('a' + i % 26)));
    // The pool is full: the source unit must still be intact while the new
    // one is built, before the old units move.
    const int64 slot = pool.alloc (pool.get (255));
    EXPECT_EQ (slot, 256);
    EXPECT_EQ (pool.get (256), pool.get (255));
}

TEST (AllocatorTest, UnitsThatCannotBeCopiedAreMoved) {
    Allocator<std::unique_ptr<int>> pool;
    for (int i = 0; i < 300; i++)
        pool.alloc (std::make_unique<int> (i));
    EXPECT_EQ (*pool.get (299), 299);
    // The traits must answer false, not merely fail once a copy is compiled. A fixed pool can be
    // neither copied nor moved, even with plain integer units.
    static_assert (!std::is_copy_constructible_v<Allocator<std::unique_ptr<int>>>);
    static_assert (std::is_move_constructible_v<Allocator<std::unique_ptr<int>>>);
    static_assert (!std::is_copy_constructible_v<Allocator<int64, ARGC<-1>>>);
    static_assert (!std::is_move_constructible_v<Allocator<int64, ARGC<-1>>>);
}

TEST (AllocatorTest, SlotOfFindsTheSlotOfAUsedUnit) {
    Pool pool;
    fill (pool, 4);
    pool.free (2);
    EXPECT_EQ (pool.slot_of (pool.get (3)), 3);
    // Has the same value as the unit in slot 3, so finding nothing proves that the lookup goes by
    // address and not by value.
    const int64 outside = 3;
    EXPECT_EQ (pool.slot_of (outside), QOB::VAR_NONE);
    EXPECT_EQ (Pool ().slot_of (outside), QOB::VAR_NONE);
}

} // namespace
