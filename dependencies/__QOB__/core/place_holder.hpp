#pragma once

// Builds a holder object in a new block of the global heap: the one way every
// owning reference of this area makes its holder; and the sole owner of one.

#include "qob_basic.hpp"

#include <new>
#include <utility>

namespace QOB::Private {

// check (holder) runs on the finished holder before the block is handed
// over; whatever raises destroys what was built and gives the block back, so
// the caller is left with nothing.
template <class HOLDER, class CHECK, class... ARGS>
HOLDER* place_holder (CHECK&& check, ARGS&&... args) {
    ScopedPtr<TEMP<HOLDER>, GlobalHeap> block = GlobalHeap::alloc (ARGV<TEMP<HOLDER>> ());
    ConstructionGuard<TEMP<HOLDER>, GlobalHeap> guard (block);
    HOLDER* const ret = ::new (static_cast<void*> (block.to ())) HOLDER (std::forward<ARGS> (args)...);
    guard.count_one ();
    check (*ret);
    block.hand_over ();
    return ret;
}

// Gives a holder's block back after its destructor has run.
template <class HOLDER>
void free_holder (HOLDER* const& holder) noexcept {
    GlobalHeap::free (reinterpret_cast<TEMP<HOLDER>*> (holder));
}

// The sole owner of one holder: moved, never copied; the holder is destroyed
// with its owner.
template <class HOLDER>
class OwnedHolder {
public:
    OwnedHolder () = default;

    explicit OwnedHolder (HOLDER* const& holder) : mPointer (holder) {}

    OwnedHolder (OwnedHolder&& that) noexcept : mPointer (that.mPointer) { that.mPointer = nullptr; }

    OwnedHolder& operator= (OwnedHolder&& that) noexcept {
        if (this != &that) {
            release ();
            mPointer = that.mPointer;
            that.mPointer = nullptr;
        }
        return *this;
    }

    OwnedHolder (const OwnedHolder&) = delete;
    OwnedHolder& operator= (const OwnedHolder&) = delete;

    ~OwnedHolder () noexcept { release (); }

    bool exist () const { return mPointer != nullptr; }

    HOLDER* operator->() const { return mPointer; }

private:
    void release () noexcept {
        if (mPointer == nullptr)
            return;
        mPointer->destroy ();
        mPointer = nullptr;
    }

    HOLDER* mPointer = nullptr;
};

} // namespace QOB::Private
