#pragma once

// The refusal and failure lines of the module's operations on a project's
// files, each worded here alone. Each logs what it refuses, naming the
// path (and the system's reason where the system refused), then fails the
// condition its callers know; the report_ forms only log, for a caller
// whose own condition fails next.

#include "qob_filesystem.hpp"

namespace ZORV {

// An empty PRINT line and ERROR "outside the project : <path>".
void report_outside (const QOB::String<char>& path);

// The same, then a failed "inside_the_project", unless inside.
void refuse_outside (const bool& inside_the_project, const QOB::String<char>& path);

// An empty PRINT line and ERROR "not a regular file : <path>".
void report_not_regular (const QOB::String<char>& path);

// The same, then a failed "regular_file", unless it is one.
void refuse_not_regular (const bool& regular_file, const QOB::String<char>& path);

// ERROR "missing file : <path>" (after an empty PRINT line), then a failed
// "file_found", unless it was found.
void refuse_missing (const bool& file_found, const QOB::String<char>& path);

// A path that holds a backslash, which the steps read as a separator and
// the system as part of a name, so that it would lead elsewhere than it
// says: an empty PRINT line and ERROR "cannot take a path with a backslash
// : <path>", then a failed "path_without_backslash", unless it holds none.
void refuse_backslash (const QOB::String<char>& path);

// A path the system refused to reach (no right to pass or to list, a loop
// of links): an empty PRINT line and ERROR "not reachable : <path> :
// <reason>", then a failed "path_reached", unless done.
void check_reached (const QOB::FileOutcome& outcome, const QOB::String<char>& path);

// An empty PRINT line and ERROR "file not read : <path> : <reason>", then
// a failed "file_read", unless done.
void check_read (const QOB::FileOutcome& outcome, const QOB::String<char>& path);

// An empty PRINT line and ERROR "folder not synced : <folder> : <reason>",
// then a failed "folder_synced", unless done.
void check_synced (const QOB::FileOutcome& outcome, const QOB::String<char>& folder);

// An empty PRINT line and ERROR "file not synced : <path> : <reason>",
// then a failed "file_synced", unless done.
void check_file_synced (const QOB::FileOutcome& outcome, const QOB::String<char>& path);

} // namespace ZORV
