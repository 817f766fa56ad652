#pragma once

// Values that threads share without a lock: a 64-bit counter and a pointer.
// Every change is one sequentially consistent atomic instruction.

#include "qob_core.hpp"

#include <atomic>

namespace QOB {

class AtomicVar {
public:
    // Checks that nothing else wrote the cell between clearing and setting it.
    explicit AtomicVar (const int64& init) {
        mValue.exchange (0);
        int64 held = 0;
        if (mValue.compare_exchange_strong (held, init))
            held = init;
        dynamic_assert_as ("r2x == r1x", held == init);
    }

    AtomicVar (const AtomicVar&) = delete;
    AtomicVar& operator= (const AtomicVar&) = delete;

    int64 fetch () const { return mValue.load (); }

    void store (const int64& value) { mValue.exchange (value); }

    // The previous value.
    int64 exchange (const int64& value) { return mValue.exchange (value); }

    // The value after the change.
    int64 increase () { return mValue.fetch_add (1) + 1; }

    int64 decrease () { return mValue.fetch_sub (1) - 1; }

    // Replaces expect by value when the cell holds expect; otherwise expect
    // becomes what the cell holds.
    bool compare_exchange (int64& expect, const int64& value) { return mValue.compare_exchange_strong (expect, value); }

private:
    std::atomic<int64> mValue;
};

class AtomicPtr {
public:
    explicit AtomicPtr (void* const& init) {
        mPointer.exchange (nullptr);
        void* held = nullptr;
        if (mPointer.compare_exchange_strong (held, init))
            held = init;
        dynamic_assert_as ("r3x == r2x", held == init);
    }

    AtomicPtr (const AtomicPtr&) = delete;
    AtomicPtr& operator= (const AtomicPtr&) = delete;

    void* fetch () const { return mPointer.load (); }

    // The previous pointer; the only way the pointer changes.
    void* exchange (void* const& pointer) { return mPointer.exchange (pointer); }

private:
    std::atomic<void*> mPointer;
};

} // namespace QOB
