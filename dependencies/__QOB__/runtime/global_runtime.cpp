/*
 * Runs commands for the process and reads its memory use and processor count. A command's words
 * become a null-terminated argument vector, which is either handled on the terminal or spawned as
 * a child whose wait status is reduced to one exit code. The calls keep no state between them, and
 * a command blocks its caller until it ends.
 */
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

// A write may take only part of the text, so the loop goes on from the first unwritten byte. An
// interrupted call is retried; any other failure drops the rest silently.
void write_text (const int& fd, const std::string& text) {
    std::size_t ix = 0;
    while (ix < text.size ()) {
        const ssize_t written = ::write (fd, text.data () + ix, text.size () - ix);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        ix += std::size_t (written);
    }
}

// The terminal's pause: one key, without waiting for the line to end.
int64 terminal_pause () {
    write_text (STDOUT_FILENO, "Press any key to continue . . . ");
    termios saved{};
    // Both calls must succeed, so that the settings put back later are ones that were really read.
    const bool is_terminal = isatty (STDIN_FILENO) && tcgetattr (STDIN_FILENO, &saved) == 0;
    if (is_terminal) {
        termios raw = saved;
        raw.c_lflag &= ~tcflag_t (ICANON | ECHO);
        // With these two values a read blocks until one byte is there, with no timeout.
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr (STDIN_FILENO, TCSANOW, &raw);
    }
    char key = 0;
    // Only an interrupted read repeats; at end of input read gives 0 and the pause ends.
    while (::read (STDIN_FILENO, &key, 1) < 0 && errno == EINTR)
        continue;
    if (is_terminal)
        tcsetattr (STDIN_FILENO, TCSANOW, &saved);
    write_text (STDOUT_FILENO, "\n");
    return 0;
}

int64 terminal_clear () {
    // Output redirected to a file or pipe stays free of escape sequences.
    if (isatty (STDOUT_FILENO))
        write_text (STDOUT_FILENO, "\033[H\033[2J\033[3J");
    return 0;
}

// An exit with 3 gives 3; an end by signal 9 gives 128 + 9 = 137.
int64 exit_code_of (const int& status) {
    if (WIFSIGNALED (status))
        return 128 + int64 (WTERMSIG (status));
    return int64 (WEXITSTATUS (status));
}

int64 wait_for_child (const pid_t& child) {
    int status = 0;
    pid_t waited = waitpid (child, &status, 0);
    while (waited < 0 && errno == EINTR)
        waited = waitpid (child, &status, 0);
    dynamic_assert (waited == child);
    return exit_code_of (status);
}

} // namespace

int64 GlobalRuntime::system_exec (const Array<String<char>>& args) {
    dynamic_assert (args.length () > 0);
    std::vector<std::string> words;
    for (const String<char>& i : args)
        words.push_back (text_of (i));
    std::vector<char*> argv;
    // Pointers are taken only once words is complete, since a growing vector moves its strings.
    for (std::string& i : words)
        argv.push_back (i.data ());
    argv.push_back (nullptr);
    // Whether the process has a standard output picks the way, as a host
    // without a console starts its commands hidden.
    const bool has_output = fcntl (STDOUT_FILENO, F_GETFD) != -1;
    if (has_output && words.size () == 1 && words[0] == "pause")
        return terminal_pause ();
    if (has_output && words.size () == 1 && words[0] == "cls")
        return terminal_clear ();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Started hidden, the command inherits no descriptor beyond the standard
    // ones.
    if (!has_output)
        posix_spawn_file_actions_addclosefrom_np (&actions, 3);
    pid_t pid = 0;
    // The error comes back as the result, not in errno; pid counts only when it is 0.
    const int spawn_error = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data (), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (!has_output)
        dynamic_assert_as ("r5x", spawn_error == 0);
    if (spawn_error == ENOENT)
        return 127;
    if (spawn_error != 0)
        return 126;
    return wait_for_child (pid);
}

int64 GlobalRuntime::process_working_set () {
    std::FILE* const statm = std::fopen ("/proc/self/statm", "r");
    if (statm == nullptr)
        return 0;
    long long total_pages = 0;
    long long resident_pages = 0;
    const int fields = std::fscanf (statm, "%lld %lld", &total_pages, &resident_pages);
    std::fclose (statm);
    const long page_size = sysconf (_SC_PAGESIZE);
    if (fields != 2 || resident_pages < 0 || page_size <= 0)
        return 0;
    // The second field counts pages: 2560 pages of 4096 bytes give 10485760.
    return int64 (resident_pages) * int64 (page_size);
}

int64 GlobalRuntime::hardware_concurrency () {
    return Thread::hardware_concurrency ();
}

} // namespace QOB
