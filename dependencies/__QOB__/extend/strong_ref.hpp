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
        ScopedGuard<const WeakRef::Private::MutexCounter> guard (that.mMutexCounter);
        attach (WeakRef::holder_of (that.mPointer.fetch ()));
    }

    // Does not exist when the value is dead.
    explicit StrongRef (const WeakRef& that) : StrongRef () {
        ScopedGuard<const WeakRef::Private::MutexCounter> guard (that.mMutexCounter);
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
        ScopedPtr<TEMP<WeakRef::THIS_PACK>, GlobalHeap> record_block =
            GlobalHeap::alloc (ARGV<TEMP<WeakRef::THIS_PACK>> ());
        ConstructionGuard<TEMP<WeakRef::THIS_PACK>, GlobalHeap> record_guard (record_block);
        void* const place = static_cast<void*> (record_block.to ());
        WeakRef::THIS_PACK* const record = ::new (place) WeakRef::THIS_PACK (place);
        record_guard.count_one ();
        AnyRef<T> owned_value = AnyRef<T>::make (std::forward<ARGS> (args)...);
        T& value = owned_value.to ();
        record->mHolder = std::move (owned_value);
        HOLDER* const typed_holder = QOB::Private::place_holder<HOLDER> ([] (const auto&) {}, record, value);
        record_block.hand_over ();
        StrongRef ret;
        typed_holder->weak_aquire ();
        typed_holder->strong_begin ();
        ret.mPointer.exchange (static_cast<WeakRef::Holder*> (typed_holder));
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
        ScopedGuard<const WeakRef::Private::MutexCounter> guard (mMutexCounter);
        WeakRef::Holder* const current = WeakRef::holder_of (mPointer.fetch ());
        if (current == nullptr)
            return StrongRef<U> ();
        T& value = *SafeReference<T> (current->reference ());
        WeakRef::THIS_PACK* const record = current->strong_pointer ();
        U& base_value = value;
        using HOLDER = WeakRef::Private::ImplHolder<U>;
        WeakRef::Holder* const rebound = QOB::Private::place_holder<HOLDER> ([] (const auto&) {}, record, base_value);
        return StrongRef<U> (rebound);
    }

    bool exist () const {
        WeakRef::Holder* const current = WeakRef::holder_of (mPointer.fetch ());
        return current != nullptr && current->reference ().mAddress != nullptr;
    }

    // Not counted in as a reader: used on a handle that no other thread
    // replaces at the same time, normally the thread's own share.
    T& to () & {
        WeakRef::Holder* const current = WeakRef::holder_of (mPointer.fetch ());
        dynamic_assert_as ("r1x != nullptr", current != nullptr);
        return *SafeReference<T> (current->reference ());
    }

    const T& to () const& {
        WeakRef::Holder* const current = WeakRef::holder_of (mPointer.fetch ());
        dynamic_assert_as ("r1x != nullptr", current != nullptr);
        return *SafeReference<T> (current->reference ());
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
        WeakRef::Holder* const taken = WeakRef::take_out (mPointer, mMutexCounter);
        if (taken != nullptr)
            release (taken);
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
    ScopedGuard<const Private::MutexCounter> guard (that.mMutexCounter);
    Holder* const current = holder_of (that.mPointer.fetch ());
    if (current == nullptr)
        return;
    current->weak_aquire ();
    mPointer.exchange (current);
}

} // namespace QOB
