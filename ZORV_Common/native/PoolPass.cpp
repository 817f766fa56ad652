/*
 * Runs items on a worker pool, alone or as the middle of a library pass. run_pool_pass puts
 * preparation, run_on_pool and the final code under one guard, so a failure in one skips the rest
 * and becomes the error line. run_on_pool by itself lets the failure reach its caller.
 */
#include "native/PoolPass.hpp"

#include "native/GuardedJob.hpp"
#include "STLStreamLogger.hpp"
#include "frame/TimeCost.hpp"

#include "qob_debugger.hpp"

#include <utility>

namespace ZORV {

using QOB::int64;
using QOB::VAR_ZERO;

void run_on_pool (const int64& workers, const QOB::Array<int64>& items, QOB::Function<void (const int64&)>&& job) {
    // Released on a failure, the pool stops its workers.
    QOB::WorkThread<int64> pool;
    // The workers use job by reference, which holds because join waits for them before this
    // function returns.
    pool.start (QOB::WorkThread<int64>::worker_count (workers),
                QOB::Function<void (const int64&)> (
                    [&job] (const int64& i) { keep_native_message ([&] () { job.invoke (i); }); }));
    QOB::console_debug ("async processing ", items.length ());
    pool.post_all (items);
    // The clock starts after posting, so the printed time leaves out the posting itself.
    const QOB::TimePoint started = QOB::TimePoint::monotonic ();
    pool.join ();
    pool.release_work_thread ();
    print_time_costs (started, QOB::TimePoint::monotonic ());
}

void run_pool_pass (const QOB::Plain<char>& error_line, PoolPass& pass) {
    int64 mMainReturnValue = -1;
    QOB::_CALL_TRY_ (
        [&] () {
            QOB::console_blank_print ();
            // Released on a failure, the logger detaches itself and the pool
            // stops its workers.
            QOB::AutoRef<STLStreamLogger> logger = QOB::AutoRef<STLStreamLogger>::make ();
            logger.to ().attach ();
            keep_native_message ([&] () { pass.mPrepare.invoke (); });
            run_on_pool (pass.mWorkers, pass.mItems, std::move (pass.mJob));
            // Stored before the check, so a final code of 5 fails the pass and is still printed as
            // 5, not -1.
            mMainReturnValue = keep_native_message ([&] () { return pass.mFinalCode.invoke (); });
            dynamic_assert (mMainReturnValue == VAR_ZERO);
            logger.to ().detach ();
            QOB::console_blank_print ();
        },
        [&] () {
            QOB::console_blank_print ();
            QOB::console_error (error_line);
        });
    QOB::console_debug ("return value = ", mMainReturnValue);
}

} // namespace ZORV
