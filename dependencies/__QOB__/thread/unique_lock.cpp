/*
 * Locks a mutex through its native implementation on construction, then waits and wakes on a
 * condition's platform object. The timed waits reduce their argument to one wall-clock deadline in
 * ticks, which a shared helper turns into an absolute timespec. A failing platform wait throws
 * std::system_error, while a failing wake-up ends the process.
 */
#include "thread/unique_lock.hpp"
#include "thread/platform_error.hpp"

#include <cerrno>
#include <ctime>
#include <exception>

namespace QOB {

// The mutex reference and the value behind it must both exist before locking. The condition is not
// examined here, so a missing one shows only at the first wait or notify.
UniqueLock::Private::Implement::Implement (PhanRef<Mutex>&& mutex, PhanRef<ConditionLock>&& condition)
    : mMutex (std::move (mutex)), mCondition (std::move (condition)), mLock{nullptr, false} {
    dynamic_assert (mMutex.exist ());
    StrongRef<Mutex::Abstract>& mutex_ref = mMutex.to ().mThis;
    dynamic_assert (mutex_ref.exist ());
    Mutex::Abstract& mutex_abstract = mutex_ref.to ();
    SafeReference<Mutex::Private::Implement> native_mutex (mutex_abstract.native ());
    native_mutex->lock ();
    mLock.mMutex = &*native_mutex;
    mLock.mOwns = true;
}

UniqueLock::Private::Implement::~Implement () noexcept {
    if (!mLock.mOwns)
        return;
    mLock.mOwns = false;
    // A failing unlock ends the process.
    QOB::Private::terminate_on_failure ([&] () { mLock.mMutex->unlock (); });
}

// Checks the reference and the value behind it on each use. Callers that drop the result want only
// this check, before doing anything else.
ConditionLock::Private::Implement& UniqueLock::Private::Implement::condition () {
    dynamic_assert (mCondition.exist ());
    StrongRef<ConditionLock::Abstract>& condition_ref = mCondition.to ().mThis;
    dynamic_assert (condition_ref.exist ());
    return *SafeReference<ConditionLock::Private::Implement> (condition_ref.to ().native ());
}

// A failed wake-up cannot be reported to the waiters: it ends the process.
void UniqueLock::Private::Implement::broadcast () noexcept {
    const int status = pthread_cond_broadcast (&condition ().platform ());
    if (status != 0)
        std::terminate ();
}

void UniqueLock::Private::Implement::wait_deadline (const int64& deadline) {
    pthread_cond_t& platform_condition = condition ().platform ();
    // A deadline before the epoch is as past as the epoch itself.
    const int64 nanoseconds = deadline > 0 ? QOB::Private::wrapping_mul (deadline, 100) : 0;
    timespec expiry{};
    // A deadline of 15000000 ticks is 1500000000 ns: 1 second and 500000000 ns.
    expiry.tv_sec = std::time_t (nanoseconds / 1000000000);
    expiry.tv_nsec = long (nanoseconds % 1000000000);
    if (!mLock.mMutex->held_by_caller ())
        QOB::Private::throw_platform_error (EPERM);
    const int status = pthread_cond_timedwait (&platform_condition, &mLock.mMutex->begin_wait (), &expiry);
    // Runs before the status is examined, so it also happens when the wait failed and the next
    // step throws. A time-out returns normally.
    mLock.mMutex->end_wait ();
    if (status != 0 && status != ETIMEDOUT)
        QOB::Private::throw_platform_error (status);
}

void UniqueLock::Private::Implement::wait_until (const TimePoint& time) {
    condition ();
    const int64 target = TimePoint::Private::Implement::ticks_of (time);
    const int64 remaining =
        QOB::Private::wrapping_sub (target, TimePoint::Private::Implement::ticks_of (TimePoint::now ()));
    // A target that is now or earlier keeps 0, the epoch, so the platform wait times out at once.
    int64 deadline = 0;
    if (remaining > 0)
        deadline = QOB::Private::wrapping_add (TimePoint::Private::Implement::ticks_of (TimePoint::now ()), remaining);
    wait_deadline (deadline);
}

void UniqueLock::Private::Implement::wait_for (const Duration& time) {
    condition ();
    const int64 span = Duration::Private::Implement::ticks_of (time);
    int64 deadline = 0;
    if (span > 0)
        deadline = QOB::Private::wrapping_add (TimePoint::Private::Implement::ticks_of (TimePoint::now ()), span);
    wait_deadline (deadline);
}

void UniqueLock::Private::Implement::wait () {
    pthread_cond_t& platform_condition = condition ().platform ();
    const int status = pthread_cond_wait (&platform_condition, &mLock.mMutex->begin_wait ());
    mLock.mMutex->end_wait ();
    if (status != 0)
        QOB::Private::throw_platform_error (status);
}

void UniqueLock::Private::Implement::notify () {
    condition ();
    broadcast ();
}

void UniqueLock::Private::Implement::yield () {
    condition ();
    broadcast ();
    // 10000 ticks of 100 ns are 1 ms. Woken waiters can proceed only once this wait releases the
    // mutex.
    const int64 deadline =
        QOB::Private::wrapping_add (TimePoint::Private::Implement::ticks_of (TimePoint::now ()), 10000);
    wait_deadline (deadline);
}

} // namespace QOB
