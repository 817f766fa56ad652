#pragma once

// One library pass on a worker pool, as the image steps run it: the library
// is prepared on the calling thread, every item goes to one job on the pool,
// and the library's final code decides whether the pass succeeded. A failed
// pass is reported on the console only, so that the run goes on.

#include "qob_thread.hpp"

namespace ZORV {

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
