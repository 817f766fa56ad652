#pragma once

// TimePoint: the wall-clock time as a signed count of 100-nanosecond ticks
// since 1970-01-01 00:00:00 UTC. The wall clock can be set back, so the
// difference of two time points can be negative.

#include "thread/duration.hpp"
#include "array/array.hpp"

namespace QOB {

class TimePoint {
public:
    // Year, month (1-12), day of month, day of week (1 = Sunday), day of
    // year (1-366), hour, minute, second; all local time.
    using CALENDAR = Array<int64, ARGC<8>>;

    class Abstract : public Interface {
    public:
        virtual Reference native () const = 0;
        virtual CALENDAR calendar () const = 0;
        virtual TimePoint add (const Duration& that) const = 0;
        virtual Duration sub (const TimePoint& that) const = 0;
    };

    struct Private {
        class Implement;
    };

    TimePoint () = default;
    TimePoint (const TimePoint&) = default;
    TimePoint (TimePoint&&) noexcept = default;
    TimePoint& operator= (TimePoint&&) noexcept = default;

    TimePoint& operator= (const TimePoint& that) {
        if (this != &that)
            *this = TimePoint (that);
        return *this;
    }

    // The wall clock (CLOCK_REALTIME).
    static TimePoint now ();

    // A reading of the monotonic clock in the same ticks, from an arbitrary
    // origin: only differences of two such readings mean something. Elapsed
    // times are measured on it so that setting the wall clock cannot change
    // them.
    static TimePoint monotonic ();

    static TimePoint make (const int64& ticks);

    Reference native () const { return mThis.to ().native (); }

    CALENDAR calendar () const { return mThis.to ().calendar (); }

    TimePoint add (const Duration& that) const { return mThis.to ().add (that); }

    // This time point minus that one.
    Duration sub (const TimePoint& that) const { return mThis.to ().sub (that); }

    Duration operator- (const TimePoint& that) const { return sub (that); }

private:
    explicit TimePoint (StrongRef<Abstract>&& that) : mThis (std::move (that)) {}

    StrongRef<Abstract> mThis;
};

class TimePoint::Private::Implement final : public TimePoint::Abstract {
public:
    explicit Implement (const int64& ticks) : mTicks (ticks) {}

    Reference native () const override { return Reference (*this); }

    CALENDAR calendar () const override;

    TimePoint add (const Duration& that) const override {
        return TimePoint::make (QOB::Private::wrapping_add (mTicks, Duration::Private::Implement::ticks_of (that)));
    }

    Duration sub (const TimePoint& that) const override {
        return Duration::make (QOB::Private::wrapping_sub (mTicks, ticks_of (that)));
    }

    int64 ticks () const { return mTicks; }

    // The ticks of another time point; it must hold this implementation.
    static int64 ticks_of (const TimePoint& that) { return SafeReference<const Implement> (that.native ())->ticks (); }

private:
    const int64 mTicks;
};

inline TimePoint TimePoint::make (const int64& ticks) {
    return TimePoint (QOB::Private::make_implement<Abstract, Private::Implement> (ticks));
}

} // namespace QOB
