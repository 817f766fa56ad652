/*
 * Checks the life of a Thread: made from a binder, it runs execute on a new thread and has to be
 * joined once. The binders record what happened in their members, and the tests read these after
 * join, when the thread has ended. Copies of a Thread stand for the same thread, so a join through
 * one uses up the join of all. The death tests cover the two cases that end the process.
 */
#include "thread/thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <system_error>

namespace {

using QOB::StrongRef;
using QOB::Thread;

class CountBinder final : public Thread::Binder {
public:
    void execute () override { mRuns++; }

    std::atomic<int> mRuns = 0;
};

class ThrowBinder final : public Thread::Binder {
public:
    void execute () override { throw std::runtime_error ("out of the binder"); }
};

template <class BINDER>
StrongRef<Thread::Binder> binder_of (const StrongRef<BINDER>& binder) {
    // The template keyword is needed because the type of binder depends on BINDER; without it the
    // < would be read as less-than.
    return binder.template rebind<Thread::Binder> ();
}

// A thread that joins itself through the Thread it runs on.
class SelfJoinBinder final : public Thread::Binder {
public:
    void execute () override {
        // The thread may run before make's result has been stored in mThread, so it spins until
        // the maker says that the member is set.
        while (!mReady)
            continue;
        try {
            mThread.join ();
        } catch (const std::system_error& e) {
            mFailure = e.code ();
        }
    }

    std::atomic<bool> mReady = false;
    Thread mThread;
    std::error_code mFailure;
};

TEST (ThreadThreads, RunsTheBinderOnceAndJoinsOnce) {
    const StrongRef<CountBinder> binder = StrongRef<CountBinder>::make ();
    const Thread thread = Thread::make (binder_of (binder));
    thread.join ();
    EXPECT_EQ (binder.to ().mRuns, 1);
    // The first join used up the thread, so a second one is an error and not a harmless repeat.
    try {
        thread.join ();
        FAIL () << "second join";
    } catch (const std::system_error& e) {
        EXPECT_EQ (e.code (), std::errc::invalid_argument);
    }
}

TEST (ThreadThreads, CopiesShareOneThread) {
    const StrongRef<CountBinder> binder = StrongRef<CountBinder>::make ();
    const Thread thread = Thread::make (binder_of (binder));
    const Thread copy = thread;
    copy.join ();
    EXPECT_THROW (thread.join (), std::system_error);
    EXPECT_EQ (binder.to ().mRuns, 1);
}

// The self-join fails with an error instead of hanging, and the thread stays joinable, so the
// owner's join still works.
TEST (ThreadThreads, JoiningItselfWouldDeadlock) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's join interceptor takes a self-join for a real join and
    // then trips its own check when the owner joins; the other builds run it.
    GTEST_SKIP () << "self-join is not supported under ThreadSanitizer";
#endif
    StrongRef<SelfJoinBinder> binder = StrongRef<SelfJoinBinder>::make ();
    binder.to ().mThread = Thread::make (binder_of (binder));
    // Has to follow the assignment: the atomic store makes mThread visible to the thread that
    // spins on it.
    binder.to ().mReady = true;
    // Joins through a copy outside the binder.
    const Thread thread = binder.to ().mThread;
    thread.join ();
    EXPECT_EQ (binder.to ().mFailure, std::errc::resource_deadlock_would_occur);
    // The Thread inside the binder refers to the binder: break the cycle.
    binder.to ().mThread = Thread ();
}

TEST (ThreadThreads, MakeWithoutABinderFailsAndStartsNothing) {
    EXPECT_THROW (Thread::make (StrongRef<Thread::Binder> ()), QOB::Exception);
    // An empty Thread has nothing to join and fails with QOB::Exception, not with the platform's
    // error as a second join does.
    EXPECT_THROW (Thread ().join (), QOB::Exception);
}

TEST (ThreadThreads, HardwareConcurrencyIsThePlatformCount) {
    EXPECT_EQ (Thread::hardware_concurrency (), QOB::int64 (std::thread::hardware_concurrency ()));
}

using ThreadThreadsDeathTest = ::testing::Test;

TEST_F (ThreadThreadsDeathTest, ExceptionLeavingTheBinderEndsTheProcess) {
    // The threadsafe style runs the test binary anew for the child instead of only forking, which
    // suits a statement that starts threads.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_DEATH (
        {
            const Thread thread = Thread::make (binder_of (StrongRef<ThrowBinder>::make ()));
            thread.join ();
        },
        "");
}

TEST_F (ThreadThreadsDeathTest, DroppingAThreadNeverJoinedEndsTheProcess) {
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // The Thread goes out of scope without a join. The empty pattern matches any output, so only
    // the death itself is checked.
    EXPECT_DEATH ({ const Thread thread = Thread::make (binder_of (StrongRef<CountBinder>::make ())); }, "");
}

} // namespace
