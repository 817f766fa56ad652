#pragma once

// The open-file holder shared by the file operations and the stream loader: a
// descriptor owned by a UniqueRef, closed on every way out, including a failure.

#include "qob_stream.hpp"

#include <cstddef>

#include <fcntl.h>
#include <unistd.h>

namespace QOB::Private {

// A descriptor that compares equal to nullptr while no file is open, so that
// the open check reads as a handle check.
struct FileDescriptor {
    int mValue = -1;

    bool operator== (std::nullptr_t) const { return mValue < 0; }
};

// Takes over a descriptor that an open call returned; a failed open fails.
inline UniqueRef<FileDescriptor> adopt_descriptor (const int& descriptor) {
    const auto take_over = [&] (FileDescriptor& me) {
        me.mValue = descriptor;
        dynamic_assert (me != nullptr);
    };
    const auto close_open_file = [] (FileDescriptor& me) {
        if (me != nullptr)
            ::close (me.mValue);
        me.mValue = -1;
    };
    return UniqueRef<FileDescriptor> (take_over, close_open_file);
}

inline UniqueRef<FileDescriptor> open_descriptor (const char* path, const int& flags, const mode_t& mode) {
    return adopt_descriptor (::open (path, flags | O_CLOEXEC, mode));
}

// The most one read or write call moves; Linux moves at most this much anyway.
inline constexpr int64 TRANSFER_CHUNK = 0x40000000;

inline int64 chunk_of (const int64& rest) {
    return rest < TRANSFER_CHUNK ? rest : TRANSFER_CHUNK;
}

// The zero-terminated text of a path; a String without a buffer fails.
inline const char* path_text (const String<char>& path) {
    path.raw ();
    return &path.get (0);
}

// A path String of exactly the given characters, with room for at least one,
// so that an empty result is still an allocated empty path.
inline String<char> path_string (const char* text, const int64& len) {
    String<char> ret = String<char> (len > 0 ? len : 1);
    for (int64 i = 0; i < len; i++)
        ret.get (i) = text[i];
    return ret;
}

} // namespace QOB::Private
