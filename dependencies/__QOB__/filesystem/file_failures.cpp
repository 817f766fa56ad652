/*
 * Failures are logged first, with path and reason, and the check functions then fail a named
 * condition, so the log line is out before the condition fails.
 */
#include "filesystem/file_failures.hpp"
#include "filesystem/file_limits.hpp"

#include "qob_debugger.hpp"

namespace QOB {

void report_unsaved_because (const String<char>& path, const String<char>& reason) {
    console_error ("file not saved : ", path, " : ", reason);
}

void report_unsaved (const FileOutcome& outcome, const String<char>& path, const int64& size) {
    // The size is given here because the outcome carries only an error code. The bound itself is
    // excluded, so the line names 4294967293 as the largest size.
    if (outcome.is (FileOutcome::Kind::TOO_LARGE))
        report_unsaved_because (
            path, String<char>::make (size, " bytes, more than the writer takes (", FILE_SIZE_BOUND - 1, ")"));
    else if (outcome.is (FileOutcome::Kind::NOT_SYNCED))
        console_error ("file saved, folder not synced : ", path, " : ", reason_of (outcome));
    else if (!outcome.done ())
        report_unsaved_because (path, reason_of (outcome));
}

void check_saved (const FileOutcome& outcome, const String<char>& path, const int64& size) {
    report_unsaved (outcome, path, size);
    // NOT_SYNCED is not done either, so this condition fails even though the new file already
    // stands at the path.
    const bool file_saved = outcome.done ();
    dynamic_assert (file_saved);
}

void check_linked (const FileOutcome& outcome, const String<char>& link, const String<char>& existing) {
    if (!outcome.done ())
        console_error ("hard link failed : ", link, " -> ", existing, " : ", reason_of (outcome));
    // The local's name is the condition callers know, so renaming it changes the failure they see.
    const bool file_linked = outcome.done ();
    dynamic_assert (file_linked);
}

void check_folder_created (const FileOutcome& outcome, const String<char>& folder) {
    if (!outcome.done ())
        console_error ("folder not created : ", folder, " : ", reason_of (outcome));
    const bool folder_created = outcome.done ();
    dynamic_assert (folder_created);
}

} // namespace QOB
