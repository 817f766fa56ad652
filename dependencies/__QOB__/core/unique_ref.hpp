#pragma once

// UniqueRef<T>: one value owned together with the function that releases it,
// for resources whose release is not a destructor. The release runs exactly
// once, when the reference ends; a release that fails ends the process rather
// than leave the resource half released.

#include "core/function.hpp"
#include "core/place_holder.hpp"
#include "core/reference.hpp"

#include <new>
#include <utility>

namespace QOB {

template <class T>
class UniqueRef {
public:
    class Holder : public Interface {
    public:
        virtual Reference reference () = 0;
        virtual void release () = 0;
        virtual void destroy () noexcept = 0;
    };

    struct Private {
        template <class F>
        class ImplHolder final : public Holder {
        public:
            // The value starts value-initialised; the initializer fills it.
            explicit ImplHolder (F&& release) : mValue (), mRelease (std::move (release)) {}

            // Members go in reverse order: the release function, then the value.
            ~ImplHolder () noexcept override = default;

            Reference reference () override { return Reference (mValue); }

            void release () override { mRelease.invoke (mValue); }

            void destroy () noexcept override {
                this->~ImplHolder ();
                QOB::Private::free_holder (this);
            }

        private:
            T mValue;
            F mRelease;
        };
    };

    UniqueRef () = default;

    // The resource is acquired by initializer on the stored value. Until it
    // returns the reference owns nothing: a failure on the way releases
    // nothing and leaves no holder behind.
    template <class A, class B>
    UniqueRef (A&& initializer, B&& release) {
        using HOLDER = typename Private::template ImplHolder<Function<void (T&)>>;
        ScopedPtr<TEMP<HOLDER>, GlobalHeap> block = GlobalHeap::alloc (ARGV<TEMP<HOLDER>> ());
        Function<void (T&)> releaser (std::forward<B> (release));
        ConstructionGuard<TEMP<HOLDER>, GlobalHeap> guard (block);
        HOLDER* const holder = ::new (static_cast<void*> (block.to ())) HOLDER (std::move (releaser));
        guard.count_one ();
        T& value = *SafeReference<T> (holder->reference ());
        initializer (value);
        block.hand_over ();
        mPointer = holder;
    }

    UniqueRef (UniqueRef&& that) noexcept : mPointer (that.mPointer) { that.mPointer = nullptr; }

    UniqueRef& operator= (UniqueRef&& that) noexcept {
        if (this != &that) {
            end_value ();
            mPointer = that.mPointer;
            that.mPointer = nullptr;
        }
        return *this;
    }

    UniqueRef (const UniqueRef&) = delete;
    UniqueRef& operator= (const UniqueRef&) = delete;

    ~UniqueRef () noexcept { end_value (); }

    bool exist () const { return mPointer != nullptr; }

    const T& to () const& {
        dynamic_assert (exist ());
        return *SafeReference<const T> (mPointer->reference ());
    }

private:
    // Lets no exception out: a failing release ends the process.
    void end_value () noexcept {
        if (mPointer == nullptr)
            return;
        QOB::Private::terminate_on_failure (
            [&] () { _CALL_TRY_ ([&] () { mPointer->release (); }, [] () { dynamic_assert (false); }); });
        mPointer->destroy ();
        mPointer = nullptr;
    }

    Holder* mPointer = nullptr;
};

} // namespace QOB
