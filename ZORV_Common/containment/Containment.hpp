#pragma once

// Containment: the module's own checks and file operations in a project
// folder, which comes from outside and so may hold links that lead out of
// it or special files in a file's place.

#include "qob_filesystem.hpp"

namespace ZORV {

class Containment {
public:
    // A project folder comes from outside, so its links and special files
    // are checked before the step writes, links, creates, erases or reads
    // there, or hands a library or script a path there. Each check takes the
    // working path (the project folder, ending with a separator) and a path
    // below it; a link that stays inside the project is allowed. A refusal
    // logs ERROR "outside the project : " or "not a regular file : " with
    // the path, then fails.

    // The folder's real path (of the nearest level that exists, every link
    // followed) lies inside the project's real path.
    static void check_folder (const QOB::String<char>& working_path, const QOB::String<char>& folder);

    // An output that a library or script writes: its folder lies inside the
    // project, and nothing but a regular file stands at the path (a symbolic
    // link there is refused).
    static void check_output (const QOB::String<char>& working_path, const QOB::String<char>& path);

    // An input named inside the project that a library or script reads:
    // when anything is at the path, it is a regular file whose real path
    // lies inside the project. The file is never opened.
    static void check_input (const QOB::String<char>& working_path, const QOB::String<char>& path);

    // The same for an input that a project file names relative to the
    // working folder; an empty name names the working folder itself, which
    // a library gets as it is, and is not checked.
    static void check_named_input (const QOB::String<char>& working_path, const QOB::String<char>& relative);

    // The same for a file that must be there: a missing one logs "missing
    // file : " and fails.
    static void check_file (const QOB::String<char>& working_path, const QOB::String<char>& path);

    // Whether anything stands at the path, a dangling link included.
    static bool anything_at (const QOB::String<char>& path);

    // Whether the path's real path lies inside the project; false when it
    // cannot be resolved.
    static bool inside (const QOB::String<char>& working_path, const QOB::String<char>& path);

    // Folder creation, erasing and whole-file saves below the project, each
    // after the check of its folder.
    static void build_folder (const QOB::String<char>& working_path, const QOB::String<char>& folder);
    static void erase_file (const QOB::String<char>& working_path, const QOB::String<char>& path);
    static void save_file (const QOB::String<char>& working_path, const QOB::String<char>& path,
                           const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>>& data);
};

} // namespace ZORV
