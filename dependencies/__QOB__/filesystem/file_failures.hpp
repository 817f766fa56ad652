#pragma once

// The failure lines of the file operations, each worded here alone. A
// caller that acts on a path logs the line that names the path and why,
// then fails the condition that its callers know.

#include "filesystem/file_outcome.hpp"

namespace QOB {

// ERROR "file not saved : <path> : <reason>" (a save larger than the writer
// takes gives its size), or "file saved, folder not synced : <path> :
// <reason>"; nothing when the save was done.
void report_unsaved (const FileOutcome& outcome, const String<char>& path, const int64& size);

// ERROR "file not saved : <path> : <reason>", for a save that failed
// before it reached the file system (the bytes could not be made).
void report_unsaved_because (const String<char>& path, const String<char>& reason);

// The same, then a failed "file_saved" unless the save was done.
void check_saved (const FileOutcome& outcome, const String<char>& path, const int64& size);

// ERROR "hard link failed : <link> -> <existing> : <reason>", then a failed
// "file_linked", unless the link was made.
void check_linked (const FileOutcome& outcome, const String<char>& link, const String<char>& existing);

// ERROR "folder not created : <folder> : <reason>", then a failed
// "folder_created", unless the folder is there.
void check_folder_created (const FileOutcome& outcome, const String<char>& folder);

} // namespace QOB
