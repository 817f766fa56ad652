/*
 * Checks the parts of WorkThread that need no running worker: how many workers a pool would get,
 * and what it refuses before it has started. The pools here never start successfully, so the
 * procedure given to them is never called.
 */
#include "thread/work_thread.hpp"

#include <gtest/gtest.h>

namespace {

using QOB::Array;
using QOB::Function;
using QOB::int64;
using QOB::WorkThread;

// A valid procedure, so that a refused start is due to the worker count alone.
Function<void (const int64&)> no_work () {
    return Function<void (const int64&)> ([] (const int64&) {});
}

TEST (WorkThreadTest, WorkerCountIsCappedByKnownHardwareAndNeverBelowOne) {
    struct Case {
        int64 mConfigured;
        int64 mHardware;
        int64 mWorkers;
    };
    const Case cases[] = {
        {64, 16, 16},
        {4, 16, 4},
        {16, 16, 16},
        // An unknown hardware count caps nothing.
        {8, 0, 8},
        {64, -1, 64},
        // A pool always gets one worker at least.
        {0, 16, 1},
        {-3, 16, 1},
        {0, 0, 1},
    };
    for (const Case& i : cases) {
        SCOPED_TRACE (testing::Message () << i.mConfigured << " on " << i.mHardware);
        // The hardware count is passed in, so the results do not depend on the machine that runs
        // the test.
        EXPECT_EQ (WorkThread<int64>::worker_count (i.mConfigured, i.mHardware), i.mWorkers);
    }
    // Without the second argument the result may depend on the machine, so only the lower bound is
    // checked.
    EXPECT_GE (WorkThread<int64>::worker_count (0), 1);
}

TEST (WorkThreadTest, StartRefusesBadArgumentsAndStaysNotStarted) {
    const WorkThread<int64> pool;
    EXPECT_THROW (pool.start (0, no_work ()), QOB::Exception);
    EXPECT_THROW (pool.start (-1, no_work ()), QOB::Exception);
    EXPECT_THROW (pool.start (2, Function<void (const int64&)> ()), QOB::Exception);
    // The refused starts left nothing behind: posting and joining still fail as on a new pool.
    EXPECT_THROW (pool.post_all (Array<int64>::make (0, 3)), QOB::Exception);
    EXPECT_THROW (pool.join (), QOB::Exception);
}

TEST (WorkThreadTest, PoolNeverStartedRefusesWorkAndStopsNothing) {
    const WorkThread<int64> pool;
    // Even an empty post is refused, so the pool's state decides and not the number of items.
    EXPECT_THROW (pool.post_all (Array<int64> ()), QOB::Exception);
    EXPECT_THROW (pool.join (), QOB::Exception);
    // Releasing has nothing to stop here and does not throw, once or twice.
    pool.release_work_thread ();
    pool.release_work_thread ();
}

} // namespace
