#pragma once

// Containment: the module's own checks and file operations in a project
// folder, which comes from outside and so may hold links that lead out of
// it or special files in a file's place, and may be changed while a step
// runs.
//
// Every path is resolved beneath the project folder at the moment it is
// used: relative links that stay inside are followed, while a ".." above the
// folder, a link that leads out of it and an absolute link (whose meaning
// would depend on where the project lies) are refused, a dangling link
// being judged by where it points. An operation acts on the last component
// relative to its folder as it was resolved, never following a link there.
// No answer is kept: each check and each operation resolves anew.
//
// Each function takes the working path (the project folder, ending with a
// separator) and a path below it, as the step composes it. A refusal logs
// an empty PRINT line and ERROR "outside the project : " or "not a regular
// file : " with the path, then fails.

#include "qob_filesystem.hpp"

namespace ZORV {

class Containment {
public:
    // ---- checks, made before anything is written

    // The folder lies inside the project: the levels that exist, and every
    // link on the way, resolved beneath it; levels still to be made lie
    // where the nearest existing one does.
    static void check_folder (const QOB::String<char>& working_path, const QOB::String<char>& folder);

    // An output that a library or script writes: its folder lies inside the
    // project, and nothing but a regular file stands at the path (a symbolic
    // link there is refused).
    static void check_output (const QOB::String<char>& working_path, const QOB::String<char>& path);

    // An input named inside the project that a library or script reads:
    // when anything is at the path, it resolves inside the project to a
    // regular file. The file is never opened.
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

    // Whether the path resolves inside the project to something that exists.
    static bool inside (const QOB::String<char>& working_path, const QOB::String<char>& path);

    // ---- the module's own operations, each resolved when it acts

    // Creates the folder and its missing levels.
    static void build_folder (const QOB::String<char>& working_path, const QOB::String<char>& folder);

    // Deletes the file; a missing one is no error.
    static void erase_file (const QOB::String<char>& working_path, const QOB::String<char>& path);

    // Replaces the file whole (QOB::FileSystemProc::save_file).
    static void save_file (const QOB::String<char>& working_path, const QOB::String<char>& path,
                           const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>>& data);

    // link becomes a hard link to the regular file that existing resolves
    // to, never to a link itself (QOB::FileSystemProc::relink_file).
    static void relink_file (const QOB::String<char>& working_path, const QOB::String<char>& link,
                             const QOB::String<char>& existing);

    // The whole file, checked as check_input checks an input.
    static QOB::Buffer<QOB::uint8> load_file (const QOB::String<char>& working_path, const QOB::String<char>& path);

    // ---- outputs a native library or script writes

    // Right before the call that writes path: its folder lies inside the
    // project; a link there is refused (as leading outside the project when
    // it does), and so is a special file; a regular file there that has
    // other names (a delivered copy in results/, a file the project was
    // copied with) is first given a copy of its own with the same bytes, so
    // that no other name of it changes when the library rewrites it. A
    // folder there is left to the library.
    static void prepare_output (const QOB::String<char>& working_path, const QOB::String<char>& path);

    // The same for everything that stands in a folder handed over for
    // output: a link there that leads out of the project or a special file
    // is refused, a regular file with other names gets a copy of its own;
    // links inside the project and folders are left as they are.
    static void prepare_output_folder (const QOB::String<char>& working_path, const QOB::String<char>& folder);
};

} // namespace ZORV
