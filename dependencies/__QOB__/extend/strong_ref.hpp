#pragma once

// StrongRef<T>: a handle that keeps a shared value alive and gives typed
// access to it. A handle may be copied by any number of threads while one
// thread replaces or destroys it: copiers count themselves in on the handle's
// reader counter, and the writer takes the holder out first and waits for the
// readers to leave before it gives up its counts.

#include "extend/weak_ref.hpp"

#include <new>
#include <utility>

namespace QOB {

template <class T>
class StrongRef {
public:
    StrongRef () : mPointer (nullptr) {}

    // Counts one weak and one strong reference on holder; none is counted
    // when the value is already dead, and the handle then holds no value.
    explicit StrongRef (WeakRef::Holder* const& holder) : StrongRef () { attach (holder); }

    StrongRef (const StrongRef& that) : StrongRef () {
        ScopedGuard<const WeakRef::Private::MutexCounter> r1x (that.mMutexCounter);
        attach (WeakRef::holder_of (that.mPointer.fetch ()));
    }

    // Does not exist when the value is dead.
    explicit StrongRef (const WeakRef& that) : StrongRef () {
        ScopedGuard<const WeakRef::Private::MutexCounter> r1x (that.mMutexCounter);
        attach (WeakRef::holder_of (that.mPointer.fetch ()));
    }

    StrongRef (StrongRef&& that) noexcept : StrongRef () {
        mPointer.exchange (WeakRef::take_out (that.mPointer, that.mMutexCounter));
    }

    // The reader counter stays: other threads may be counted in right now.
    StrongRef& operator= (StrongRef&& that) noexcept {
        if (this != &that) {
            retire ();
            mPointer.exchange (WeakRef::take_out (that.mPointer, that.mMutexCounter));
        }
        return *this;
    }

    ~StrongRef () noexcept { retire (); }

    // Record, value holder and typed holder; whatever fails gives back what
    // was allocated and no handle is made.
    template <class... ARGS>
    static StrongRef make (ARGS&&... args) {
        using HOLDER = WeakRef::Private::ImplHolder<T>;
        ScopedPtr<TEMP<WeakRef::THIS_PACK>, GlobalHeap> r1x = GlobalHeap::alloc (ARGV<TEMP<WeakRef::THIS_PACK>> ());
        ConstructionGuard<TEMP<WeakRef::THIS_PACK>, GlobalHeap> r2x (r1x);
        void* const r3x = static_cast<void*> (r1x.to ());
        WeakRef::THIS_PACK* const r4x = ::new (r3x) WeakRef::THIS_PACK (r3x);
        r2x.count_one ();
        AnyRef<T> r5x = AnyRef<T>::make (std::forward<ARGS> (args)...);
        T& r6x = r5x.to ();
        r4x->mHolder = std::move (r5x);
        HOLDER* const r7x = QOB::Private::place_holder<HOLDER> ([] (const auto&) {}, r4x, r6x);
        r1x.hand_over ();
        StrongRef ret;
        r7x->weak_aquire ();
        r7x->strong_begin ();
        ret.mPointer.exchange (static_cast<WeakRef::Holder*> (r7x));
        return ret;
    }

    // The holder behind the handle, or null; the handle keeps its counts.
    // For registries that store the holder itself.
    WeakRef::Holder* holder () const { return WeakRef::holder_of (mPointer.fetch ()); }

    StrongRef share () const { return StrongRef (*this); }

    // A handle of the base U over the same value and record, with a holder of
    // its own; the source's counts stay as they are.
    template <class U>
    StrongRef<U> rebind () const {
        ScopedGuard<const WeakRef::Private::MutexCounter> r1x (mMutexCounter);
        WeakRef::Holder* const r2x = WeakRef::holder_of (mPointer.fetch ());
        if (r2x == nullptr)
            return StrongRef<U> ();
        T& r3x = *SafeReference<T> (r2x->reference ());
        WeakRef::THIS_PACK* const r4x = r2x->strong_pointer ();
        U& r5x = r3x;
        using HOLDER = WeakRef::Private::ImplHolder<U>;
        WeakRef::Holder* const r6x = QOB::Private::place_holder<HOLDER> ([] (const auto&) {}, r4x, r5x);
        return StrongRef<U> (r6x);
    }

    bool exist () const {
        WeakRef::Holder* const r1x = WeakRef::holder_of (mPointer.fetch ());
        return r1x != nullptr && r1x->reference ().mAddress != nullptr;
    }

    // Not counted in as a reader: used on a handle that no other thread
    // replaces at the same time, normally the thread's own share.
    T& to () & {
        WeakRef::Holder* const r1x = WeakRef::holder_of (mPointer.fetch ());
        dynamic_assert_as ("r1x != nullptr", r1x != nullptr);
        return *SafeReference<T> (r1x->reference ());
    }

    const T& to () const& {
        WeakRef::Holder* const r1x = WeakRef::holder_of (mPointer.fetch ());
        dynamic_assert_as ("r1x != nullptr", r1x != nullptr);
        return *SafeReference<T> (r1x->reference ());
    }

private:
    friend class WeakRef;

    void attach (WeakRef::Holder* const& holder) {
        if (holder == nullptr)
            return;
        holder->weak_aquire ();
        holder->strong_aquire ();
        mPointer.exchange (holder);
    }

    void retire () noexcept {
        WeakRef::Holder* const r1x = WeakRef::take_out (mPointer, mMutexCounter);
        if (r1x != nullptr)
            release (r1x);
    }

    static void release (WeakRef::Holder* const& pointer) {
        dynamic_assert (pointer != nullptr);
        pointer->strong_release ();
        pointer->weak_release ();
    }

    WeakRef::Private::MutexCounter mMutexCounter;
    AtomicPtr mPointer;
};

template <class T>
WeakRef::WeakRef (const StrongRef<T>& that) : WeakRef () {
    ScopedGuard<const Private::MutexCounter> r1x (that.mMutexCounter);
    Holder* const r2x = holder_of (that.mPointer.fetch ());
    if (r2x == nullptr)
        return;
    r2x->weak_aquire ();
    mPointer.exchange (r2x);
}

} // namespace QOB
