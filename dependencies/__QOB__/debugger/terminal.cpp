#include "debugger/terminal.hpp"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace QOB::Private {

bool terminal_exists (const int& descriptor) {
    return ::fcntl (descriptor, F_GETFD) != -1;
}

bool terminal_interactive (const int& descriptor) {
    return ::isatty (descriptor) == 1;
}

void terminal_write (const int& descriptor, const char* const& text, const int64& size) {
    int64 ix = 0;
    while (ix < size) {
        const auto r1x = ::write (descriptor, text + ix, std::size_t (size - ix));
        if (r1x < 0 && errno == EINTR)
            continue;
        if (r1x <= 0)
            return;
        ix += int64 (r1x);
    }
}

namespace {

// The sequence and its length.
int colour_sequence (const int64& attribute, char (&out)[16]) {
    const int r1x = ((attribute & 4) != 0 ? 1 : 0) | ((attribute & 2) != 0 ? 2 : 0) | ((attribute & 1) != 0 ? 4 : 0);
    const int r2x = ((attribute & 8) != 0 ? 90 : 30) + r1x;
    return std::snprintf (out, sizeof (out), "\033[%dm", r2x);
}

} // namespace

void terminal_write_line (const int& descriptor, const char* const& text, const int64& size, const bool& colour,
                          const int64& attribute) {
    char rax[16] = {};
    const int r1x = colour ? colour_sequence (attribute, rax) : 0;
    const char r2x[] = "\033[0m\n";
    const int64 r3x = colour ? 5 : 1;
    iovec rbx[3] = {{rax, std::size_t (r1x)},
                    {const_cast<char*> (text), std::size_t (size)},
                    {const_cast<char*> (colour ? r2x : r2x + 4), std::size_t (r3x)}};
    const int64 r4x = int64 (r1x) + size + r3x;
    auto r5x = ::writev (descriptor, rbx, 3);
    while (r5x < 0 && errno == EINTR)
        r5x = ::writev (descriptor, rbx, 3);
    if (r5x < 0 || r5x == r4x)
        return;
    // A partial write: the rest, piece by piece.
    int64 ix = r5x;
    for (const iovec& i : rbx) {
        const int64 r6x = int64 (i.iov_len);
        if (ix < r6x)
            terminal_write (descriptor, static_cast<const char*> (i.iov_base) + ix, r6x - ix);
        ix = ix > r6x ? ix - r6x : 0;
    }
}

void terminal_colour (const int& descriptor, const int64& attribute) {
    char rax[16];
    const int r1x = colour_sequence (attribute, rax);
    terminal_write (descriptor, rax, int64 (r1x));
}

void terminal_flash (const int& descriptor) {
    terminal_write (descriptor, "\a", 1);
}

} // namespace QOB::Private
