#pragma once

// UniqueLock: holds a Mutex from make to the end of its implementation and
// waits and notifies on a ConditionLock. It keeps neither alive: both must
// outlive it. To let go early, replace the value by an empty one.

#include "thread/condition_lock.hpp"
#include "thread/mutex.hpp"
#include "thread/time_point.hpp"

namespace QOB {

class UniqueLock {
public:
    class Abstract : public Interface {
    public:
        virtual void wait_until (const TimePoint& time) = 0;
        virtual void wait_for (const Duration& time) = 0;
        virtual void wait () = 0;
        virtual void notify () = 0;
        virtual void yield () = 0;
    };

    struct Private {
        class Implement;
    };

    UniqueLock () = default;
    UniqueLock (const UniqueLock&) = default;
    UniqueLock (UniqueLock&&) noexcept = default;
    UniqueLock& operator= (UniqueLock&&) noexcept = default;

    UniqueLock& operator= (const UniqueLock& that) {
        if (this != &that)
            *this = UniqueLock (that);
        return *this;
    }

    // Takes both references over (they are left empty) and returns with the
    // mutex locked.
    static UniqueLock make (PhanRef<Mutex>&& mutex, PhanRef<ConditionLock>&& condition);

    // Returns at the latest at the time point; tells nothing of a time-out.
    void wait_until (const TimePoint& time) const { abstract ().wait_until (time); }

    // Returns at the latest when the duration has passed on the wall clock.
    void wait_for (const Duration& time) const { abstract ().wait_for (time); }

    // May also return without a notify: callers test their condition again.
    void wait () const { abstract ().wait (); }

    // Wakes every waiter.
    void notify () const { abstract ().notify (); }

    // Wakes every waiter, then waits for at most 1 ms.
    void yield () const { abstract ().yield (); }

private:
    explicit UniqueLock (StrongRef<Abstract>&& that) : mThis (std::move (that)) {}

    Abstract& abstract () const { return const_cast<StrongRef<Abstract>&> (mThis).to (); }

    StrongRef<Abstract> mThis;
};

class UniqueLock::Private::Implement final : public UniqueLock::Abstract {
public:
    Implement (PhanRef<Mutex>&& mutex, PhanRef<ConditionLock>&& condition);

    // Unlocks when it holds the mutex; a failing unlock ends the process.
    ~Implement () noexcept override;

    Implement (const Implement&) = delete;
    Implement& operator= (const Implement&) = delete;

    void wait_until (const TimePoint& time) override;
    void wait_for (const Duration& time) override;
    void wait () override;
    void notify () override;
    void yield () override;

private:
    // The platform lock: the mutex's implementation and whether this holds it.
    struct LOCK_PACK {
        Mutex::Private::Implement* mMutex;
        bool mOwns;
    };

    ConditionLock::Private::Implement& condition ();

    void broadcast () noexcept;

    // deadline: ticks since 1970-01-01 UTC on the wall clock.
    void wait_deadline (const int64& deadline);

    PhanRef<Mutex> mMutex;
    PhanRef<ConditionLock> mCondition;
    LOCK_PACK mLock;
};

inline UniqueLock UniqueLock::make (PhanRef<Mutex>&& mutex, PhanRef<ConditionLock>&& condition) {
    return UniqueLock (
        QOB::Private::make_implement<Abstract, Private::Implement> (std::move (mutex), std::move (condition)));
}

} // namespace QOB
