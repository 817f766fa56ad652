/*
 * Runs the reconstruction library as if it were a command-line program. The constructor binds its
 * entry point, call_volmo_main builds the argument array and makes the call, and run_volmo_library
 * wraps that call with error reporting and the check of the result.
 */
#include "native/VOLMOHandle.hpp"

#include "native/NativeLibrary.hpp"
#include "native/LibraryObject.hpp"
#include "native/GuardedJob.hpp"
#include "STLStreamLogger.hpp"

#include "qob_debugger.hpp"
#include "qob_filesystem.hpp"

namespace ZORV {

VOLMOHandle::VOLMOHandle () {
    open_native_library (mDLL, "openMVG_volmo");
    link_entry (mDLL, mMainEntry, "run_volmo_main");
}

void call_volmo_main (const QOB::AutoRef<VOLMOHandle>& handle, const QOB::String<QOB::uint8>& run_type,
                      const QOB::String<char>& working_path, QOB::int64& result) {
    QOB::console_blank_print ();
    // Released while attached (a failure below), the logger detaches itself.
    QOB::AutoRef<STLStreamLogger> logger = QOB::AutoRef<STLStreamLogger>::make ();
    logger.to ().attach ();
    {
        // The library must not keep these texts beyond the call.
        QOB::String<char> program_argument = QOB::String<char> (QOB::int64 (1));
        QOB::String<char> run_type_argument = QOB::StringProc::cvt_ws_as (QOB::StringProc::cvt_u8s_u16s (run_type));
        QOB::String<char> folder_argument = QOB::FileSystemProc::parent_path (working_path);
        // An empty run type has no first character: refused here, before
        // the library is called.
        char* arguments[3] = {&program_argument.get (0), &run_type_argument.get (0), &folder_argument.get (0)};
        // The array holds bare pointers into the three strings above, so those strings must stay
        // alive and unchanged until the entry returns.
        const VOLMOHandle& volmo = handle.to ();
        const int exit_code = keep_native_message ([&] () { return volmo.mMainEntry (3, arguments); });
        result = QOB::int64 (exit_code);
    }
    logger.to ().detach ();
    QOB::console_blank_print ();
}

void run_volmo_library (const QOB::AutoRef<VOLMOHandle>& handle, const QOB::String<QOB::uint8>& run_type,
                        const QOB::String<char>& working_path, const QOB::Plain<char>& error_line) {
    // Stays -1 when the call throws before a result is stored, so a caught failure still fails the
    // final check: -1 is logged, then -1 == 0 is refused.
    QOB::int64 mMainReturnValue = -1;
    QOB::_CALL_TRY_ ([&] () { call_volmo_main (handle, run_type, working_path, mMainReturnValue); },
                     [&] () {
                         QOB::console_blank_print ();
                         QOB::console_error (error_line);
                     });
    // Logged before the check, so a nonzero result is on record when the check throws.
    QOB::console_debug ("return value = ", mMainReturnValue);
    dynamic_assert (mMainReturnValue == 0);
}

} // namespace ZORV
