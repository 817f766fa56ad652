/*
 * Forwards each reading and each sum or difference from a value to the implementation object
 * behind it, which holds the tick count. make wraps a raw count in such an object. add and sub
 * fetch the other operand's ticks through native and ticks_of, combine the two counts and go back
 * through make, so neither operand changes.
 */
#pragma once

// Duration: a span of time as a signed count of 100-nanosecond ticks. The
// implementation never changes once made; every operation makes a new value.

#include "thread/platform_ref.hpp"

namespace QOB {

class Duration {
public:
    class Abstract : public Interface {
    public:
        virtual Reference native () const = 0;
        virtual int64 hours () const = 0;
        virtual int64 minutes () const = 0;
        virtual int64 seconds () const = 0;
        virtual int64 milliseconds () const = 0;
        virtual int64 microseconds () const = 0;
        virtual int64 nanoseconds () const = 0;
        virtual Duration add (const Duration& that) const = 0;
        virtual Duration sub (const Duration& that) const = 0;
    };

    struct Private {
        class Implement;
    };

    Duration () = default;
    Duration (const Duration&) = default;
    Duration (Duration&&) noexcept = default;
    Duration& operator= (Duration&&) noexcept = default;

    // The copy is made first and then moved in by the noexcept move assignment, so an exception
    // while copying leaves this value as it was.
    Duration& operator= (const Duration& that) {
        if (this != &that)
            *this = Duration (that);
        return *this;
    }

    static Duration make (const int64& ticks);

    // The implementation, for operations that read another value's ticks.
    Reference native () const { return mThis.to ().native (); }

    // Whole units, truncated toward zero.
    int64 hours () const { return mThis.to ().hours (); }
    int64 minutes () const { return mThis.to ().minutes (); }
    int64 seconds () const { return mThis.to ().seconds (); }
    int64 milliseconds () const { return mThis.to ().milliseconds (); }
    int64 microseconds () const { return mThis.to ().microseconds (); }
    int64 nanoseconds () const { return mThis.to ().nanoseconds (); }

    Duration add (const Duration& that) const { return mThis.to ().add (that); }
    Duration sub (const Duration& that) const { return mThis.to ().sub (that); }

private:
    explicit Duration (StrongRef<Abstract>&& that) : mThis (std::move (that)) {}

    StrongRef<Abstract> mThis;
};

class Duration::Private::Implement final : public Duration::Abstract {
public:
    explicit Implement (const int64& ticks) : mTicks (ticks) {}

    Reference native () const override { return Reference (*this); }

    // Hours and minutes are counted in 32 bits, then widened.
    int64 hours () const override { return int64 (int32 (mTicks / 36000000000)); }
    // The total, not the remainder after whole hours: 54000000000 ticks give 1 from hours and 90
    // here.
    int64 minutes () const override { return int64 (int32 (mTicks / 600000000)); }
    int64 seconds () const override { return mTicks / 10000000; }
    int64 milliseconds () const override { return mTicks / 10000; }
    int64 microseconds () const override { return mTicks / 10; }
    // A tick is coarser than a nanosecond, so this one multiplies: 3 ticks give 300. Above
    // 92233720368547758 ticks the product no longer fits in int64, hence wrapping_mul.
    int64 nanoseconds () const override { return QOB::Private::wrapping_mul (mTicks, 100); }

    Duration add (const Duration& that) const override {
        return Duration::make (QOB::Private::wrapping_add (mTicks, ticks_of (that)));
    }

    // The result is signed: 10 ticks less 25 give -15.
    Duration sub (const Duration& that) const override {
        return Duration::make (QOB::Private::wrapping_sub (mTicks, ticks_of (that)));
    }

    // Not part of Abstract, so ticks_of must reach the concrete class before it can read another
    // value's count.
    int64 ticks () const { return mTicks; }

    // The ticks of another duration; it must hold this implementation.
    static int64 ticks_of (const Duration& that) { return SafeReference<const Implement> (that.native ())->ticks (); }

private:
    const int64 mTicks;
};

// Defined down here because make_implement needs Implement as a complete class.
inline Duration Duration::make (const int64& ticks) {
    return Duration (QOB::Private::make_implement<Abstract, Private::Implement> (ticks));
}

} // namespace QOB
