#pragma once

// A library job of a step whose failure is reported and survived: the empty
// line and the step's ERROR line, then "return value = " with the result,
// which stays -1 unless the job set it.

#include "qob_debugger.hpp"

#include <exception>

namespace ZORV {

// Runs a call into a native library. An exception of the library's own
// kind is logged with its text (ERROR "library exception : "), then goes on
// as it is, so that the reason of the failure is never lost.
template <class CALL>
decltype (auto) keep_native_message (CALL&& call) {
    try {
        return call ();
    } catch (const QOB::Exception&) {
        throw;
    } catch (const std::exception& e) {
        QOB::console_error ("library exception : ", QOB::String<char> (e.what ()));
        throw;
    }
}

template <class JOB>
void run_guarded_job (const QOB::Plain<char>& error, const JOB& job) {
    QOB::int64 result = -1;
    QOB::_CALL_TRY_ ([&] () { keep_native_message ([&] () { job (result); }); },
                     [&error] () {
                         QOB::console_blank_print ();
                         QOB::console_error (error);
                     });
    QOB::console_debug ("return value = ", result);
}

} // namespace ZORV
