/*
 * Keeps a callable in one or both of two slots: mPointer owns a heap holder reached through
 * virtual calls, mFunction holds a plain function pointer. A plain function fills only mFunction,
 * a capturing lambda only mPointer, and a callable that converts to PLAIN fills both. invoke tries
 * mFunction first and falls back to the holder, so filling both merely skips the virtual call.
 * Moving transfers the two slots together and leaves the source empty.
 */
#pragma once

// Function<R (ARGS...)>: one callable of a call signature behind one type.
// Owns its callable, is moved and never copied. A plain function, and a
// callable that captures nothing, are called straight through mFunction.

#include "core/place_holder.hpp"
#include "core/reference.hpp"

#include <type_traits>
#include <utility>

namespace QOB {

template <class>
class Function;

template <class R, class... ARGS>
class Function<R (ARGS...)> {
public:
    using PLAIN = R (*) (ARGS...);
    using PLAIN_REF = R (&) (ARGS...);

    class Holder : public Interface {
    public:
        virtual Reference reference () = 0;
        virtual R invoke (ARGS... args) = 0;
        virtual void destroy () noexcept = 0;
    };

    struct Private {
        template <class L>
        class ImplHolder final : public Holder {
        public:
            template <class A>
            explicit ImplHolder (A&& callable) : mCallable (std::forward<A> (callable)) {}

            Reference reference () override { return Reference (mCallable); }

            R invoke (ARGS... args) override { return mCallable (std::forward<ARGS> (args)...); }

            // The holder was built by placement new, so its destructor is run by hand first and
            // the block is freed last; no member may be touched after that.
            void destroy () noexcept override {
                this->~ImplHolder ();
                QOB::Private::free_holder (this);
            }

            L& callable () { return mCallable; }

        private:
            L mCallable;
        };
    };

    Function () = default;

    // Needs no holder; a null func gives an empty Function, for which exist () is false.
    Function (PLAIN func) : mFunction (func) {}

    // Accepts what can be called as a non-const lvalue of its decayed type with a result that
    // converts to R. Plain functions are excluded, so they take the constructor above and cost no
    // heap block.
    template <class L>
    requires (!std::is_same_v<std::decay_t<L>, Function> && !std::is_same_v<std::decay_t<L>, PLAIN> &&
              std::is_invocable_r_v<R, std::decay_t<L>&, ARGS...>) Function (L&& callable) {
        using UNIT = std::decay_t<L>;
        using HOLDER = typename Private::template ImplHolder<UNIT>;
        // Proves that the holder carries an object of the callable's layout.
        const auto check_layout = [] (HOLDER& holder) { SafeReference<UNIT> (holder.reference ()); };
        HOLDER* const holder = QOB::Private::place_holder<HOLDER> (check_layout, std::forward<L> (callable));
        mPointer = holder;
        if constexpr (std::is_convertible_v<UNIT, PLAIN>)
            mFunction = static_cast<PLAIN> (holder->callable ());
    }

    Function (Function&& that) noexcept : mPointer (that.mPointer), mFunction (that.mFunction) {
        that.mPointer = nullptr;
        that.mFunction = nullptr;
    }

    Function& operator= (Function&& that) noexcept {
        if (this != &that) {
            release ();
            mPointer = that.mPointer;
            mFunction = that.mFunction;
            that.mPointer = nullptr;
            that.mFunction = nullptr;
        }
        return *this;
    }

    Function (const Function&) = delete;
    Function& operator= (const Function&) = delete;

    ~Function () noexcept { release (); }

    bool exist () const { return mPointer != nullptr || mFunction != nullptr; }

    // A const Function still calls its callable as non-const, so a mutable lambda may change its
    // state.
    R invoke (ARGS... args) const {
        dynamic_assert (exist ());
        if (mFunction != nullptr)
            return mFunction (std::forward<ARGS> (args)...);
        return mPointer->invoke (std::forward<ARGS> (args)...);
    }

    // The plain function, for interfaces that take one.
    PLAIN_REF to () const& {
        // Fails for a capturing lambda even when exist () is true.
        dynamic_assert (mFunction != nullptr);
        return *mFunction;
    }

private:
    void release () noexcept {
        if (mPointer != nullptr)
            mPointer->destroy ();
        mPointer = nullptr;
        mFunction = nullptr;
    }

    Holder* mPointer = nullptr;
    PLAIN mFunction = nullptr;
};

} // namespace QOB
