/*
 * Counts owners in a holder on the global heap and destroys it when the last one leaves. make
 * builds the holder with a count of 0 and aquire raises it to 1; a copy raises it to 2, and the
 * two releases then give 1 and 0, the latter destroying value and holder. Moves hand the pointer
 * over without touching the count.
 */
#pragma once

// SharedRef<T>: an owner shared by its copies. The count lives in the holder
// beside the value and is a plain integer, so the copies of one SharedRef are
// used by one thread at a time.

#include "core/place_holder.hpp"
#include "core/reference.hpp"

#include <utility>

namespace QOB {

template <class T>
class SharedRef {
public:
    class Holder : public Interface {
    public:
        virtual Reference reference () = 0;
        virtual int64 increase () = 0;
        virtual int64 decrease () = 0;
        virtual void destroy () noexcept = 0;
    };

    struct Private {
        class PureHolder final : public Holder {
        public:
            template <class... ARGS>
            explicit PureHolder (ARGS&&... args) : mValue (std::forward<ARGS> (args)...), mCounter (0) {}

            Reference reference () override { return Reference (mValue); }

            int64 increase () override { return ++mCounter; }

            int64 decrease () override { return --mCounter; }

            void destroy () noexcept override {
                this->~PureHolder ();
                QOB::Private::free_holder (this);
            }

        private:
            T mValue;
            int64 mCounter;
        };
    };

    SharedRef () = default;

    SharedRef (const SharedRef& that) {
        if (that.mPointer != nullptr)
            aquire (that.mPointer);
    }

    SharedRef (SharedRef&& that) noexcept : mPointer (that.mPointer) { that.mPointer = nullptr; }

    SharedRef& operator= (const SharedRef& that) {
        // The temporary takes its count before the old holder is released. If both sides share a
        // holder with count 2, it goes to 3 and back to 2, so the value is never destroyed midway.
        if (this != &that)
            *this = SharedRef (that);
        return *this;
    }

    SharedRef& operator= (SharedRef&& that) noexcept {
        // A self-move would otherwise release the holder and end up empty.
        if (this != &that) {
            release ();
            mPointer = that.mPointer;
            that.mPointer = nullptr;
        }
        return *this;
    }

    ~SharedRef () noexcept { release (); }

    template <class... ARGS>
    static SharedRef make (ARGS&&... args) {
        SharedRef ret;
        ret.aquire (QOB::Private::place_holder<typename Private::PureHolder> ([] (const auto&) {},
                                                                              std::forward<ARGS> (args)...));
        return ret;
    }

    bool exist () const { return mPointer != nullptr; }

    // Every copy may write the shared value.
    T& to () const& {
        dynamic_assert (exist ());
        return *SafeReference<T> (mPointer->reference ());
    }

private:
    // Overwrites mPointer without releasing it, so it may be called only on an empty reference, as
    // make and the copy constructor do.
    void aquire (Holder* const& holder) {
        const int64 count = holder->increase ();
        dynamic_assert_as ("r1x >= 1", count >= 1);
        mPointer = holder;
    }

    void release () noexcept {
        if (mPointer == nullptr)
            return;
        if (mPointer->decrease () < 1)
            mPointer->destroy ();
        mPointer = nullptr;
    }

    Holder* mPointer = nullptr;
};

} // namespace QOB
