/*
 * Checks the life of a GlobalHeap block: the request with size and alignment, the zero fill, the
 * owning ScopedPtr, and the return to the source. Most tests install a HeapProbe first, which
 * poisons, counts, refuses or misaligns blocks, and then compare its counters once the owners have
 * left their scope. The later tests build objects inside raw blocks under a ConstructionGuard and
 * make construction fail at chosen points. The probe must outlive each block taken from it,
 * because a block has to go back to the source that issued it.
 */
#include "basic_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

using basic_test::failed_condition;
using basic_test::HeapProbe;
using QOB::ARGV;
using QOB::ConstructionGuard;
using QOB::GlobalHeap;
using QOB::int64;
using QOB::ScopedPtr;
using QOB::TEMP;

namespace {

// Its alignment is above what ordinary allocation promises, so a heap that ignored the requested
// alignment could be caught.
struct alignas (64) Wide {
    char mBytes[64];
};

struct Holder {
    int64 mValues[5];
};

template <class P>
bool aligned (const P* const& pointer, const std::size_t& align) {
    return reinterpret_cast<std::uintptr_t> (pointer) % align == 0;
}

} // namespace

TEST (BasicGlobalHeap, SingleBlockIsZeroFilledAndAligned) {
    HeapProbe probe; // hands out poisoned blocks
    {
        const auto block = GlobalHeap::alloc (ARGV<TEMP<Holder>> ());
        const unsigned char* const bytes = block.to ()->mStorage;
        // The probe filled the block with 0xAB, so zeros here can only come from the heap clearing
        // it.
        for (std::size_t i = 0; i < sizeof (Holder); i++)
            ASSERT_EQ (bytes[i], 0) << "byte " << i;
        EXPECT_EQ (probe.last_align (), alignof (Holder));
    }
    EXPECT_EQ (probe.allocs (), 1);
    EXPECT_EQ (probe.frees (), 1);
}

TEST (BasicGlobalHeap, BlocksAreAskedForWithTheTypesAlignment) {
    HeapProbe probe;
    (void)GlobalHeap::alloc (ARGV<TEMP<char16_t>> (), 3);
    // The unnamed owner dies at the end of its statement, so each block is already back before the
    // next request.
    EXPECT_EQ (probe.last_align (), 2u);
    (void)GlobalHeap::alloc (ARGV<TEMP<int64>> (), 3);
    EXPECT_EQ (probe.last_align (), 8u);
    (void)GlobalHeap::alloc (ARGV<TEMP<Wide>> ());
    EXPECT_EQ (probe.last_align (), 64u);
    EXPECT_TRUE (probe.all_given_back ());
}

TEST (BasicGlobalHeap, RuntimeHeapHonoursOverAlignedTypes) {
    // Runs on the real source without a probe. One block could be 64-byte aligned by luck, so the
    // check is repeated.
    for (int i = 0; i < 16; i++) {
        const auto one = GlobalHeap::alloc (ARGV<TEMP<Wide>> ());
        const auto many = GlobalHeap::alloc (ARGV<TEMP<Wide>> (), 3);
        EXPECT_TRUE (aligned (one.to (), 64));
        EXPECT_TRUE (aligned (&(*many.to ())[0], 64));
    }
}

TEST (BasicGlobalHeap, ArrayCountChecks) {
    EXPECT_EQ (failed_condition ([] () { (void)GlobalHeap::alloc (ARGV<TEMP<int64>> (), 0); }), "len > 0");
    EXPECT_EQ (failed_condition ([] () { (void)GlobalHeap::alloc (ARGV<TEMP<int64>> (), -1); }), "len > 0");
    // Byte counts that do not fit int64 fail without wrapping around.
    const int64 too_many = QOB::VAR64_MAX / 8 + 1;
    // With 8-byte elements, too_many is 2^60 and the byte count 2^63, one more than int64 can
    // hold. The length itself is positive, so it is the later size check that fails.
    EXPECT_EQ (failed_condition ([&] () { (void)GlobalHeap::alloc (ARGV<TEMP<int64>> (), too_many); }), "r1x > 0");
    EXPECT_EQ (failed_condition ([] () { (void)GlobalHeap::alloc (ARGV<TEMP<Wide>> (), QOB::VAR64_MAX); }), "r1x > 0");
}

TEST (BasicGlobalHeap, ExhaustionAndMisalignmentFailAndLeakNothing) {
    {
        HeapProbe probe;
        probe.fail_after (0);
        // With a limit of 0 the very first request gets null. The probe does not count refused
        // requests, hence zero allocs at the end.
        EXPECT_EQ (failed_condition ([] () { (void)GlobalHeap::alloc (ARGV<TEMP<Holder>> ()); }), "r1x != nullptr");
        EXPECT_EQ (failed_condition ([] () { (void)GlobalHeap::alloc (ARGV<TEMP<Holder>> (), 4); }), "r2x != nullptr");
        EXPECT_EQ (probe.allocs (), 0);
    }
    {
        HeapProbe probe;
        probe.misalign ();
        // The address is one byte off, so it can't suit Holder. The heap must return such a block
        // before it raises, which is why two allocs are matched by two frees.
        EXPECT_EQ (failed_condition ([] () { (void)GlobalHeap::alloc (ARGV<TEMP<Holder>> ()); }), "r2x != nullptr");
        EXPECT_EQ (failed_condition ([] () { (void)GlobalHeap::alloc (ARGV<TEMP<Holder>> (), 4); }), "r3x != nullptr");
        EXPECT_EQ (probe.allocs (), 2);
        EXPECT_EQ (probe.frees (), 2);
        EXPECT_TRUE (probe.all_given_back ());
    }
}

TEST (BasicGlobalHeap, ScopedPtrGivesBackOnlyWhatItStillOwns) {
    HeapProbe probe;
    { const auto owned = GlobalHeap::alloc (ARGV<TEMP<Holder>> ()); }
    EXPECT_EQ (probe.frees (), 1);

    TEMP<Holder>* kept = nullptr;
    {
        auto owned = GlobalHeap::alloc (ARGV<TEMP<Holder>> ());
        // After hand_over () the owner is empty and its destructor frees nothing, so the caller
        // must free the pointer itself.
        kept = owned.hand_over ();
        EXPECT_FALSE (owned.exist ());
        EXPECT_EQ (failed_condition ([&] () { (void)owned.to (); }), "mPointer != nullptr");
    }
    EXPECT_EQ (probe.frees (), 1);
    GlobalHeap::free (kept);
    EXPECT_TRUE (probe.all_given_back ());
}

namespace {

// The constructor throws before it counts, so sBuilt holds completed objects only. sLastDestroyed
// ends up as the index destroyed last, which reveals the order of destruction.
struct Tracked {
    static inline int sBuilt = 0;
    static inline int sDestroyed = 0;
    static inline int sFailAt = -1;
    static inline int sLastDestroyed = -1;

    int mIndex;
    explicit Tracked (const int& index) : mIndex (index) {
        if (index == sFailAt)
            throw std::runtime_error ("build");
        sBuilt++;
    }
    ~Tracked () {
        sDestroyed++;
        sLastDestroyed = mIndex;
    }
};

// The counters are static and carry over between cases, so call this before each one. Indexes
// start at 0, so a fail_at of -1 lets every construction succeed.
void reset_tracked (const int& fail_at) {
    Tracked::sBuilt = 0;
    Tracked::sDestroyed = 0;
    Tracked::sFailAt = fail_at;
    Tracked::sLastDestroyed = -1;
}

// Places one Tracked the way holders are built.
Tracked* place_one (const int& index) {
    auto block = GlobalHeap::alloc (ARGV<TEMP<Tracked>> ());
    // Declared after the block, so it is destroyed first: finished objects are torn down while
    // their storage still exists.
    ConstructionGuard<TEMP<Tracked>, GlobalHeap> guard (block);
    Tracked* const ret = ::new (static_cast<void*> (block.to ())) Tracked (index);
    // Counted only once the constructor has returned; counting earlier would make the guard
    // destroy an object that was never built.
    guard.count_one ();
    // From here on the caller owns both the object and its block, and has to release them in that
    // order.
    block.hand_over ();
    return ret;
}

// Places len Tracked in one block, then fails if asked to after all of them.
void place_array (const int& len, const bool& fail_after_all) {
    // The block is not handed over here, so an exception must undo the counted elements and then
    // free the storage.
    auto block = GlobalHeap::alloc (ARGV<TEMP<Tracked>> (), len);
    ConstructionGuard<TEMP<Tracked>[], GlobalHeap> guard (block);
    for (int i = 0; i < len; i++) {
        ::new (static_cast<void*> (&(*block.to ())[i])) Tracked (i);
        guard.count_one ();
    }
    if (fail_after_all)
        throw std::runtime_error ("after");
}

} // namespace

TEST (BasicGlobalHeap, PlacingUndoesOnlyWhatWasCompleted) {
    HeapProbe probe;
    reset_tracked (0);
    // Construction raises before count_one (), so no destructor runs, yet the block is given back.
    EXPECT_THROW (place_one (0), std::runtime_error);
    EXPECT_EQ (Tracked::sDestroyed, 0);
    EXPECT_EQ (probe.frees (), 1);

    // Handed over: the guard destroys nothing and the block stays.
    reset_tracked (-1);
    Tracked* const kept = place_one (7);
    EXPECT_EQ (Tracked::sDestroyed, 0);
    EXPECT_EQ (probe.frees (), 1);
    // Freeing returns only the storage, so the destructor has to be called by hand first.
    kept->~Tracked ();
    GlobalHeap::free (reinterpret_cast<TEMP<Tracked>*> (kept));

    // The third element raises: the second and then the first are destroyed.
    reset_tracked (2);
    EXPECT_THROW (place_array (3, false), std::runtime_error);
    EXPECT_EQ (Tracked::sBuilt, 2);
    EXPECT_EQ (Tracked::sDestroyed, 2);
    // Index 0 destroyed last shows that the elements go in reverse order of construction.
    EXPECT_EQ (Tracked::sLastDestroyed, 0);

    reset_tracked (-1);
    EXPECT_THROW (place_array (4, true), std::runtime_error);
    // All four were counted before the exception, so all four are undone.
    EXPECT_EQ (Tracked::sDestroyed, 4);
    EXPECT_TRUE (probe.all_given_back ());
}
