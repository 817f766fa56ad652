#pragma once

// Building a hostile project folder, as one copied from a scanner or an
// upload may be: symbolic links where a step reads or writes, named pipes
// that nobody writes, folders a user may not write, names longer than a
// file system takes. And the proof that nothing beside the project was
// touched: a sentinel folder whose names and bytes are compared after the
// run.

#include "support/child_run.hpp"
#include "support/files.hpp"
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

namespace fs = std::filesystem;

// A folder "outside" beside the project (in root), which a hostile project
// points into: after the run it must hold the same names, links and bytes
// as when it was remembered.
class Sentinel {
public:
    // The folder holding files (name and bytes), remembered as it is.
    Sentinel (const fs::path& root, const std::map<std::string, std::string>& files) : mFolder (root / "outside") {
        fs::create_directories (mFolder);
        for (const auto& [name, bytes] : files)
            write_file (mFolder / name, bytes);
        remember ();
    }

    const fs::path& folder () const { return mFolder; }

    // Takes the folder as it is now as the state to keep, once a case has
    // put more there on purpose.
    void remember () { mBefore = contents (); }

    // Moves what is at path into the folder (a new empty folder when
    // nothing is there), leaves at path a link to it, and remembers the
    // folder so.
    void move_in_and_link (const fs::path& path) {
        const fs::path moved_to = mFolder / path.filename ();
        fs::create_directories (path.parent_path ());
        if (fs::exists (path))
            fs::rename (path, moved_to);
        else
            fs::create_directories (moved_to);
        fs::create_symlink (moved_to, path);
        remember ();
    }

    void expect_untouched () const { EXPECT_EQ (contents (), mBefore); }

private:
    // Every entry below the folder: a link as its target (never followed),
    // a folder as "folder", a file as its bytes; a special file is never
    // opened.
    std::map<std::string, std::string> contents () const {
        std::map<std::string, std::string> ret;
        std::error_code error;
        for (const fs::directory_entry& i : fs::recursive_directory_iterator (mFolder, error)) {
            const std::string name = fs::relative (i.path (), mFolder).string ();
            if (i.is_symlink ())
                ret[name] = "link to " + fs::read_symlink (i.path ()).string ();
            else if (i.is_directory ())
                ret[name] = "folder";
            else if (i.is_regular_file ())
                ret[name] = read_file (i.path ());
            else
                ret[name] = "special file";
        }
        return ret;
    }

    fs::path mFolder;
    std::map<std::string, std::string> mBefore;
};

// Replaces whatever is at path (a file, a link, a whole folder) by a
// symbolic link holding target as given: absolute, or relative to path's
// folder. Missing folders above path are made.
inline void link_at (const fs::path& path, const fs::path& target) {
    std::error_code ignored;
    fs::remove_all (path, ignored);
    fs::create_directories (path.parent_path ());
    fs::create_symlink (target, path);
}

// The same link written relative to path's folder, as a copied project
// holds it.
inline void relative_link_at (const fs::path& path, const fs::path& target) {
    fs::create_directories (path.parent_path ());
    link_at (path, fs::relative (target, path.parent_path ()));
}

// Replaces whatever is at path by a named pipe, which nobody ever writes: a
// step that opened it to read would wait for ever.
inline void pipe_at (const fs::path& path) {
    std::error_code ignored;
    fs::remove_all (path, ignored);
    fs::create_directories (path.parent_path ());
    ASSERT_EQ (::mkfifo (path.c_str (), 0644), 0) << path;
}

// A case's set-up that makes relative, in the project, a link to target in
// the sentinel folder ("" for the folder itself).
inline auto link_setup (const std::string& relative, const std::string& target) {
    return [relative, target] (const auto& project, const fs::path& outside) {
        link_at (project.project () / relative, outside / target);
    };
}

// The same, the link written relative to its folder.
inline auto relative_link_setup (const std::string& relative, const std::string& target) {
    return [relative, target] (const auto& project, const fs::path& outside) {
        relative_link_at (project.project () / relative, outside / target);
    };
}

// A case's set-up that makes relative, in the project, a named pipe.
inline auto pipe_setup (const std::string& relative) {
    return [relative] (const auto& project, const fs::path&) { pipe_at (project.project () / relative); };
}

// Makes folder read-only for the run. True when the mode binds it: as root,
// when a run can go as "nobody" (mUnprivileged, after open_to_everyone);
// otherwise when this user cannot write there either.
inline bool make_read_only (const fs::path& folder) {
    fs::permissions (folder, fs::perms (0555));
    if (::geteuid () == 0)
        return modes_bite ();
    return ::access (folder.c_str (), W_OK) != 0;
}

// The id of a process that has ended, as the temporary names of a killed
// run carry it.
inline pid_t ended_process_id () {
    const pid_t ret = ::fork ();
    if (ret == 0)
        ::_exit (0);
    ::waitpid (ret, nullptr, 0);
    return ret;
}

// The longest file name that the folder's file system takes.
inline std::size_t file_name_limit (const fs::path& folder) {
    const long limit = ::pathconf (folder.c_str (), _PC_NAME_MAX);
    return limit > 0 ? std::size_t (limit) : 255;
}

// The working path (ending with "/" itself) put for each "W/" in text, as
// the expected lines of a table are written. Only for such texts: a real
// path may hold "W/" too.
inline std::string with_working_path (std::string text, const std::string& working_path) {
    for (std::size_t i = text.find ("W/"); i != std::string::npos; i = text.find ("W/", i + working_path.size ()))
        text.replace (i, 2, working_path);
    return text;
}

// The run's log ends with lines, "W/" in them standing for the working
// path.
inline void expect_last_lines (const RunResult& run, std::vector<LogLine> lines, const std::string& working_path) {
    for (LogLine& i : lines)
        i.mMessage = with_working_path (i.mMessage, working_path);
    EXPECT_EQ (run.last_lines (lines.size ()), lines) << run.mStdout;
}

// The run ended at the step's assertion: exit code 1, the standard error
// starting with that assertion's text up to condition, and the log ending
// with lines ("W/" for the working path).
inline void expect_assertion_refused (const RunResult& run, const std::string& condition,
                                      const std::vector<LogLine>& lines, const std::string& working_path) {
    EXPECT_EQ (run.mExitCode, 1);
    EXPECT_EQ (run.mStderr.rfind ("dynamic_assert failed : " + condition, 0), 0u) << run.mStderr;
    expect_last_lines (run, lines, working_path);
}

// The run ended at a refusal: exit code 1, and the log ends with the
// assertion's empty PRINT line and error.
inline void expect_refusal_last (const RunResult& run, const std::string& error) {
    EXPECT_EQ (run.mExitCode, 1);
    ASSERT_GE (run.mLog.size (), 2u);
    EXPECT_EQ (run.mLog.back (), (LogLine{"ERROR", error})) << run.mStdout;
    EXPECT_EQ (*(run.mLog.end () - 2), (LogLine{"PRINT", ""}));
}

} // namespace test_support
