#include "native/PoolPass.hpp"

#include "native/GuardedJob.hpp"
#include "STLStreamLogger.hpp"
#include "frame/TimeCost.hpp"

#include "qob_debugger.hpp"

#include <utility>

namespace ZORV {

using QOB::int64;
using QOB::VAR_ZERO;

void run_pool_pass (const QOB::Plain<char>& error_line, PoolPass& pass) {
    int64 mMainReturnValue = -1;
    QOB::_CALL_TRY_ (
        [&] () {
            QOB::console_blank_print ();
            // Released on a failure, the logger detaches itself and the pool
            // stops its workers.
            QOB::AutoRef<STLStreamLogger> rax = QOB::AutoRef<STLStreamLogger>::make ();
            rax.to ().attach ();
            keep_native_message ([&] () { pass.mPrepare.invoke (); });
            QOB::AutoRef<QOB::WorkThread<int64>> rbx = QOB::AutoRef<QOB::WorkThread<int64>>::make ();
            // A worker keeps a library exception's text in the log too.
            QOB::Function<void (const int64&)> r3x = std::move (pass.mJob);
            rbx.to ().start (QOB::WorkThread<int64>::worker_count (pass.mWorkers),
                             QOB::Function<void (const int64&)> (
                                 [&r3x] (const int64& i) { keep_native_message ([&] () { r3x.invoke (i); }); }));
            // Before the items are posted, so that this line precedes every
            // line of the jobs.
            QOB::console_debug ("async processing ", pass.mItems.length ());
            rbx.to ().post_all (pass.mItems);
            const QOB::TimePoint r1x = QOB::TimePoint::monotonic ();
            rbx.to ().join ();
            rbx.to ().release_work_thread ();
            const QOB::TimePoint r2x = QOB::TimePoint::monotonic ();
            QOB::print_time_cost ("time costs : ", format_time_cost (r1x, r2x));
            mMainReturnValue = keep_native_message ([&] () { return pass.mFinalCode.invoke (); });
            dynamic_assert (mMainReturnValue == VAR_ZERO);
            rax.to ().detach ();
            QOB::console_blank_print ();
        },
        [&] () {
            QOB::console_blank_print ();
            QOB::console_error (error_line);
        });
    QOB::console_debug ("return value = ", mMainReturnValue);
}

} // namespace ZORV
