#pragma once

// Helpers for the tests of the pool, the lists and the arrays: reading back
// which check failed, an item that counts its live copies and can be told to
// fail while it is being built, and a model of the pool's free slots.

#include "qob_basic.hpp"
#include "support/failure.hpp"

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <string>

namespace array_test {

using test_support::failed_condition;

// A value that counts how many of its kind are alive; building one fails
// while `fail_countdown` reaches zero. Its text is long enough to live on
// the heap, so a lost or doubled destruction shows under the sanitizers.
struct Tracked {
    static inline int alive = 0;
    static inline int fail_countdown = -1;

    std::string mText;

    explicit Tracked (const int value = 0) : mText (std::to_string (value) + std::string (40, '.')) { count (); }

    Tracked (const Tracked& that) : mText (that.mText) { count (); }

    Tracked (Tracked&& that) noexcept : mText (std::move (that.mText)) { alive++; }

    Tracked& operator= (const Tracked&) = default;
    Tracked& operator= (Tracked&&) = default;

    ~Tracked () { alive--; }

    int value () const { return std::stoi (mText); }

private:
    void count () {
        if (fail_countdown >= 0 && fail_countdown-- == 0)
            throw std::runtime_error ("refused");
        alive++;
    }
};

// Resets the counters of Tracked around one test.
struct TrackedScope {
    TrackedScope () {
        Tracked::alive = 0;
        Tracked::fail_countdown = -1;
    }
    ~TrackedScope () { Tracked::fail_countdown = -1; }
};

// Which slot the pool hands out next: freed slots last-in first-out, new
// slots lowest first after growth.
struct SlotModel {
    std::deque<QOB::int64> mFree;
    QOB::int64 mSize = 0;

    QOB::int64 take () {
        if (mFree.empty ()) {
            const QOB::int64 grown = std::max (mSize * 2, mSize + 256);
            for (QOB::int64 i = mSize; i < grown; i++)
                mFree.push_back (i);
            mSize = grown;
        }
        const QOB::int64 ret = mFree.front ();
        mFree.pop_front ();
        return ret;
    }

    void give_back (const QOB::int64& slot) { mFree.push_front (slot); }

    void clear () {
        mFree.clear ();
        for (QOB::int64 i = 0; i < mSize; i++)
            mFree.push_back (i);
    }
};

// Makes the global heap refuse one request: the one after `skip` more have
// been granted. The usual heap is back when the object goes.
class RefusingHeap {
public:
    explicit RefusingHeap (const int skip) {
        countdown = skip;
        mPrevious = &QOB::GlobalHeap::exchange_source (mSource);
    }
    ~RefusingHeap () { QOB::GlobalHeap::exchange_source (*mPrevious); }

    RefusingHeap (const RefusingHeap&) = delete;
    RefusingHeap& operator= (const RefusingHeap&) = delete;

private:
    static inline int countdown = -1;

    static void* alloc (std::size_t size, std::size_t align) noexcept {
        if (countdown >= 0 && countdown-- == 0)
            return nullptr;
        return QOB::GlobalHeap::default_source ().mAlloc (size, align);
    }

    static void free (void* block, std::size_t align) noexcept {
        QOB::GlobalHeap::default_source ().mFree (block, align);
    }

    static constexpr QOB::GlobalHeap::Source mSource{&alloc, &free};
    const QOB::GlobalHeap::Source* mPrevious = nullptr;
};

} // namespace array_test
