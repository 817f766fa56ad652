/*
 * Each handle owns one descriptor: a move hands it over and leaves -1 behind, so it is closed
 * once, while a copy has its own to close.
 */
#include "filesystem/path_handle.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace QOB {

PathHandle::PathHandle (PathHandle&& that) noexcept : mDescriptor (that.mDescriptor) {
    that.mDescriptor = -1;
}

PathHandle& PathHandle::operator= (PathHandle&& that) noexcept {
    if (this != &that) {
        // Overwriting an open descriptor would leak it, so it is closed first.
        if (mDescriptor >= 0)
            ::close (mDescriptor);
        mDescriptor = that.mDescriptor;
        that.mDescriptor = -1;
    }
    return *this;
}

PathHandle::~PathHandle () noexcept {
    if (mDescriptor >= 0)
        ::close (mDescriptor);
}

PathHandle PathHandle::open_folder (const std::string& path) {
    // An empty path means the current directory.
    return PathHandle (::open (path.empty () ? "." : path.c_str (), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

PathHandle PathHandle::locate (const std::string& name, const bool& follow_link) const {
    return PathHandle (::openat (mDescriptor, name.c_str (), O_PATH | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW)));
}

PathHandle PathHandle::copy () const {
    // When duplication fails, the -1 makes a handle that is not open.
    return PathHandle (::fcntl (mDescriptor, F_DUPFD_CLOEXEC, 0));
}

bool identity_of (const PathHandle& entry, FileIdentity& out) {
    struct stat status {};
    if (::fstat (entry.descriptor (), &status) != 0)
        return false;
    // Reached only on success, so a failure leaves out unchanged.
    out = identity_of (status);
    return true;
}

} // namespace QOB
