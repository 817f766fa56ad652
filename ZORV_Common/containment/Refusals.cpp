#include "containment/Refusals.hpp"

#include "ConsistencyProc.hpp"

#include "qob_debugger.hpp"

#include <string>

namespace ZORV {

void report_outside (const QOB::String<char>& path) {
    QOB::console_blank_print ();
    QOB::console_error ("outside the project : ", path);
}

void refuse_outside (const bool& inside_the_project, const QOB::String<char>& path) {
    if (!inside_the_project)
        report_outside (path);
    dynamic_assert (inside_the_project);
}

void report_not_regular (const QOB::String<char>& path) {
    QOB::console_blank_print ();
    QOB::console_error ("not a regular file : ", path);
}

void refuse_not_regular (const bool& regular_file, const QOB::String<char>& path) {
    if (!regular_file)
        report_not_regular (path);
    dynamic_assert (regular_file);
}

void refuse_missing (const bool& file_found, const QOB::String<char>& path) {
    if (!file_found)
        ConsistencyProc::report_missing_file (path);
    dynamic_assert (file_found);
}

void refuse_backslash (const QOB::String<char>& path) {
    const bool path_without_backslash = QOB::text_of (path).find ('\\') == std::string::npos;
    if (!path_without_backslash) {
        QOB::console_blank_print ();
        QOB::console_error ("cannot take a path with a backslash : ", path);
    }
    dynamic_assert (path_without_backslash);
}

namespace {

// An empty PRINT line and ERROR "<problem><path> : <reason>" where the
// outcome is a failure; whether it was done.
bool report_unless_done (const QOB::FileOutcome& outcome, const QOB::Plain<char>& problem,
                         const QOB::String<char>& path) {
    if (outcome.done ())
        return true;
    QOB::console_blank_print ();
    QOB::console_error (problem, path, " : ", QOB::reason_of (outcome));
    return false;
}

} // namespace

void check_reached (const QOB::FileOutcome& outcome, const QOB::String<char>& path) {
    const bool path_reached = report_unless_done (outcome, "not reachable : ", path);
    dynamic_assert (path_reached);
}

void check_read (const QOB::FileOutcome& outcome, const QOB::String<char>& path) {
    const bool file_read = report_unless_done (outcome, "file not read : ", path);
    dynamic_assert (file_read);
}

void check_synced (const QOB::FileOutcome& outcome, const QOB::String<char>& folder) {
    const bool folder_synced = report_unless_done (outcome, "folder not synced : ", folder);
    dynamic_assert (folder_synced);
}

void check_file_synced (const QOB::FileOutcome& outcome, const QOB::String<char>& path) {
    const bool file_synced = report_unless_done (outcome, "file not synced : ", path);
    dynamic_assert (file_synced);
}

} // namespace ZORV
