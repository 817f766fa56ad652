#pragma once

// WorkThread<int64>: a pool of worker threads that runs one procedure once per
// posted item. Items leave one shared queue in posting order, in batches that
// a worker takes under the pool lock and then runs without any lock; a batch
// is the queue length divided by the worker count plus the idle count,
// rounded up, so batches shrink as the queue empties. Each item runs with the
// thread context of the thread that posted it (thread_context.hpp).
//
// join waits until every posted item has run, or until an item has failed.
// After a failure no worker takes a new batch: join rethrows the failure once
// the batches already taken have finished, and the items still queued never
// run. So when join throws, no item is running any more, and whatever the
// procedure uses may go with the caller's scope.
//
// Stopping the pool (release_work_thread, or the end of its last reference)
// lets each worker finish the batch it holds, never runs what is queued, and
// joins every thread.

#include "array/array.hpp"
#include "array/list.hpp"
#include "core/function.hpp"
#include "extend/strong_ref.hpp"

namespace QOB {

template <class ITEM>
class WorkThread;

template <>
class WorkThread<int64> {
    struct THIS_PACK;
    struct THREAD_PACK;

public:
    struct Private {
        class ThreadBinder;
        class ThreadCounter;
    };

    // A pool that is not started: no thread runs.
    WorkThread ();
    ~WorkThread () noexcept;

    WorkThread (const WorkThread&) = delete;
    WorkThread& operator= (const WorkThread&) = delete;

    // Starts count workers running proc; proc is moved in.
    void start (const int64& count, Function<void (const int64&)>&& proc) const;

    // Queues every item, index 0 first.
    void post_all (const Array<int64>& items) const;

    // Rethrows the first failure of an item that no join has reported yet.
    void join () const;

    // Stops the workers and joins them; the pool may be started again.
    void release_work_thread () const;

    // The number of workers for a configured count: capped at the hardware
    // thread count when that is known (above 0), and never below 1.
    static int64 worker_count (const int64& configured);
    static int64 worker_count (const int64& configured, const int64& hardware);

private:
    static void static_destroy (THIS_PACK& this_);
    static void static_execute (THIS_PACK& this_, const int64& index);
    static void static_poll (THIS_PACK& this_, const int64& index, List<int64>& batch);
    static void static_record (THIS_PACK& this_, const Exception& failure);

    StrongRef<THREAD_PACK> mThis;
};

} // namespace QOB
