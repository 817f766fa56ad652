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
    int r1x[2];
    if (::pipe (r1x) != 0)
        return "no pipe";
    const pid_t r2x = ::fork ();
    if (r2x == 0) {
        ::close (r1x[0]);
        ::alarm (options.mTimeLimit);
        if (options.mWithoutProc && !hide_proc ())
            ::_exit (123);
        if (options.mUnprivileged && ::geteuid () == 0 &&
            (::setgroups (0, nullptr) != 0 || ::setgid (UNPRIVILEGED_ID) != 0 || ::setuid (UNPRIVILEGED_ID) != 0))
            ::_exit (125);
        if (!options.mRefusedCalls.empty () && !refuse_calls (options.mRefusedCalls))
            ::_exit (122);
        const std::string r3x = body ();
        std::size_t at = 0;
        while (at < r3x.size ()) {
            const auto r4x = ::write (r1x[1], r3x.data () + at, r3x.size () - at);
            if (r4x <= 0)
                ::_exit (124);
            at += std::size_t (r4x);
        }
        // No exit handlers: they belong to the parent's test run.
        ::_exit (0);
    }
    ::close (r1x[1]);
    std::string ret;
    char r5x[4096];
    while (r2x > 0) {
        const auto r6x = ::read (r1x[0], r5x, sizeof (r5x));
        if (r6x <= 0)
            break;
        ret.append (r5x, std::size_t (r6x));
    }
    ::close (r1x[0]);
    int r7x = 0;
    if (r2x < 0 || ::waitpid (r2x, &r7x, 0) != r2x)
        return "child not started";
    if (WIFSIGNALED (r7x))
        return "child ended by signal " + std::to_string (WTERMSIG (r7x));
    if (WEXITSTATUS (r7x) != 0)
        return "child exited with " + std::to_string (WEXITSTATUS (r7x));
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
    const std::string r1x = "closed ";
    const std::string r2x = run_in_child (
        [&] () {
            fs::path r3x;
            for (const fs::path& i : folder) {
                r3x /= i;
                if (::access (r3x.c_str (), X_OK) != 0)
                    return r1x + r3x.string ();
            }
            return std::string ("reached");
        },
        ChildOptions{30, true});
    return r2x.starts_with (r1x) ? fs::path (r2x.substr (r1x.size ())) : fs::path ();
}

// Why an unprivileged run cannot start zorv-run (exit 127): "nobody" cannot
// reach the build folder, as below a folder of mode 0700; empty when it can.
// Found once.
inline const std::string& unprivileged_run_blocked () {
    static const std::string ret = [] () {
        const fs::path r1x = folder_closed_to_unprivileged (BIN_DIR);
        return r1x.empty () ? std::string ()
                            : "\"nobody\" cannot reach the build folder " + BIN_DIR.string () + ": it cannot enter " +
                                  r1x.string ();
    }();
    return ret;
}

} // namespace test_support
