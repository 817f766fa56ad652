#include "runtime/global_runtime.hpp"
#include "thread/thread.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace QOB {

namespace {

void write_text (const int& fd, const std::string& text) {
    std::size_t ix = 0;
    while (ix < text.size ()) {
        const ssize_t r1x = ::write (fd, text.data () + ix, text.size () - ix);
        if (r1x < 0 && errno == EINTR)
            continue;
        if (r1x <= 0)
            return;
        ix += std::size_t (r1x);
    }
}

// The terminal's pause: one key, without waiting for the line to end.
int64 terminal_pause () {
    write_text (STDOUT_FILENO, "Press any key to continue . . . ");
    termios r1x{};
    const bool r2x = isatty (STDIN_FILENO) && tcgetattr (STDIN_FILENO, &r1x) == 0;
    if (r2x) {
        termios r3x = r1x;
        r3x.c_lflag &= ~tcflag_t (ICANON | ECHO);
        r3x.c_cc[VMIN] = 1;
        r3x.c_cc[VTIME] = 0;
        tcsetattr (STDIN_FILENO, TCSANOW, &r3x);
    }
    char r4x = 0;
    while (::read (STDIN_FILENO, &r4x, 1) < 0 && errno == EINTR)
        continue;
    if (r2x)
        tcsetattr (STDIN_FILENO, TCSANOW, &r1x);
    write_text (STDOUT_FILENO, "\n");
    return 0;
}

int64 terminal_clear () {
    if (isatty (STDOUT_FILENO))
        write_text (STDOUT_FILENO, "\033[H\033[2J\033[3J");
    return 0;
}

int64 exit_code_of (const int& status) {
    if (WIFSIGNALED (status))
        return 128 + int64 (WTERMSIG (status));
    return int64 (WEXITSTATUS (status));
}

int64 wait_for_child (const pid_t& child) {
    int r1x = 0;
    pid_t r2x = waitpid (child, &r1x, 0);
    while (r2x < 0 && errno == EINTR)
        r2x = waitpid (child, &r1x, 0);
    dynamic_assert (r2x == child);
    return exit_code_of (r1x);
}

} // namespace

int64 GlobalRuntime::system_exec (const Array<String<char>>& args) {
    dynamic_assert (args.length () > 0);
    std::vector<std::string> r1x;
    for (const String<char>& i : args)
        r1x.push_back (text_of (i));
    std::vector<char*> r2x;
    for (std::string& i : r1x)
        r2x.push_back (i.data ());
    r2x.push_back (nullptr);
    // Whether the process has a standard output picks the way, as a host
    // without a console starts its commands hidden.
    const bool r3x = fcntl (STDOUT_FILENO, F_GETFD) != -1;
    if (r3x && r1x.size () == 1 && r1x[0] == "pause")
        return terminal_pause ();
    if (r3x && r1x.size () == 1 && r1x[0] == "cls")
        return terminal_clear ();
    posix_spawn_file_actions_t r4x;
    posix_spawn_file_actions_init (&r4x);
    // Started hidden, the command inherits no descriptor beyond the standard
    // ones.
    if (!r3x)
        posix_spawn_file_actions_addclosefrom_np (&r4x, 3);
    pid_t r6x = 0;
    const int r7x = posix_spawnp (&r6x, r2x[0], &r4x, nullptr, r2x.data (), environ);
    posix_spawn_file_actions_destroy (&r4x);
    if (!r3x) {
        const bool r5x = r7x == 0;
        dynamic_assert_as ("r5x", r5x);
    }
    if (r7x == ENOENT)
        return 127;
    if (r7x != 0)
        return 126;
    return wait_for_child (r6x);
}

int64 GlobalRuntime::process_working_set () {
    std::FILE* const r1x = std::fopen ("/proc/self/statm", "r");
    if (r1x == nullptr)
        return 0;
    long long r2x = 0;
    long long r3x = 0;
    const int r4x = std::fscanf (r1x, "%lld %lld", &r2x, &r3x);
    std::fclose (r1x);
    const long r5x = sysconf (_SC_PAGESIZE);
    if (r4x != 2 || r3x < 0 || r5x <= 0)
        return 0;
    return int64 (r3x) * int64 (r5x);
}

int64 GlobalRuntime::hardware_concurrency () {
    return Thread::hardware_concurrency ();
}

} // namespace QOB
