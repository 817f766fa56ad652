#pragma once

// Work on a pool of workers, as the steps that hand their items to a native
// library run them: the items posted at once, the count and the time they
// took reported. (The mesh step labels its faces on a pool of its own,
// whose "async processing" line has no count.) On it,
// one library pass on a worker pool, as the image steps run it: the library
// is prepared on the calling thread, every item goes to one job on the pool,
// and the library's final code decides whether the pass succeeded. A failed
// pass is reported on the console only, so that the run goes on.

#include "qob_thread.hpp"

namespace ZORV {

// Runs job once for every item on a pool of WorkThread<int64>::worker_count
// (workers) workers and waits for all of them: DEBUG "async processing "
// with the count before the items are posted (so that it precedes every
// line of the jobs), then "time costs : " with the time they took. A native
// library's exception keeps its text (keep_native_message). The first
// failure of an item is raised here, once no item runs any more.
void run_on_pool (const QOB::int64& workers, const QOB::Array<QOB::int64>& items,
                  QOB::Function<void (const QOB::int64&)>&& job);

struct PoolPass {
    // Runs first, with the library's output captured: its DEBUG line and the
    // library's initialisation.
    QOB::Function<void ()> mPrepare;
    // The configured worker count; the pool runs at least one worker.
    QOB::int64 mWorkers = 0;
    QOB::Array<QOB::int64> mItems;
    // One item on a worker; the pool takes it over.
    QOB::Function<void (const QOB::int64&)> mJob;
    // The library's code once every item is done; 0 means success.
    QOB::Function<QOB::int64 ()> mFinalCode;
};

// Between two empty PRINT lines, with std::cout and std::cerr captured:
// prepare, "async processing " and the item count, the items on the pool,
// "time costs : ", the final code, which must be 0. A failure on the way
// (a job's included) prints an empty line and error_line at ERROR. Either
// way the pass ends with DEBUG "return value = " and the final code, or -1
// when it was never read.
void run_pool_pass (const QOB::Plain<char>& error_line, PoolPass& pass);

} // namespace ZORV
