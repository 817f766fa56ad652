// Zero-filled buffers of trivial elements come from the heap's zeroed
// allocation, so a huge writer buffer costs nothing until it is written; a
// source without that allocation still yields zeros.

#include "qob_basic.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Both counters are shared by the tests in this program, so each test resets the one it checks
// before installing its source.
int gZeroedCalls = 0;
int gPlainCalls = 0;

// The 0xAB fill makes a missing clear visible, since fresh memory from malloc may happen to be
// zero.
void* poisoned_alloc (std::size_t size, std::size_t) noexcept {
    gPlainCalls++;
    void* const ret = std::malloc (size);
    if (ret != nullptr)
        std::memset (ret, 0xAB, size);
    return ret;
}

// The alignment argument is ignored, which is enough for the byte elements used here.
void* counted_calloc (std::size_t size, std::size_t) noexcept {
    gZeroedCalls++;
    return std::calloc (1, size);
}

void plain_free (void* block, std::size_t) noexcept {
    std::free (block);
}

// Keeps a pointer to the previous source and puts it back on destruction, so both that source and
// the one passed in must outlive the swap.
class SourceSwap {
public:
    explicit SourceSwap (const QOB::GlobalHeap::Source& source)
        : mPrevious (&QOB::GlobalHeap::exchange_source (source)) {}
    ~SourceSwap () { QOB::GlobalHeap::exchange_source (*mPrevious); }

private:
    const QOB::GlobalHeap::Source* mPrevious;
};

bool all_zero (const QOB::Buffer<QOB::uint8>& buffer) {
    for (QOB::int64 i = 0; i < buffer.size (); i++)
        if (buffer.get (i) != 0)
            return false;
    return true;
}

} // namespace

TEST (ZeroedHeap, TrivialBufferUsesTheZeroedAllocation) {
    static constexpr QOB::GlobalHeap::Source source{&poisoned_alloc, &plain_free, &counted_calloc};
    gZeroedCalls = 0;
    // Declared before the buffer and so destroyed after it: the buffer is freed through the source
    // that allocated it.
    SourceSwap swap (source);
    const QOB::Buffer<QOB::uint8> buffer (1 << 20);
    EXPECT_EQ (gZeroedCalls, 1);
    EXPECT_TRUE (all_zero (buffer));
}

TEST (ZeroedHeap, SourceWithoutZeroedAllocationIsCleared) {
    // Only two functions are given, so the heap has to take the poisoned block and clear it
    // itself.
    static constexpr QOB::GlobalHeap::Source source{&poisoned_alloc, &plain_free};
    gPlainCalls = 0;
    SourceSwap swap (source);
    const QOB::Buffer<QOB::uint8> buffer (4096);
    EXPECT_GE (gPlainCalls, 1);
    EXPECT_TRUE (all_zero (buffer));
}
