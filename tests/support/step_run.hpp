#pragma once

// Running a processing step the way a user does: zorv-run in a child process,
// its current directory chosen by the test (the module loads its libraries
// from there), on a project folder made in a temporary folder. What the run
// printed, logged and left behind is read back afterwards.

#include "support/call_filter.hpp"
#include "support/files.hpp"
#include "support/own_mounts.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

namespace fs = std::filesystem;

inline const fs::path BIN_DIR = ZORV_TEST_BIN_DIR;

inline std::vector<std::string> split_lines (const std::string& text, const std::string& end) {
    std::vector<std::string> ret;
    std::size_t at = 0;
    while (at < text.size ()) {
        const std::size_t found = text.find (end, at);
        if (found == std::string::npos) {
            ret.push_back (text.substr (at));
            break;
        }
        ret.push_back (text.substr (at, found - at));
        at = found + end.size ();
    }
    return ret;
}

// Same file: the same device and inode.
inline bool same_inode (const fs::path& first, const fs::path& second) {
    struct stat first_status {};
    struct stat second_status {};
    if (::stat (first.c_str (), &first_status) != 0 || ::stat (second.c_str (), &second_status) != 0)
        return false;
    return first_status.st_dev == second_status.st_dev && first_status.st_ino == second_status.st_ino;
}

// The names in a folder, sorted; none when it does not exist.
inline std::vector<std::string> folder_names (const fs::path& folder) {
    std::vector<std::string> ret;
    std::error_code error;
    for (const fs::directory_entry& i : fs::directory_iterator (folder, error))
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

    // The last count lines of the log (all of them when it is shorter).
    std::vector<LogLine> last_lines (const std::size_t& count) const {
        return std::vector<LogLine> (mLog.end () - std::ptrdiff_t (std::min (count, mLog.size ())), mLog.end ());
    }

    // The last ERROR line, which names a refusal (a failure in initialize is
    // followed by the host's FATAL line); an empty line when there is none.
    LogLine last_error () const {
        const auto found =
            std::find_if (mLog.rbegin (), mLog.rend (), [] (const LogLine& line) { return line.mLevel == "ERROR"; });
        return found == mLog.rend () ? LogLine{} : *found;
    }

    // The INFO lines in order: the names of the nodes that played.
    std::vector<std::string> info_lines () const {
        std::vector<std::string> ret;
        for (const LogLine& i : mLog) {
            if (i.mLevel == "INFO")
                ret.push_back (i.mMessage);
        }
        return ret;
    }

    // The log with the parts that change from build to build and run to
    // run made fixed: the build time and the elapsed times.
    std::vector<LogLine> stable_log () const {
        std::vector<LogLine> ret = mLog;
        for (LogLine& i : ret) {
            for (const std::string& k :
                 {std::string ("BUILD-TIME = "), std::string ("total time costs : "), std::string ("time costs : ")}) {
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
        const std::size_t level_end = i.find ("][");
        const std::size_t message_start = i.find ("] : ", level_end == std::string::npos ? 0 : level_end);
        if (level_end == std::string::npos || message_start == std::string::npos) {
            ADD_FAILURE () << "not a log line: " << i;
            continue;
        }
        ret.push_back (LogLine{i.substr (level_end + 2, message_start - level_end - 2), i.substr (message_start + 4)});
    }
    return ret;
}

// The user id of "nobody", under which an unprivileged run goes.
inline constexpr uid_t UNPRIVILEGED_ID = 65534;

// How a step is started: the current directory (where the module looks for
// its libraries), the host program, and variables added to or replaced in
// the environment (PATH, a stand-in's controls).
struct RunOptions {
    fs::path mCurrent = BIN_DIR;
    fs::path mHost = BIN_DIR / "zorv-run";
    std::map<std::string, std::string> mEnvironment;
    // Run as the unprivileged user "nobody" when the tests run as root, so
    // that file modes are obeyed as they are for a user (root passes them
    // by). The folders it uses must be open to it: see open_to_everyone.
    bool mUnprivileged = false;
    // The user (and group) an unprivileged run goes as.
    uid_t mUserId = UNPRIVILEGED_ID;
    // The umask of the run; -1 keeps that of the tests.
    int mUmask = -1;
    // Seconds after which the run is ended by SIGALRM (exit code 142), so
    // that a run that would block for ever (on a named pipe, say) fails the
    // test instead of hanging it; 0 sets no limit.
    unsigned mTimeLimit = 0;
    // Run where /proc is not mounted, as in a chroot or a minimal
    // container: see proc_hiding_refused.
    bool mWithoutProc = false;
    // System calls refused to the run, as a kernel or a container that
    // lacks them refuses them (see call_filter.hpp); none when empty.
    std::vector<CallRule> mRefusedCalls = {};
    // The most descriptors the run may hold open (ulimit -n); 0 keeps the
    // limit of the tests.
    rlim_t mOpenFileLimit = 0;
};

// Unmounts /proc for this process alone, in a mount namespace of its own;
// false (errno set) when it cannot.
inline bool hide_proc () {
    return enter_own_mount_namespace () && ::umount2 ("/proc", MNT_DETACH) == 0;
}

// Why a run cannot be made without /proc here: only root may make a mount
// namespace of its own; empty when it can. Found once, by a child that
// tries.
inline const std::string& proc_hiding_refused () {
    static const std::string ret = [] () -> std::string {
#if defined(__SANITIZE_ADDRESS__)
        // It finds the main thread's stack through /proc, and without it
        // takes every exception for a stack overflow.
        return "the address sanitizer needs /proc";
#endif
        if (::geteuid () != 0)
            return "the tests do not run as root, and only root may unmount /proc for a run of its own";
        const pid_t child = ::fork ();
        if (child == 0)
            ::_exit (hide_proc () && ::access ("/proc/self", F_OK) != 0 ? 0 : errno == 0 ? 1 : errno);
        int status = 0;
        if (child < 0 || ::waitpid (child, &status, 0) != child || !WIFEXITED (status))
            return "no child to try it";
        if (WEXITSTATUS (status) == 0)
            return "";
        return "/proc cannot be unmounted for a run here: " + std::string (std::strerror (WEXITSTATUS (status)));
    }();
    return ret;
}

// The address sanitizer's options of this process with option added, for
// a run that needs it; a build without the sanitizer ignores them.
inline std::string asan_options_with (const std::string& option) {
    const char* const current = std::getenv ("ASAN_OPTIONS");
    return (current == nullptr || *current == 0 ? std::string () : std::string (current) + ":") + option;
}

// Makes the folder and everything below it readable and writable by every
// user (folders searchable too), so that an unprivileged run can work there.
// A file that its owner may run (a script, a stand-in) stays runnable, by
// everyone.
inline void open_to_everyone (const fs::path& root) {
    std::error_code error;
    fs::permissions (root, fs::perms::all, error);
    for (const fs::directory_entry& i : fs::recursive_directory_iterator (root, error)) {
        if (i.is_symlink ())
            continue;
        const bool runnable = (i.status ().permissions () & fs::perms::owner_exec) != fs::perms::none;
        fs::permissions (i.path (), i.is_directory () || runnable ? fs::perms::all : fs::perms (0666), error);
    }
}

// Starts zorv-run with arguments, its output in files in output_folder, in
// a process group of its own when own_group is set; the child's id, or -1.
inline pid_t start_host (const std::vector<std::string>& arguments, const fs::path& output_folder,
                         const RunOptions& options, const bool& own_group) {
    const fs::path stdout_path = output_folder / "stdout.txt";
    const fs::path stderr_path = output_folder / "stderr.txt";
    std::vector<std::string> words = {"zorv-run"};
    words.insert (words.end (), arguments.begin (), arguments.end ());
    std::vector<char*> argv;
    for (std::string& i : words)
        argv.push_back (i.data ());
    argv.push_back (nullptr);
    const std::string host = options.mHost.string ();
    const pid_t ret = ::fork ();
    if (ret == 0) {
        if (own_group)
            ::setpgid (0, 0);
        const int stdout_file = ::open (stdout_path.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int stderr_file = ::open (stderr_path.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (stdout_file < 0 || stderr_file < 0 || ::chdir (options.mCurrent.c_str ()) != 0)
            ::_exit (126);
        for (const auto& [name, value] : options.mEnvironment)
            ::setenv (name.c_str (), value.c_str (), 1);
        // The alarm outlives the exec below.
        if (options.mTimeLimit > 0)
            ::alarm (options.mTimeLimit);
        const struct rlimit open_files = {options.mOpenFileLimit, options.mOpenFileLimit};
        if (options.mOpenFileLimit > 0 && ::setrlimit (RLIMIT_NOFILE, &open_files) != 0)
            ::_exit (121);
        if (options.mWithoutProc && !hide_proc ())
            ::_exit (124);
        if (options.mUnprivileged && ::geteuid () == 0 &&
            (::setgroups (0, nullptr) != 0 || ::setgid (options.mUserId) != 0 || ::setuid (options.mUserId) != 0))
            ::_exit (125);
        if (options.mUmask >= 0)
            ::umask (mode_t (options.mUmask));
        ::dup2 (stdout_file, 1);
        ::dup2 (stderr_file, 2);
        // Last, so that nothing the child does to set the run up is refused.
        if (!options.mRefusedCalls.empty () && !refuse_calls (options.mRefusedCalls))
            ::_exit (122);
        ::execv (host.c_str (), argv.data ());
        ::_exit (127);
    }
    return ret;
}

// zorv-run with any arguments (none, a wrong step name, a project that is
// no folder), its output in files in output_folder. The console log is not
// read: the run may have had none to write, or only a pipe or a link in its
// place.
inline RunResult run_host (const std::vector<std::string>& arguments, const fs::path& output_folder,
                           const RunOptions& options = {}) {
    RunResult ret;
    const pid_t child = start_host (arguments, output_folder, options, false);
    int status = 0;
    if (child < 0 || ::waitpid (child, &status, 0) != child) {
        ADD_FAILURE () << "zorv-run not started";
        return ret;
    }
    ret.mExitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    ret.mStdout = read_file (output_folder / "stdout.txt");
    ret.mStderr = read_file (output_folder / "stderr.txt");
    return ret;
}

// zorv-run <step> <project>, killed with everything it started (SIGKILL to
// its process group, as a user's kill or a power cut would end it) once the
// file marker exists, or after seconds; whether the marker came first.
inline bool run_step_killed_at (const std::string& step, const fs::path& project, const fs::path& marker,
                                const RunOptions& options = {}, const int& seconds = 30) {
    const pid_t host = start_host ({step, project.string ()}, project.parent_path (), options, true);
    if (host < 0)
        return false;
    bool ret = false;
    for (int i = 0; i < seconds * 200 && !ret; i++) {
        ret = fs::exists (marker);
        if (!ret && ::waitpid (host, nullptr, WNOHANG) == host)
            return false;
        if (!ret)
            ::usleep (5000);
    }
    ::kill (-host, SIGKILL);
    ::waitpid (host, nullptr, 0);
    return ret;
}

// zorv-run <step> <project>; its output goes to files beside the project.
inline RunResult run_step (const std::string& step, const fs::path& project, const RunOptions& options = {}) {
    RunResult ret = run_host ({step, project.string ()}, project.parent_path (), options);
    if (ret.mExitCode >= 0)
        ret.mLog = read_console_log (project / "console.log");
    return ret;
}

// A fresh temporary folder, removed at the end.
class TemporaryFolder {
public:
    explicit TemporaryFolder (const std::string& prefix = "zorv-test") {
        std::string made = (fs::temp_directory_path () / (prefix + "-XXXXXX")).string ();
        EXPECT_NE (::mkdtemp (made.data ()), nullptr);
        mPath = made;
    }

    ~TemporaryFolder () {
        std::error_code error;
        fs::remove_all (mPath, error);
    }

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    const fs::path& path () const { return mPath; }

private:
    fs::path mPath;
};

// A temporary folder holding one project folder "scan07", and a current
// directory "current" for the run beside it.
class ProjectFolder {
public:
    ProjectFolder () : mRoot ("zorv-step") {
        fs::create_directories (project ());
        fs::create_directories (current ());
    }

    const fs::path& root () const { return mRoot.path (); }

    fs::path project () const { return root () / "scan07"; }

    // An empty folder for the run's current directory.
    fs::path current () const { return root () / "current"; }

    // The working path as the steps print and join it.
    std::string working_path () const { return project ().string () + "/"; }

    // Writes "caches/split_data.json" as the given root members, such as
    // "\"StitchMainProcess\":{}".
    void split_data (const std::string& members) const { write ("caches/split_data.json", "{" + members + "}"); }

    void write (const std::string& relative, const std::string& text) const {
        write_file (project () / relative, text);
    }

    std::string read (const std::string& relative) const { return read_file (project () / relative); }

    bool exists (const std::string& relative) const { return fs::exists (project () / relative); }

    // Copies a built file (a stand-in library, say) into the current directory.
    void copy_to_current (const fs::path& built, const std::string& name = "") const {
        fs::copy_file (built, current () / (name.empty () ? built.filename ().string () : name),
                       fs::copy_options::overwrite_existing);
    }

private:
    TemporaryFolder mRoot;
};

} // namespace test_support
