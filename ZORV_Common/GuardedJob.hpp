#pragma once

// A library job of a step whose failure is reported and survived: the empty
// line and the step's ERROR line, then "return value = " with the result,
// which stays -1 unless the job set it.

#include "qob_debugger.hpp"

namespace ZORV {

template <class JOB>
void run_guarded_job (const QOB::Plain<char>& error, const JOB& job) {
    QOB::int64 rax = -1;
    QOB::_CALL_TRY_ ([&] () { job (rax); },
                     [&error] () {
                         QOB::console_blank_print ();
                         QOB::console_error (error);
                     });
    QOB::console_debug ("return value = ", rax);
}

} // namespace ZORV
