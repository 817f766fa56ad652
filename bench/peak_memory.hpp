#pragma once

// Peak resident memory of one piece of work, measured in a fresh process: the
// benchmark program runs itself again with a child argument, the child does
// the work once and writes its peak (VmHWM of /proc/self/status) to a pipe.
// A fresh process keeps the parent's own memory (generated inputs, earlier
// benchmarks) out of the figure. The kernel's ru_maxrss cannot be used: it
// carries the parent's peak over fork and exec.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace bench_peak {

// The argument that makes the program a child; the next argument names the
// work, the ones after it are the work's own.
inline constexpr const char* CHILD_FLAG = "--peak-memory-child";

// Runs the program itself as "program CHILD_FLAG work args..." and returns
// the child's peak resident memory in bytes, or -1 when it did not exit
// cleanly.
inline std::int64_t peak_of_child (const std::string& work, const std::string& arg1 = "",
                                   const std::string& arg2 = "") {
    int fds[2];
    if (::pipe (fds) != 0)
        return -1;
    const pid_t pid = ::fork ();
    if (pid == 0) {
        ::close (fds[0]);
        ::dup2 (fds[1], STDOUT_FILENO);
        const char* const argv[] = {"/proc/self/exe", CHILD_FLAG, work.c_str (), arg1.c_str (), arg2.c_str (), nullptr};
        ::execv ("/proc/self/exe", const_cast<char* const*> (argv));
        ::_exit (127);
    }
    ::close (fds[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read (fds[0], buffer, sizeof (buffer))) > 0;)
        text.append (buffer, std::size_t (n));
    ::close (fds[0]);
    int status = 0;
    if (pid < 0 || ::waitpid (pid, &status, 0) != pid || !WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return -1;
    return text.empty () ? -1 : std::int64_t (std::stoll (text));
}

// The child's own peak in bytes, written to standard output for the parent.
inline int report_peak () {
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line)) {
        if (line.rfind ("VmHWM:", 0) == 0) {
            std::printf ("%lld\n", std::stoll (line.substr (6)) * 1024);
            return 0;
        }
    }
    return 3;
}

// True when argv asks for a child; then work and its arguments are set.
inline bool is_child (const int& argc, char** const& argv, std::string& work, std::string& arg1, std::string& arg2) {
    if (argc < 3 || std::strcmp (argv[1], CHILD_FLAG) != 0)
        return false;
    work = argv[2];
    arg1 = argc > 3 ? argv[3] : "";
    arg2 = argc > 4 ? argv[4] : "";
    return true;
}

} // namespace bench_peak
