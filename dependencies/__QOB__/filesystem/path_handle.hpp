#pragma once

// PathHandle: a file system entry (a folder or a file) held open. An
// operation made through a handle acts on the entry that was opened,
// whatever is renamed or linked in the path that led to it afterwards; that
// is how a folder that came from outside is kept from leading anywhere else.

#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace QOB {

class PathHandle {
public:
    PathHandle () noexcept = default;

    // Takes over a descriptor; a negative one makes no handle.
    explicit PathHandle (const int& descriptor) noexcept : mDescriptor (descriptor) {}

    PathHandle (const PathHandle&) = delete;
    PathHandle& operator= (const PathHandle&) = delete;
    PathHandle (PathHandle&& that) noexcept;
    PathHandle& operator= (PathHandle&& that) noexcept;
    ~PathHandle () noexcept;

    // Whether an entry is held: false for a default handle, and for the
    // result of an open that failed (errno says why).
    bool is_open () const { return mDescriptor >= 0; }

    int descriptor () const { return mDescriptor; }

    // The folder at path, every link followed; no handle (errno set) when
    // it cannot be reached. Only a place: nothing is read.
    static PathHandle open_folder (const std::string& path);

    // The entry at name in this folder as a place, a link there followed or
    // not; nothing is read, so a named pipe does not block.
    PathHandle locate (const std::string& name, const bool& follow_link) const;

    // The same entry once more, for a holder of its own.
    PathHandle copy () const;

private:
    int mDescriptor = -1;
};

// A file as the system knows it: its device and inode.
struct FileIdentity {
    dev_t mDevice = 0;
    ino_t mInode = 0;

    auto operator<=> (const FileIdentity&) const = default;
};

// The identity of the file that the system described as status.
inline FileIdentity identity_of (const struct stat& status) {
    return FileIdentity{status.st_dev, status.st_ino};
}

// The identity of the entry held open; false (errno set) when the system
// cannot describe it.
bool identity_of (const PathHandle& entry, FileIdentity& out);

} // namespace QOB
