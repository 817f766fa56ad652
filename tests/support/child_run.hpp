#pragma once

// Running a piece of a test in a child process of its own: bounded in time,
// so that a call that would block for ever (an open of a named pipe, say)
// fails the test instead of hanging it, and, when asked, as the
// unprivileged user, so that file modes are obeyed as they are for a user
// even when the tests run as root. The piece answers with a text, which the
// test then compares. Whether that user reaches the build folder at all
// is found here too.

#include "support/step_run.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

struct ChildOptions {
    // Seconds before the child is ended by SIGALRM.
    unsigned mTimeLimit = 30;
    // Run as "nobody" when the tests run as root.
    bool mUnprivileged = false;
    // Run where /proc is not mounted: see proc_hiding_refused.
    bool mWithoutProc = false;
    // System calls refused to the child: see call_filter.hpp.
    std::vector<CallRule> mRefusedCalls = {};
};

// What body returned in the child, or "child ended by signal N" / "child
// exited with N" when it did not return.
inline std::string run_in_child (const std::function<std::string ()>& body, const ChildOptions& options = {}) {
    int pipe_ends[2];
    if (::pipe (pipe_ends) != 0)
        return "no pipe";
    const pid_t child = ::fork ();
    if (child == 0) {
        ::close (pipe_ends[0]);
        ::alarm (options.mTimeLimit);
        if (options.mWithoutProc && !hide_proc ())
            ::_exit (123);
        if (options.mUnprivileged && ::geteuid () == 0 &&
            (::setgroups (0, nullptr) != 0 || ::setgid (UNPRIVILEGED_ID) != 0 || ::setuid (UNPRIVILEGED_ID) != 0))
            ::_exit (125);
        if (!options.mRefusedCalls.empty () && !refuse_calls (options.mRefusedCalls))
            ::_exit (122);
        const std::string answer = body ();
        std::size_t at = 0;
        while (at < answer.size ()) {
            const auto written = ::write (pipe_ends[1], answer.data () + at, answer.size () - at);
            if (written <= 0)
                ::_exit (124);
            at += std::size_t (written);
        }
        // No exit handlers: they belong to the parent's test run.
        ::_exit (0);
    }
    ::close (pipe_ends[1]);
    std::string ret;
    char buffer[4096];
    while (child > 0) {
        const auto got = ::read (pipe_ends[0], buffer, sizeof (buffer));
        if (got <= 0)
            break;
        ret.append (buffer, std::size_t (got));
    }
    ::close (pipe_ends[0]);
    int status = 0;
    if (child < 0 || ::waitpid (child, &status, 0) != child)
        return "child not started";
    if (WIFSIGNALED (status))
        return "child ended by signal " + std::to_string (WTERMSIG (status));
    if (WEXITSTATUS (status) != 0)
        return "child exited with " + std::to_string (WEXITSTATUS (status));
    return ret;
}

// Whether an unprivileged child is refused what the modes forbid: false
// when the tests run as a user who passes every mode by.
inline bool modes_bite () {
    return ::geteuid () != 0 || run_in_child ([] () { return std::to_string (::geteuid ()); },
                                              ChildOptions{30, true}) == std::to_string (UNPRIVILEGED_ID);
}

// The first of folder's ancestors, or folder itself, that "nobody" may not
// enter, as a child that has become that user finds with access (X_OK);
// empty when it reaches folder, and when the tests do not run as root (no
// run switches user then). A child that cannot become the user finds
// nothing here: its runs fail on their own.
inline fs::path folder_closed_to_unprivileged (const fs::path& folder) {
    if (::geteuid () != 0)
        return fs::path ();
    const std::string closed_prefix = "closed ";
    const std::string answer = run_in_child (
        [&] () {
            fs::path path_so_far;
            for (const fs::path& i : folder) {
                path_so_far /= i;
                if (::access (path_so_far.c_str (), X_OK) != 0)
                    return closed_prefix + path_so_far.string ();
            }
            return std::string ("reached");
        },
        ChildOptions{30, true});
    return answer.starts_with (closed_prefix) ? fs::path (answer.substr (closed_prefix.size ())) : fs::path ();
}

// Why an unprivileged run cannot start zorv-run (exit 127): "nobody" cannot
// reach the build folder, as below a folder of mode 0700; empty when it can.
// Found once.
inline const std::string& unprivileged_run_blocked () {
    static const std::string ret = [] () {
        const fs::path closed = folder_closed_to_unprivileged (BIN_DIR);
        return closed.empty () ? std::string ()
                               : "\"nobody\" cannot reach the build folder " + BIN_DIR.string () +
                                     ": it cannot enter " + closed.string ();
    }();
    return ret;
}

} // namespace test_support
