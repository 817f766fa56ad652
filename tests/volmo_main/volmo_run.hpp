#pragma once

// Running the reconstruction step the way a user does: zorv-run in a child
// process, its current directory chosen by the test (the module loads the
// library from there), on a project folder made in a temporary folder. What
// the run printed, logged and left behind is read back afterwards.

#include "support/files.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace volmo_test {

namespace fs = std::filesystem;

inline const fs::path BIN_DIR = ZORV_TEST_BIN_DIR;
inline const fs::path NO_ENTRY_DIR = BIN_DIR / "no-entry";

using test_support::read_file;
using test_support::write_file;

inline std::vector<std::string> split_lines (const std::string& text, const std::string& end) {
    std::vector<std::string> ret;
    std::size_t at = 0;
    while (at < text.size ()) {
        const std::size_t r1x = text.find (end, at);
        if (r1x == std::string::npos) {
            ret.push_back (text.substr (at));
            break;
        }
        ret.push_back (text.substr (at, r1x - at));
        at = r1x + end.size ();
    }
    return ret;
}

// Same file: the same device and inode.
inline bool same_inode (const fs::path& first, const fs::path& second) {
    struct stat r1x {};
    struct stat r2x {};
    if (::stat (first.c_str (), &r1x) != 0 || ::stat (second.c_str (), &r2x) != 0)
        return false;
    return r1x.st_dev == r2x.st_dev && r1x.st_ino == r2x.st_ino;
}

// The names in a folder, sorted; none when it does not exist.
inline std::vector<std::string> folder_names (const fs::path& folder) {
    std::vector<std::string> ret;
    std::error_code r1x;
    for (const fs::directory_entry& i : fs::directory_iterator (folder, r1x))
        ret.push_back (i.path ().filename ().string ());
    std::sort (ret.begin (), ret.end ());
    return ret;
}

struct LogLine {
    std::string mLevel;
    std::string mMessage;

    bool operator== (const LogLine&) const = default;
};

inline std::ostream& operator<< (std::ostream& out, const LogLine& line) {
    return out << "[" << line.mLevel << "] " << line.mMessage;
}

struct RunResult {
    int mExitCode = -1;
    std::string mStdout;
    std::string mStderr;
    std::vector<LogLine> mLog;

    bool logged (const LogLine& line) const { return std::find (mLog.begin (), mLog.end (), line) != mLog.end (); }

    // Whether a line at the level starts with the text.
    bool logged_prefix (const std::string& level, const std::string& text) const {
        for (const LogLine& i : mLog) {
            if (i.mLevel == level && i.mMessage.compare (0, text.size (), text) == 0)
                return true;
        }
        return false;
    }

    // The log with the parts that change from build to build and run to
    // run made fixed: the build time and the elapsed time.
    std::vector<LogLine> stable_log () const {
        std::vector<LogLine> ret = mLog;
        for (LogLine& i : ret) {
            for (const std::string& k : {std::string ("BUILD-TIME = "), std::string ("total time costs : ")}) {
                if (i.mMessage.compare (0, k.size (), k) == 0)
                    i.mMessage = k + "*";
            }
        }
        return ret;
    }
};

// Two INFO lines that the graph may play in either order (equal group and
// depth) put in the order given, when they stand side by side.
inline std::vector<LogLine> order_tie (std::vector<LogLine> log, const std::string& first, const std::string& second) {
    for (std::size_t i = 0; i + 1 < log.size (); i++) {
        if (log[i] == LogLine{"INFO", second} && log[i + 1] == LogLine{"INFO", first})
            std::swap (log[i], log[i + 1]);
    }
    return log;
}

// "[HH:MM:SS][LEVEL] : message" CR LF, taken apart.
inline std::vector<LogLine> read_console_log (const fs::path& path) {
    std::vector<LogLine> ret;
    for (const std::string& i : split_lines (read_file (path), "\r\n")) {
        const std::size_t r1x = i.find ("][");
        const std::size_t r2x = i.find ("] : ", r1x == std::string::npos ? 0 : r1x);
        if (r1x == std::string::npos || r2x == std::string::npos) {
            ADD_FAILURE () << "not a log line: " << i;
            continue;
        }
        ret.push_back (LogLine{i.substr (r1x + 2, r2x - r1x - 2), i.substr (r2x + 4)});
    }
    return ret;
}

// zorv-run VOLMOMainProcess project, started in current; its output goes to
// files beside the project.
inline RunResult run_step (const fs::path& project, const fs::path& current = BIN_DIR) {
    RunResult ret;
    const fs::path r1x = project.parent_path () / "stdout.txt";
    const fs::path r2x = project.parent_path () / "stderr.txt";
    const std::string r3x = (BIN_DIR / "zorv-run").string ();
    const pid_t r4x = ::fork ();
    if (r4x == 0) {
        const int r5x = ::open (r1x.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int r6x = ::open (r2x.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (r5x < 0 || r6x < 0 || ::chdir (current.c_str ()) != 0)
            ::_exit (126);
        ::dup2 (r5x, 1);
        ::dup2 (r6x, 2);
        ::execl (r3x.c_str (), "zorv-run", "VOLMOMainProcess", project.c_str (), static_cast<char*> (nullptr));
        ::_exit (127);
    }
    int r7x = 0;
    if (r4x < 0 || ::waitpid (r4x, &r7x, 0) != r4x) {
        ADD_FAILURE () << "zorv-run not started";
        return ret;
    }
    ret.mExitCode = WIFEXITED (r7x) ? WEXITSTATUS (r7x) : 128 + WTERMSIG (r7x);
    ret.mStdout = read_file (r1x);
    ret.mStderr = read_file (r2x);
    ret.mLog = read_console_log (project / "console.log");
    return ret;
}

// A temporary folder holding one project folder "scan07"; removed at the end.
class ProjectFolder {
public:
    ProjectFolder () {
        std::string r1x = (fs::temp_directory_path () / "zorv-volmo-XXXXXX").string ();
        EXPECT_NE (::mkdtemp (r1x.data ()), nullptr);
        mRoot = r1x;
        fs::create_directories (project ());
    }

    ~ProjectFolder () {
        std::error_code r1x;
        fs::remove_all (mRoot, r1x);
    }

    ProjectFolder (const ProjectFolder&) = delete;
    ProjectFolder& operator= (const ProjectFolder&) = delete;

    const fs::path& root () const { return mRoot; }

    fs::path project () const { return mRoot / "scan07"; }

    // The working path as the step prints and joins it.
    std::string working_path () const { return project ().string () + "/"; }

    // Enables the step with this run type.
    void enable (const std::string& run_type) const {
        write_file (project () / "caches/split_data.json",
                    "{\"Common\":{\"volmo_type\":\"" + run_type + "\"},\"VOLMOMainProcess\":{}}");
    }

    void write (const std::string& relative, const std::string& text) const {
        write_file (project () / relative, text);
    }

    std::string read (const std::string& relative) const { return read_file (project () / relative); }

    bool exists (const std::string& relative) const { return fs::exists (project () / relative); }

private:
    fs::path mRoot;
};

} // namespace volmo_test
