/*
 * Turns console text and colour attributes into bytes and hands them straight to a descriptor with
 * unbuffered system calls. A whole line goes out as one gathered write, and the plain write loop
 * finishes what that call left over. Colour changes and the bell use the same loop. No state is
 * kept between calls.
 */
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
        const auto written = ::write (descriptor, text + ix, std::size_t (size - ix));
        // A signal came before any byte was taken, so the same rest is tried again.
        if (written < 0 && errno == EINTR)
            continue;
        // Zero ends the loop too, since ix would not move.
        if (written <= 0)
            return;
        ix += int64 (written);
    }
}

namespace {

// The sequence and its length.
int colour_sequence (const int64& attribute, char (&out)[16]) {
    // Red and blue swap places: the attribute has blue lowest, ANSI has red lowest. Attribute 12
    // (8 + 4) gives index 1 and code 91.
    const int colour_index =
        ((attribute & 4) != 0 ? 1 : 0) | ((attribute & 2) != 0 ? 2 : 0) | ((attribute & 1) != 0 ? 4 : 0);
    const int code = ((attribute & 8) != 0 ? 90 : 30) + colour_index;
    return std::snprintf (out, sizeof (out), "\033[%dm", code);
}

} // namespace

void terminal_write_line (const int& descriptor, const char* const& text, const int64& size, const bool& colour,
                          const int64& attribute) {
    char sequence[16] = {};
    const int sequence_length = colour ? colour_sequence (attribute, sequence) : 0;
    const char ending[] = "\033[0m\n";
    const int64 ending_length = colour ? 5 : 1;
    // Without colour the first piece is empty and ending + 4 skips the reset, leaving the line
    // feed.
    iovec pieces[3] = {{sequence, std::size_t (sequence_length)},
                       {const_cast<char*> (text), std::size_t (size)},
                       {const_cast<char*> (colour ? ending : ending + 4), std::size_t (ending_length)}};
    const int64 total = int64 (sequence_length) + size + ending_length;
    auto written = ::writev (descriptor, pieces, 3);
    while (written < 0 && errno == EINTR)
        written = ::writev (descriptor, pieces, 3);
    if (written < 0 || written == total)
        return;
    // A partial write: the rest, piece by piece.
    int64 ix = written;
    for (const iovec& i : pieces) {
        const int64 piece_length = int64 (i.iov_len);
        if (ix < piece_length)
            terminal_write (descriptor, static_cast<const char*> (i.iov_base) + ix, piece_length - ix);
        // With pieces of 5, 10 and 5 bytes and 8 written, ix goes 8, 3, 0: the text resumes at
        // byte 3 and the ending goes out whole.
        ix = ix > piece_length ? ix - piece_length : 0;
    }
}

void terminal_colour (const int& descriptor, const int64& attribute) {
    char sequence[16];
    const int length = colour_sequence (attribute, sequence);
    terminal_write (descriptor, sequence, int64 (length));
}

void terminal_flash (const int& descriptor) {
    terminal_write (descriptor, "\a", 1);
}

} // namespace QOB::Private
