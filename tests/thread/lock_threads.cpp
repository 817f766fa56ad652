/*
 * Checks the locks between threads: whether a held mutex keeps others out, and how waits and
 * notifies pass it on. Plain variables shared by the threads are guarded by the mutex under test
 * or read only after a join. Waits sit in loops that test a condition again, since a wake alone
 * does not prove that it holds.
 */
#include "thread/unique_lock.hpp"
#include "thread_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <system_error>
#include <thread>

namespace {

using QOB::ConditionLock;
using QOB::Duration;
using QOB::Mutex;
using QOB::RecursiveMutex;
using QOB::TimePoint;
using QOB::UniqueLock;
using thread_test::lock_of;

// Probes from a fresh thread, because a recursive mutex would let its own holder in again. The
// probe leaves the mutex as it found it.
template <class MUTEX>
bool try_from_another_thread (const MUTEX& mutex) {
    bool ret = false;
    std::thread ([&] () {
        ret = mutex.try_lock ();
        // Unlocked in the thread that locked it, as a mutex requires.
        if (ret)
            mutex.unlock ();
    }).join ();
    return ret;
}

TEST (LockThreads, TryLockOfAMutexHeldElsewhereFailsAtOnce) {
    const Mutex mutex = Mutex::make ();
    mutex.lock ();
    EXPECT_FALSE (try_from_another_thread (mutex));
    mutex.unlock ();
    EXPECT_TRUE (try_from_another_thread (mutex));
}

TEST (LockThreads, RecursiveMutexIsFreeOnlyAfterAsManyUnlocksAsLocks) {
    const RecursiveMutex mutex = RecursiveMutex::make ();
    mutex.lock ();
    EXPECT_TRUE (mutex.try_lock ());
    EXPECT_FALSE (try_from_another_thread (mutex));
    mutex.unlock ();
    // Two locks and one unlock leave one level held, so others are still kept out.
    EXPECT_FALSE (try_from_another_thread (mutex));
    mutex.unlock ();
    EXPECT_TRUE (try_from_another_thread (mutex));
}

TEST (LockThreads, NotifyWakesEveryWaiter) {
    Mutex mutex = Mutex::make ();
    ConditionLock condition = ConditionLock::make ();
    int waiting = 0;
    bool go = false;
    int woken = 0;
    const auto waiter = [&] () {
        const UniqueLock lock = lock_of (mutex, condition);
        waiting++;
        // The main thread may already be waiting for the count to reach 2, so each arrival has to
        // wake it.
        lock.notify ();
        while (!go)
            lock.wait ();
        woken++;
    };
    std::thread a (waiter);
    std::thread b (waiter);
    {
        // The block ends this lock before the joins; holding it there would keep the waiters from
        // returning from their wait, and join would never end.
        const UniqueLock lock = lock_of (mutex, condition);
        while (waiting < 2)
            lock.wait ();
        go = true;
        // One notify for both.
        lock.notify ();
    }
    a.join ();
    b.join ();
    EXPECT_EQ (woken, 2);
}

TEST (LockThreads, TimedWaitOfALockMadeByAnotherThreadIsNotPermitted) {
    Mutex mutex = Mutex::make ();
    ConditionLock condition = ConditionLock::make ();
    const UniqueLock lock = lock_of (mutex, condition);
    std::error_code failure;
    std::thread ([&] () {
        // Caught inside the thread, since an exception leaving a std::thread function ends the
        // process.
        try {
            lock.wait_for (Duration::make (10000));
        } catch (const std::system_error& e) {
            failure = e.code ();
        }
    }).join ();
    EXPECT_EQ (failure, std::errc::operation_not_permitted);
    // The holder's own wait is fine.
    lock.wait_for (Duration::make (10000));
}

TEST (LockThreads, MutexWaitedOnIsHandedToTheNotifier) {
    Mutex mutex = Mutex::make ();
    ConditionLock condition = ConditionLock::make ();
    // Atomic because the main thread reads it without the mutex; value is touched only under the
    // mutex or after the join.
    std::atomic<bool> ready = false;
    int value = 0;
    std::thread waiter ([&] () {
        const UniqueLock lock = lock_of (mutex, condition);
        // Set while the mutex is held, so the main thread can take the mutex only once the waiter
        // gives it up in its wait.
        ready = true;
        while (value == 0)
            lock.wait_for (Duration::make (10000000));
        value++;
    });
    while (!ready)
        std::this_thread::yield ();
    {
        // The waiter gives the mutex up while it waits.
        const UniqueLock lock = lock_of (mutex, condition);
        value = 1;
        lock.notify ();
    }
    waiter.join ();
    // The notifier set 1 and the waiter added 1 after waking, so 2 shows that both had their turn.
    EXPECT_EQ (value, 2);
    // After a wait, the holder is known again: a timed wait still works.
    const UniqueLock lock = lock_of (mutex, condition);
    lock.wait_until (TimePoint::make (0));
}

} // namespace
