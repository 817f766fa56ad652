/*
 * Checks the lock types from one thread: taking and giving up a mutex, what an empty value does,
 * and who holds the mutex after a wait. Most cases use try_lock as a probe: false means the mutex
 * is held, and true means it was free and is now taken, so a probe that succeeds is followed by an
 * unlock. The UniqueLock cases build their lock from a mutex and a condition, mostly through
 * lock_of, and probe the same mutex to see whether the lock still holds it.
 */
#include "thread/unique_lock.hpp"
#include "thread_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <system_error>

namespace {

using QOB::ConditionLock;
using QOB::Duration;
using QOB::Mutex;
using QOB::PhanRef;
using QOB::RecursiveMutex;
using QOB::ScopedGuard;
using QOB::TimePoint;
using QOB::UniqueLock;
using thread_test::lock_of;

TEST (MutexTest, TryLockTakesAFreeMutexAndReportsAHeldOne) {
    const Mutex mutex = Mutex::make ();
    EXPECT_TRUE (mutex.try_lock ());
    // Held now: a second try, even from the holder, finds it busy.
    EXPECT_FALSE (mutex.try_lock ());
    mutex.unlock ();
    EXPECT_TRUE (mutex.try_lock ());
    mutex.unlock ();
}

TEST (MutexTest, CopiesShareOneMutex) {
    const Mutex a = Mutex::make ();
    const Mutex b = a;
    a.lock ();
    EXPECT_FALSE (b.try_lock ());
    a.unlock ();
    EXPECT_TRUE (b.try_lock ());
    b.unlock ();
}

// A default-constructed value has no mutex behind it, unlike one from make. Each call here is
// refused with QOB::Exception, while a real mutex that the platform refuses gives
// std::system_error.
TEST (MutexTest, EmptyValuesFail) {
    const Mutex mutex;
    const RecursiveMutex recursive;
    EXPECT_THROW (mutex.lock (), QOB::Exception);
    EXPECT_THROW (mutex.try_lock (), QOB::Exception);
    EXPECT_THROW (recursive.unlock (), QOB::Exception);
}

TEST (MutexTest, GuardLocksForItsScope) {
    const Mutex mutex = Mutex::make ();
    {
        // The inner block ends the guard's life before the last probe; without it the guard would
        // still hold the mutex there.
        const ScopedGuard<const Mutex> guard (mutex);
        EXPECT_FALSE (mutex.try_lock ());
    }
    EXPECT_TRUE (mutex.try_lock ());
    mutex.unlock ();
}

TEST (RecursiveMutexTest, UnlockOfAMutexNotHeldIsAPlatformError) {
    const RecursiveMutex mutex = RecursiveMutex::make ();
    try {
        mutex.unlock ();
        FAIL () << "no error";
    } catch (const std::system_error& e) {
        // The code is compared, not just the type, because std::system_error covers every platform
        // failure.
        EXPECT_EQ (e.code (), std::errc::operation_not_permitted);
    }
}

TEST (RecursiveMutexDeathTest, GuardWhoseUnlockFailsEndsTheProcess) {
    const RecursiveMutex mutex = RecursiveMutex::make ();
    // The statement runs in a child process, so the test itself survives. The text is matched
    // against what the child writes to stderr.
    EXPECT_DEATH (
        {
            const ScopedGuard<const RecursiveMutex> guard (mutex);
            // The guard's own unlock then finds the mutex not held.
            mutex.unlock ();
        },
        "QOB::Exception");
}

TEST (UniqueLockTest, MakeLocksAndTheLastReferenceUnlocks) {
    Mutex mutex = Mutex::make ();
    ConditionLock condition = ConditionLock::make ();
    PhanRef<Mutex> mutex_ref (mutex);
    PhanRef<ConditionLock> condition_ref (condition);
    UniqueLock lock = UniqueLock::make (std::move (mutex_ref), std::move (condition_ref));
    // Both references were taken over.
    EXPECT_FALSE (mutex_ref.exist ());
    EXPECT_FALSE (condition_ref.exist ());
    EXPECT_FALSE (mutex.try_lock ());
    // The copy shares the hold and does not lock again, so dropping the original leaves one
    // reference and the mutex stays held. It is free once the copy, moved into the inner block,
    // ends there.
    UniqueLock copy = lock;
    lock = UniqueLock ();
    EXPECT_FALSE (mutex.try_lock ());
    { const UniqueLock gone = std::move (copy); }
    EXPECT_TRUE (mutex.try_lock ());
    mutex.unlock ();
    // A new lock on the same mutex.
    lock = lock_of (mutex, condition);
    // The lock was declared after the mutex and the condition, so it is destroyed before them.
    EXPECT_FALSE (mutex.try_lock ());
}

TEST (UniqueLockTest, MakeWithoutAMutexFailsAndHoldsNothing) {
    Mutex empty;
    ConditionLock condition = ConditionLock::make ();
    EXPECT_THROW (lock_of (empty, condition), QOB::Exception);
    // Two ways to lack a mutex: above, a reference to an empty Mutex; here, a reference to
    // nothing.
    EXPECT_THROW (UniqueLock::make (PhanRef<Mutex> (), PhanRef<ConditionLock> (condition)), QOB::Exception);
}

TEST (UniqueLockTest, WaitsAndNotifyNeedAConditionLock) {
    Mutex mutex = Mutex::make ();
    ConditionLock empty;
    // The condition is not examined when the lock is made.
    const UniqueLock lock = lock_of (mutex, empty);
    EXPECT_FALSE (mutex.try_lock ());
    EXPECT_THROW (lock.wait (), QOB::Exception);
    EXPECT_THROW (lock.wait_for (Duration::make (0)), QOB::Exception);
    EXPECT_THROW (lock.wait_until (TimePoint::make (0)), QOB::Exception);
    EXPECT_THROW (lock.notify (), QOB::Exception);
    EXPECT_THROW (lock.yield (), QOB::Exception);
    // Still held after the failures.
    EXPECT_FALSE (mutex.try_lock ());
}

TEST (UniqueLockTest, EmptyLockFails) {
    const UniqueLock lock;
    EXPECT_THROW (lock.notify (), QOB::Exception);
}

TEST (UniqueLockTest, WaitsWithNothingLeftToWaitReturnAtOnceHoldingTheMutex) {
    Mutex mutex = Mutex::make ();
    ConditionLock condition = ConditionLock::make ();
    const UniqueLock lock = lock_of (mutex, condition);
    lock.wait_for (Duration::make (0));
    // One tick is 100 ns, so this is minus one second. Nobody notifies in this test, so a wait
    // that did not see its time as over could hang.
    lock.wait_for (Duration::make (-10000000));
    lock.wait_until (TimePoint::now ().add (Duration::make (-10000000)));
    // Tick 0 is the start of 1970, long past on the wall clock.
    lock.wait_until (TimePoint::make (0));
    EXPECT_FALSE (mutex.try_lock ());
    lock.notify ();
    EXPECT_FALSE (mutex.try_lock ());
}

TEST (UniqueLockTest, TimedWaitsReturnNoSoonerThanTheirDeadline) {
    Mutex mutex = Mutex::make ();
    ConditionLock condition = ConditionLock::make ();
    const UniqueLock lock = lock_of (mutex, condition);
    // Wakes without a notify are allowed, so loop until the deadline; each
    // wait returns at once when it has passed.
    auto start = std::chrono::steady_clock::now ();
    // 200000 ticks are 20 ms. The start is read before the deadline is made, so the measured span
    // covers the whole wait.
    const TimePoint deadline = TimePoint::now ().add (Duration::make (200000));
    while (TimePoint::now ().sub (deadline).nanoseconds () < 0)
        lock.wait_until (deadline);
    // The deadline is on the wall clock and the span on the steady clock; 19 ms instead of 20
    // leaves room for the two to differ slightly.
    EXPECT_GE (thread_test::seconds_since (start), 0.019);
}

TEST (UniqueLockTest, YieldAloneReturnsHoldingTheMutex) {
    Mutex mutex = Mutex::make ();
    ConditionLock condition = ConditionLock::make ();
    const UniqueLock lock = lock_of (mutex, condition);
    // No other thread wants the mutex or notifies, so each yield has to come back by itself.
    for (int i = 0; i < 3; i++)
        lock.yield ();
    EXPECT_FALSE (mutex.try_lock ());
}

} // namespace
