#include "thread/work_thread.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using QOB::Array;
using QOB::Function;
using QOB::int64;
using QOB::WorkThread;

using ITEM_PROC = Function<void (const int64&)>;

// The items that ran, in the order they ran, per worker thread.
class RunLog {
public:
    void add (const int64& item) {
        const std::lock_guard<std::mutex> guard (mMutex);
        mItems.push_back (item);
        mByThread[std::this_thread::get_id ()].push_back (item);
    }

    std::vector<int64> items () {
        const std::lock_guard<std::mutex> guard (mMutex);
        return mItems;
    }

    std::vector<std::vector<int64>> by_thread () {
        const std::lock_guard<std::mutex> guard (mMutex);
        std::vector<std::vector<int64>> ret;
        for (const auto& i : mByThread)
            ret.push_back (i.second);
        return ret;
    }

private:
    std::mutex mMutex;
    std::vector<int64> mItems;
    std::map<std::thread::id, std::vector<int64>> mByThread;
};

std::vector<int64> range_of (const int64& begin, const int64& end) {
    std::vector<int64> ret;
    for (int64 i = begin; i < end; i++)
        ret.push_back (i);
    return ret;
}

[[noreturn]] void fail_item () {
    throw QOB::Exception (QOB::Plain<char> ("item failed"));
}

// Waits until the pool is stopping: a pool that stops refuses new items.
void wait_for_stop (const WorkThread<int64>& pool) {
    while (true) {
        try {
            pool.post_all (Array<int64> ());
        } catch (const QOB::Exception&) {
            return;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

TEST (WorkThreadThreads, JoinWithNothingPostedReturns) {
    const WorkThread<int64> pool;
    pool.start (3, ITEM_PROC ([] (const int64&) {}));
    pool.join ();
    pool.post_all (Array<int64> ());
    pool.join ();
    pool.release_work_thread ();
}

TEST (WorkThreadThreads, EveryItemRunsOnceAndJoinCanBeRepeated) {
    RunLog log;
    const WorkThread<int64> pool;
    pool.start (4, ITEM_PROC ([&] (const int64& i) { log.add (i); }));
    pool.post_all (Array<int64>::make (0, 1000));
    pool.join ();
    pool.post_all (Array<int64>::make (1000, 1500));
    pool.join ();
    std::vector<int64> ran = log.items ();
    std::sort (ran.begin (), ran.end ());
    EXPECT_EQ (ran, range_of (0, 1500));
}

// One worker, items 0 to 9: batches of 5, 3, 1 and 1. A failure lets the
// batch in hand finish and no further batch start, so the items that ran
// show where the failing item's batch ends.
TEST (WorkThreadThreads, OneWorkerRunsItemsInOrderInShrinkingBatches) {
    const int64 batch_end_of[] = {5, 5, 5, 5, 5, 8, 8, 8, 9, 10};
    for (int64 failing = 0; failing < 10; failing++) {
        SCOPED_TRACE (failing);
        RunLog log;
        const WorkThread<int64> pool;
        pool.start (1, ITEM_PROC ([&log, failing] (const int64& i) {
                        log.add (i);
                        if (i == failing)
                            fail_item ();
                    }));
        pool.post_all (Array<int64>::make (0, 10));
        EXPECT_THROW (pool.join (), QOB::Exception);
        EXPECT_EQ (log.items (), range_of (0, batch_end_of[failing]));
        pool.release_work_thread ();
    }
}

TEST (WorkThreadThreads, BatchNeverHoldsMoreThan131072Items) {
    std::atomic<int64> runs = 0;
    const WorkThread<int64> pool;
    pool.start (1, ITEM_PROC ([&] (const int64& i) {
                    runs++;
                    if (i == 0)
                        fail_item ();
                }));
    pool.post_all (Array<int64>::make (0, 300000));
    EXPECT_THROW (pool.join (), QOB::Exception);
    EXPECT_EQ (runs, 131072);
}

// Four idle workers and 100 items: the first four batches take 100/8, 87/7,
// 74/6 and 61/5 items, rounded up, when none finishes before the fourth is
// taken. Each worker holds at its first item until all four have one, and the
// items are posted only once join has seen every worker idle: a worker whose
// thread had not yet started would change the split.
TEST (WorkThreadThreads, FourIdleWorkersTakeBatchesOfThirteen) {
    RunLog log;
    std::atomic<int> started = 0;
    const WorkThread<int64> pool;
    pool.start (4, ITEM_PROC ([&] (const int64& i) {
                    thread_local const WorkThread<int64>* seen = nullptr;
                    log.add (i);
                    if (seen == &pool)
                        return;
                    seen = &pool;
                    started++;
                    while (started < 4)
                        std::this_thread::yield ();
                }));
    pool.join ();
    pool.post_all (Array<int64>::make (0, 100));
    pool.join ();
    std::vector<int64> firsts;
    for (const std::vector<int64>& i : log.by_thread ()) {
        ASSERT_GE (i.size (), 13u);
        firsts.push_back (i[0]);
        EXPECT_EQ (std::vector<int64> (i.begin (), i.begin () + 13), range_of (i[0], i[0] + 13));
        if (i.size () > 13) {
            EXPECT_GE (i[13], 52);
        }
    }
    std::sort (firsts.begin (), firsts.end ());
    EXPECT_EQ (firsts, (std::vector<int64>{0, 13, 26, 39}));
    std::vector<int64> ran = log.items ();
    std::sort (ran.begin (), ran.end ());
    EXPECT_EQ (ran, range_of (0, 100));
}

// The item that fails first is not the last to end: join must not rethrow
// while another worker still runs an item the caller's data may back.
TEST (WorkThreadThreads, JoinRethrowsOnlyAfterTheBatchesTakenHaveFinished) {
    RunLog log;
    std::atomic<bool> slow_started = false;
    std::atomic<bool> slow_finished = false;
    const WorkThread<int64> pool;
    // Two idle workers and 10 items: batches 0-2 and 3-5; 6-9 stay queued.
    // Both must be idle before the items come (join waits for that): one
    // batch of 0-3 would leave item 0 waiting for itself.
    pool.start (2, ITEM_PROC ([&] (const int64& i) {
                    log.add (i);
                    if (i == 0) {
                        while (!slow_started)
                            std::this_thread::yield ();
                        fail_item ();
                    }
                    if (i == 3) {
                        slow_started = true;
                        std::this_thread::sleep_for (std::chrono::milliseconds (100));
                        slow_finished = true;
                    }
                }));
    pool.join ();
    pool.post_all (Array<int64>::make (0, 10));
    EXPECT_THROW (pool.join (), QOB::Exception);
    EXPECT_TRUE (slow_finished);
    std::vector<int64> ran = log.items ();
    std::sort (ran.begin (), ran.end ());
    // Both batches ran to their end; the queued items never ran.
    EXPECT_EQ (ran, range_of (0, 6));
    pool.release_work_thread ();
    EXPECT_EQ (log.items ().size (), 6u);
}

TEST (WorkThreadThreads, FailuresKeepTheirMessageAndOnlyTheFirstIsReported) {
    static const char first[] = "first failure";
    static const char second[] = "second failure";
    const WorkThread<int64> pool;
    pool.start (1, ITEM_PROC ([] (const int64& i) {
                    if (i == 0)
                        throw QOB::Exception (QOB::Plain<char> (first));
                    if (i == 1)
                        throw QOB::Exception (QOB::Plain<char> (second));
                    if (i == 10)
                        throw std::runtime_error ("not a library failure");
                }));
    pool.post_all (Array<int64>::make (0, 2));
    try {
        pool.join ();
        FAIL () << "no failure";
    } catch (const QOB::Exception& e) {
        EXPECT_EQ (e.message (), first);
    }
    // The second failure was dropped; the pool goes on.
    pool.join ();
    pool.post_all (Array<int64>::make (10, 11));
    try {
        pool.join ();
        FAIL () << "no failure";
    } catch (const QOB::Exception& e) {
        EXPECT_STREQ (e.message (), "unknown C++ exception");
    }
    pool.post_all (Array<int64>::make (20, 30));
    pool.join ();
}

TEST (WorkThreadThreads, ReleaseRunsTheBatchInHandAndNeverTheQueue) {
    RunLog log;
    std::atomic<bool> started = false;
    const WorkThread<int64> pool;
    // One worker, items 0 to 9: it holds 0-4 while 5-9 stay queued.
    pool.start (1, ITEM_PROC ([&] (const int64& i) {
                    if (i == 0) {
                        started = true;
                        wait_for_stop (pool);
                    }
                    log.add (i);
                }));
    pool.post_all (Array<int64>::make (0, 10));
    while (!started)
        std::this_thread::yield ();
    pool.release_work_thread ();
    EXPECT_EQ (log.items (), range_of (0, 5));
    // Stopped: it refuses work until it starts again; stopping again does
    // nothing.
    EXPECT_THROW (pool.post_all (Array<int64>::make (0, 1)), QOB::Exception);
    EXPECT_THROW (pool.join (), QOB::Exception);
    pool.release_work_thread ();
}

TEST (WorkThreadThreads, DestroyingTheLastReferenceWaitsForTheBatchInHand) {
    RunLog log;
    std::atomic<bool> started = false;
    {
        const WorkThread<int64> pool;
        pool.start (1, ITEM_PROC ([&] (const int64& i) {
                        if (i == 0) {
                            started = true;
                            std::this_thread::sleep_for (std::chrono::milliseconds (50));
                        }
                        log.add (i);
                    }));
        pool.post_all (Array<int64>::make (0, 10));
        while (!started)
            std::this_thread::yield ();
    }
    const std::vector<int64> ran = log.items ();
    ASSERT_GE (ran.size (), 5u);
    EXPECT_EQ (std::vector<int64> (ran.begin (), ran.begin () + 5), range_of (0, 5));
}

TEST (WorkThreadThreads, ReleasedPoolStartsAgain) {
    RunLog first;
    RunLog second;
    const WorkThread<int64> pool;
    pool.start (2, ITEM_PROC ([&] (const int64& i) { first.add (i); }));
    pool.post_all (Array<int64>::make (0, 4));
    pool.join ();
    pool.release_work_thread ();
    pool.start (3, ITEM_PROC ([&] (const int64& i) { second.add (i); }));
    pool.post_all (Array<int64>::make (0, 6));
    pool.join ();
    EXPECT_EQ (first.items ().size (), 4u);
    EXPECT_EQ (second.items ().size (), 6u);
}

TEST (WorkThreadThreads, SecondStartFailsAndLeavesTheRunning) {
    RunLog log;
    const WorkThread<int64> pool;
    pool.start (2, ITEM_PROC ([&] (const int64& i) { log.add (i); }));
    ITEM_PROC other ([] (const int64&) { fail_item (); });
    EXPECT_THROW (pool.start (2, std::move (other)), QOB::Exception);
    pool.post_all (Array<int64>::make (0, 8));
    pool.join ();
    EXPECT_EQ (log.items ().size (), 8u);
}

// The queue starts with room for one item per worker and is replaced when a
// post does not fit; pending items keep their place ahead of new ones.
TEST (WorkThreadThreads, PostIntoAFullQueueKeepsPostingOrder) {
    RunLog log;
    std::atomic<bool> gate = false;
    const WorkThread<int64> pool;
    pool.start (1, ITEM_PROC ([&] (const int64& i) {
                    while (!gate)
                        std::this_thread::yield ();
                    log.add (i);
                }));
    pool.post_all (Array<int64>::make (0, 10));
    pool.post_all (Array<int64>::make (10, 20));
    gate = true;
    pool.post_all (Array<int64>::make (20, 25));
    pool.join ();
    EXPECT_EQ (log.items (), range_of (0, 25));
}

TEST (WorkThreadThreads, ProcedureIsMovedIntoThePool) {
    const WorkThread<int64> pool;
    ITEM_PROC proc ([] (const int64&) {});
    pool.start (1, std::move (proc));
    EXPECT_FALSE (proc.exist ());
}

} // namespace
