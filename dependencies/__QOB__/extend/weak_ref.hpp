#pragma once

// WeakRef: the untyped handle that keeps the bookkeeping of a shared value
// alive without keeping the value, and the counted holders and record that
// every weak and strong handle of one value share.
//
// Ownership runs handle -> typed holder -> record -> value. The record owns
// the value and counts strong references (-1 once the value is dead) and the
// holders that hold weak counts; each static type through which the value is
// seen has its own holder, which counts the handles on it.

#include "extend/atomic.hpp"

#include <atomic>
#include <cstdint>

namespace QOB {

// The target of a pointer, in the form the condition texts read.
struct DEREF_READER {
    template <class T>
    T& operator[] (T* const& pointer) const {
        return *pointer;
    }
};

inline constexpr DEREF_READER DEREF{};

template <class T>
class StrongRef;

class WeakRef {
public:
    struct THIS_PACK;

    class Holder : public Interface {
    public:
        virtual THIS_PACK* strong_pointer () const = 0;
        // Empty once the value is gone.
        virtual Reference reference () const = 0;
        virtual void weak_aquire () = 0;
        virtual void weak_release () = 0;
        virtual void strong_aquire () = 0;
        virtual void strong_release () = 0;
        // Called on every pass of a busy wait on this holder.
        virtual void spin () const = 0;
        virtual void free_record () = 0;
        virtual void destroy () noexcept = 0;
    };

    struct THIS_PACK {
        explicit THIS_PACK (void* const& origin) : mOrigin (origin), mStrongCounter (0), mRecordCounter (0) {}

        // The record's own block.
        void* mOrigin;
        AnyRef<void> mHolder;
        AtomicVar mStrongCounter;
        // Holders that hold at least one weak count on this record.
        AtomicVar mRecordCounter;
    };

    struct Private {
        // The threads that are copying from one handle right now. A writer
        // that replaces or destroys the handle takes the holder out first and
        // then waits for this to read 0 before it gives up its counts.
        class MutexCounter {
        public:
            MutexCounter () { mCounter.exchange (0); }

            MutexCounter (const MutexCounter&) = delete;
            MutexCounter& operator= (const MutexCounter&) = delete;

            void lock () const {
                const int64 readers = mCounter.fetch_add (1) + 1;
                dynamic_assert_as ("r1x >= 1", readers >= 1);
            }

            void unlock () const {
                const int64 readers = mCounter.fetch_sub (1) - 1;
                dynamic_assert_as ("r1x >= 0", readers >= 0);
            }

            int64 fetch () const { return mCounter.load (); }

        private:
            mutable std::atomic<int64> mCounter;
        };

        template <class T>
        class ImplHolder;
    };

    WeakRef () : mPointer (nullptr) {}

    explicit WeakRef (Holder* const& holder) : WeakRef () {
        if (holder == nullptr)
            return;
        holder->weak_aquire ();
        mPointer.exchange (holder);
    }

    template <class T>
    explicit WeakRef (const StrongRef<T>& that);

    WeakRef (WeakRef&& that) noexcept : WeakRef () { mPointer.exchange (take_out (that.mPointer, that.mMutexCounter)); }

    // The reader counter stays: other threads may be counted in right now.
    WeakRef& operator= (WeakRef&& that) noexcept {
        if (this != &that) {
            retire ();
            mPointer.exchange (take_out (that.mPointer, that.mMutexCounter));
        }
        return *this;
    }

    WeakRef (const WeakRef&) = delete;
    WeakRef& operator= (const WeakRef&) = delete;

    ~WeakRef () noexcept { retire (); }

    bool exist () const {
        Holder* const current = holder_of (mPointer.fetch ());
        return current != nullptr && current->reference ().mAddress != nullptr;
    }

private:
    template <class>
    friend class StrongRef;

    // Holders are aligned to 8; anything else is no holder.
    static Holder* holder_of (void* const& pointer) {
        if (reinterpret_cast<std::uintptr_t> (pointer) % 8 != 0)
            return nullptr;
        return static_cast<Holder*> (pointer);
    }

    // Empties the handle; once no reader of it is left, its counts on the
    // holder returned are the caller's.
    static Holder* take_out (AtomicPtr& pointer, const Private::MutexCounter& readers) noexcept {
        Holder* const ret = holder_of (pointer.exchange (nullptr));
        if (ret == nullptr)
            return nullptr;
        while (readers.fetch () != 0)
            ret->spin ();
        return ret;
    }

    void retire () noexcept {
        Holder* const taken = take_out (mPointer, mMutexCounter);
        if (taken != nullptr)
            taken->weak_release ();
    }

    Private::MutexCounter mMutexCounter;
    AtomicPtr mPointer;
};

// The value seen as T. It does not own the value; the record does.
template <class T>
class WeakRef::Private::ImplHolder final : public WeakRef::Holder {
public:
    ImplHolder (THIS_PACK* const& record, T& value) : mStrongPointer (record), mReference (value), mWeakCounter (0) {}

    THIS_PACK* strong_pointer () const override { return mStrongPointer; }

    // Only a value that still has a strong owner is handed out: at 0 its
    // last owner is destroying it.
    Reference reference () const override {
        if (mStrongPointer == nullptr || DEREF[mStrongPointer].mStrongCounter.fetch () < 1)
            return Reference ();
        return mReference;
    }

    void weak_aquire () override {
        const int64 weak_count = mWeakCounter.increase ();
        dynamic_assert_as ("r1x >= 1", weak_count >= 1);
        if (weak_count != 1)
            return;
        const int64 holder_count = DEREF[mStrongPointer].mRecordCounter.increase ();
        dynamic_assert_as ("r2x >= 1", holder_count >= 1);
    }

    void weak_release () override {
        if (mWeakCounter.decrease () > 0)
            return;
        if (DEREF[mStrongPointer].mRecordCounter.decrease () < 1)
            free_record ();
        destroy ();
    }

    // Counts in only while the value has a strong owner, so a value whose
    // count has reached 0 is never brought back.
    void strong_aquire () override {
        dynamic_assert (mWeakCounter.fetch () > 0);
        AtomicVar& strong_counter = DEREF[mStrongPointer].mStrongCounter;
        int64 strong_count = step_live_count (strong_counter, 1);
        if (strong_count < 1)
            return;
        strong_count++;
        dynamic_assert_as ("r2x >= 1", strong_count >= 1);
    }

    // The first strong count of a value that make has just built; nobody
    // else can reach the record yet.
    void strong_begin () {
        dynamic_assert (mWeakCounter.fetch () > 0);
        const int64 strong_count = DEREF[mStrongPointer].mStrongCounter.increase ();
        dynamic_assert_as ("r2x >= 1", strong_count >= 1);
        if (strong_count == 1)
            dynamic_assert (DEREF[mStrongPointer].mHolder.exist ());
    }

    // A handle that counted nothing (the value was dead or dying when it was
    // made) finds the count below 1 and gives nothing back.
    void strong_release () override {
        dynamic_assert (mWeakCounter.fetch () > 0);
        AtomicVar& strong_counter = DEREF[mStrongPointer].mStrongCounter;
        const int64 strong_count = step_live_count (strong_counter, -1);
        if (strong_count < 1)
            return;
        if (strong_count - 1 > 0)
            return;
        DEREF[mStrongPointer].mHolder = AnyRef<void> ();
        const int64 final_count = strong_counter.exchange (-1);
        if (final_count > 0)
            dynamic_assert (!DEREF[mStrongPointer].mHolder.exist ());
    }

    void spin () const override {}

    void free_record () override {
        THIS_PACK* const record = mStrongPointer;
        void* const block = record->mOrigin;
        record->~THIS_PACK ();
        GlobalHeap::free (static_cast<TEMP<THIS_PACK>*> (block));
        mStrongPointer = nullptr;
    }

    void destroy () noexcept override {
        this->~ImplHolder ();
        QOB::Private::free_holder (this);
    }

private:
    // Moves counter by step while it is above 0, in one compare-and-exchange
    // loop; returns the count it moved from, or a count below 1 when it was
    // left as it was.
    static int64 step_live_count (AtomicVar& counter, const int64& step) {
        int64 ret = counter.fetch ();
        while (true) {
            if (ret < 1)
                return ret;
            if (counter.compare_exchange (ret, ret + step))
                return ret;
        }
    }

    THIS_PACK* mStrongPointer;
    Reference mReference;
    AtomicVar mWeakCounter;
};

} // namespace QOB
