#pragma once

// AnyRef<T>: the sole owner of one value whose type can be erased. Every
// AnyRef<T> is an AnyRef<void> over the same holder; the value is handed back
// only to a type of its size and alignment.

#include "core/place_holder.hpp"
#include "core/reference.hpp"

#include <type_traits>
#include <utility>

namespace QOB {

template <class T = void>
class AnyRef;

template <>
class AnyRef<void> {
public:
    class Holder : public Interface {
    public:
        virtual int64 type_mid () const = 0;
        virtual TYPEABI type_abi () const = 0;
        virtual Reference reference () = 0;
        // Empty when the value cannot be copied.
        virtual AnyRef<void> clone () const = 0;
        virtual void destroy () noexcept = 0;
    };

    AnyRef () = default;

    AnyRef (AnyRef&&) noexcept = default;
    AnyRef& operator= (AnyRef&&) noexcept = default;

    AnyRef (const AnyRef&) = delete;
    AnyRef& operator= (const AnyRef&) = delete;

    ~AnyRef () noexcept = default;

    bool exist () const { return mPointer.exist (); }

    // The identity of the held type, read without touching the value.
    int64 type_mid () const {
        dynamic_assert (exist ());
        return mPointer->type_mid ();
    }

    // An independent copy of the value, or an empty AnyRef when it has none
    // or cannot be copied.
    AnyRef clone () const {
        if (!exist ())
            return AnyRef ();
        return mPointer->clone ();
    }

    // Reads the value back as T: accepted only when its layout is that of T.
    template <class T>
    T& to () & {
        dynamic_assert (exist ());
        return *SafeReference<T> (mPointer->reference ());
    }

    template <class T>
    const T& to () const& {
        dynamic_assert (exist ());
        return *SafeReference<const T> (mPointer->reference ());
    }

protected:
    explicit AnyRef (Holder* const& holder) : mPointer (holder) {}

private:
    QOB::Private::OwnedHolder<Holder> mPointer;
};

template <class T>
class AnyRef : public AnyRef<void> {
public:
    struct Private {
        class PureHolder final : public AnyRef<void>::Holder {
        public:
            template <class... ARGS>
            explicit PureHolder (ARGS&&... args) : mValue (std::forward<ARGS> (args)...) {}

            int64 type_mid () const override { return Class<T> ().type_mid (); }

            TYPEABI type_abi () const override { return Class<T> ().type_abi (); }

            Reference reference () override { return Reference (mValue); }

            AnyRef<void> clone () const override {
                if constexpr (std::is_copy_constructible_v<T>)
                    return AnyRef<T>::make (mValue);
                else
                    return AnyRef<void> ();
            }

            void destroy () noexcept override {
                this->~PureHolder ();
                QOB::Private::free_holder (this);
            }

        private:
            T mValue;
        };
    };

    AnyRef () = default;

    // Back from the erased form: the same holder, checked only by to.
    explicit AnyRef (AnyRef<void>&& that) noexcept : AnyRef<void> (std::move (that)) {}

    template <class... ARGS>
    static AnyRef make (ARGS&&... args) {
        return AnyRef (QOB::Private::place_holder<typename Private::PureHolder> ([] (const auto&) {},
                                                                                 std::forward<ARGS> (args)...));
    }

    AnyRef clone () const { return AnyRef (AnyRef<void>::clone ()); }

    T& to () & { return AnyRef<void>::to<T> (); }

    const T& to () const& { return AnyRef<void>::to<T> (); }

private:
    explicit AnyRef (AnyRef<void>::Holder* const& holder) : AnyRef<void> (holder) {}
};

} // namespace QOB
