#pragma once

// AutoRef<T>: the sole owner of one value of a known type, kept in a holder
// on the global heap; moved, never copied.

#include "core/place_holder.hpp"
#include "core/reference.hpp"

#include <type_traits>
#include <utility>

namespace QOB {

template <class T>
class AutoRef;

// The flag only picks the holder class: one for copyable values, one for the
// others.
template <class UNIT, int64 K>
class AutoRef<SPECIALIZATION<UNIT, ARGC<K>>> {
public:
    class Holder : public Interface {
    public:
        virtual Reference reference () = 0;
        virtual void destroy () noexcept = 0;
    };

    struct Private {
        class PureHolder final : public Holder {
        public:
            template <class... ARGS>
            explicit PureHolder (ARGS&&... args) : mValue (std::forward<ARGS> (args)...) {}

            Reference reference () override { return Reference (mValue); }

            void destroy () noexcept override {
                this->~PureHolder ();
                QOB::Private::free_holder (this);
            }

        private:
            UNIT mValue;
        };
    };

    AutoRef (const AutoRef&) = delete;
    AutoRef& operator= (const AutoRef&) = delete;

    bool exist () const { return mPointer.exist (); }

    UNIT& to () & {
        dynamic_assert (exist ());
        return *SafeReference<UNIT> (mPointer->reference ());
    }

    const UNIT& to () const& {
        dynamic_assert (exist ());
        return *SafeReference<const UNIT> (mPointer->reference ());
    }

    // The value's members, as "r1x.mItemQueue->size ()" reads them.
    UNIT* operator->() & { return &to (); }

    const UNIT* operator->() const& { return &to (); }

protected:
    AutoRef () = default;

    explicit AutoRef (Holder* const& holder) : mPointer (holder) {}

    AutoRef (AutoRef&&) noexcept = default;
    AutoRef& operator= (AutoRef&&) noexcept = default;

    ~AutoRef () noexcept = default;

    template <class... ARGS>
    static Holder* create (ARGS&&... args) {
        return QOB::Private::place_holder<typename Private::PureHolder> ([] (const auto&) {},
                                                                         std::forward<ARGS> (args)...);
    }

private:
    QOB::Private::OwnedHolder<Holder> mPointer;
};

template <class T>
class AutoRef : public AutoRef<SPECIALIZATION<T, ARGC<(std::is_copy_constructible_v<T> ? 1 : 0)>>> {
    using BASE = AutoRef<SPECIALIZATION<T, ARGC<(std::is_copy_constructible_v<T> ? 1 : 0)>>>;

public:
    AutoRef () = default;
    AutoRef (AutoRef&&) noexcept = default;
    AutoRef& operator= (AutoRef&&) noexcept = default;
    ~AutoRef () noexcept = default;

    // T is built from args in the new holder; if its constructor raises, the
    // holder's block goes back and no reference is made.
    template <class... ARGS>
    static AutoRef make (ARGS&&... args) {
        return AutoRef (BASE::create (std::forward<ARGS> (args)...));
    }

private:
    explicit AutoRef (typename BASE::Holder* const& holder) : BASE (holder) {}
};

} // namespace QOB
