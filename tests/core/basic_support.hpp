#pragma once

// Helpers shared by the foundation tests: reading back which check failed, and
// a heap source that counts, poisons, exhausts or misaligns blocks.

#include "qob_basic.hpp"
#include "support/failure.hpp"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace basic_test {

using test_support::failed_condition;

// Replaces the global heap's source for the life of the object.
class HeapProbe {
public:
    HeapProbe () { mPrevious = &QOB::GlobalHeap::exchange_source (mSource); }
    ~HeapProbe () {
        QOB::GlobalHeap::exchange_source (*mPrevious);
        state () = State{};
    }

    HeapProbe (const HeapProbe&) = delete;
    HeapProbe& operator= (const HeapProbe&) = delete;

    // Requests after the first `count` ones fail (return null).
    void fail_after (const int count) { state ().mFailAfter = count; }
    // Every block is handed out one byte off its alignment.
    void misalign () { state ().mMisalign = true; }

    int allocs () const { return state ().mAllocs; }
    int frees () const { return state ().mFrees; }
    std::size_t last_align () const { return state ().mLastAlign; }
    bool all_given_back () const { return state ().mLive.empty (); }

private:
    struct State {
        int mAllocs = 0;
        int mFrees = 0;
        int mFailAfter = -1;
        bool mMisalign = false;
        std::size_t mLastAlign = 0;
        std::map<void*, void*> mLive; // handed-out address -> raw block
    };

    static State& state () {
        static State ret;
        return ret;
    }

    static void* alloc (std::size_t size, std::size_t align) noexcept {
        State& s = state ();
        s.mLastAlign = align;
        if (s.mFailAfter >= 0 && s.mAllocs >= s.mFailAfter)
            return nullptr;
        s.mAllocs++;
        const std::size_t unit = align < alignof (std::max_align_t) ? alignof (std::max_align_t) : align;
        void* const raw = std::aligned_alloc (unit, ((size + 1) / unit + 1) * unit);
        if (raw == nullptr)
            return nullptr;
        char* const given = static_cast<char*> (raw) + (s.mMisalign ? 1 : 0);
        // Poison, so a test sees whether the heap or the buffer zeroes the bytes.
        std::memset (given, 0xAB, size);
        s.mLive[given] = raw;
        return given;
    }

    static void free (void* block, std::size_t) noexcept {
        State& s = state ();
        const auto it = s.mLive.find (block);
        if (it == s.mLive.end ())
            std::abort ();
        std::free (it->second);
        s.mLive.erase (it);
        s.mFrees++;
    }

    static constexpr QOB::GlobalHeap::Source mSource{&alloc, &free};
    const QOB::GlobalHeap::Source* mPrevious = nullptr;
};

} // namespace basic_test
