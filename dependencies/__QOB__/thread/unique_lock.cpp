#include "thread/unique_lock.hpp"
#include "thread/platform_error.hpp"

#include <cerrno>
#include <ctime>
#include <exception>

namespace QOB {

UniqueLock::Private::Implement::Implement (PhanRef<Mutex>&& mutex, PhanRef<ConditionLock>&& condition)
    : mMutex (std::move (mutex)), mCondition (std::move (condition)), mLock{nullptr, false} {
    dynamic_assert (mMutex.exist ());
    StrongRef<Mutex::Abstract>& r1x = mMutex.to ().mThis;
    dynamic_assert (r1x.exist ());
    Mutex::Abstract& r2x = r1x.to ();
    SafeReference<Mutex::Private::Implement> r3x (r2x.native ());
    r3x->lock ();
    mLock.mMutex = &*r3x;
    mLock.mOwns = true;
}

UniqueLock::Private::Implement::~Implement () noexcept {
    if (!mLock.mOwns)
        return;
    mLock.mOwns = false;
    // A failing unlock ends the process.
    QOB::Private::terminate_on_failure ([&] () { mLock.mMutex->unlock (); });
}

ConditionLock::Private::Implement& UniqueLock::Private::Implement::condition () {
    dynamic_assert (mCondition.exist ());
    StrongRef<ConditionLock::Abstract>& r1x = mCondition.to ().mThis;
    dynamic_assert (r1x.exist ());
    return *SafeReference<ConditionLock::Private::Implement> (r1x.to ().native ());
}

// A failed wake-up cannot be reported to the waiters: it ends the process.
void UniqueLock::Private::Implement::broadcast () noexcept {
    const int r1x = pthread_cond_broadcast (&condition ().platform ());
    if (r1x != 0)
        std::terminate ();
}

void UniqueLock::Private::Implement::wait_deadline (const int64& deadline) {
    pthread_cond_t& r1x = condition ().platform ();
    // A deadline before the epoch is as past as the epoch itself.
    const int64 r2x = deadline > 0 ? QOB::Private::wrapping_mul (deadline, 100) : 0;
    timespec r3x{};
    r3x.tv_sec = std::time_t (r2x / 1000000000);
    r3x.tv_nsec = long (r2x % 1000000000);
    if (!mLock.mMutex->held_by_caller ())
        QOB::Private::throw_platform_error (EPERM);
    const int r4x = pthread_cond_timedwait (&r1x, &mLock.mMutex->begin_wait (), &r3x);
    mLock.mMutex->end_wait ();
    if (r4x != 0 && r4x != ETIMEDOUT)
        QOB::Private::throw_platform_error (r4x);
}

void UniqueLock::Private::Implement::wait_until (const TimePoint& time) {
    condition ();
    const int64 r1x = TimePoint::Private::Implement::ticks_of (time);
    const int64 r2x = QOB::Private::wrapping_sub (r1x, TimePoint::Private::Implement::ticks_of (TimePoint::now ()));
    int64 r3x = 0;
    if (r2x > 0)
        r3x = QOB::Private::wrapping_add (TimePoint::Private::Implement::ticks_of (TimePoint::now ()), r2x);
    wait_deadline (r3x);
}

void UniqueLock::Private::Implement::wait_for (const Duration& time) {
    condition ();
    const int64 r1x = Duration::Private::Implement::ticks_of (time);
    int64 r2x = 0;
    if (r1x > 0)
        r2x = QOB::Private::wrapping_add (TimePoint::Private::Implement::ticks_of (TimePoint::now ()), r1x);
    wait_deadline (r2x);
}

void UniqueLock::Private::Implement::wait () {
    pthread_cond_t& r1x = condition ().platform ();
    const int r2x = pthread_cond_wait (&r1x, &mLock.mMutex->begin_wait ());
    mLock.mMutex->end_wait ();
    if (r2x != 0)
        QOB::Private::throw_platform_error (r2x);
}

void UniqueLock::Private::Implement::notify () {
    condition ();
    broadcast ();
}

void UniqueLock::Private::Implement::yield () {
    condition ();
    broadcast ();
    const int64 r1x = QOB::Private::wrapping_add (TimePoint::Private::Implement::ticks_of (TimePoint::now ()), 10000);
    wait_deadline (r1x);
}

} // namespace QOB
