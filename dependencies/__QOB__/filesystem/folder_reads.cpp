/*
 * Opens a file without blocking on a pipe, reads a regular file whole, and lists a folder's names.
 * The open leaves O_NONBLOCK set, so load_file clears it before reading. The buffer is sized from
 * the caller's status, so bytes appended since then are not read.
 */
#include "filesystem/folder_reads.hpp"
#include "filesystem/file_descriptor.hpp"
#include "filesystem/file_limits.hpp"
#include "filesystem/open_when_ready.hpp"

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace QOB {

PathHandle FolderReads::open_for_reading (const PathHandle& folder, const std::string& name) {
    // A lease being broken is waited out, as a blocking open would.
    return PathHandle (Private::open_when_ready ([&] () {
        return ::openat (folder.descriptor (), name.c_str (),
                         O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    }));
}

FileOutcome FolderReads::read_as_ordinary (const PathHandle& file) {
    // F_SETFL ignores the access mode, so 0 clears O_NONBLOCK and the file stays open for reading.
    return ::fcntl (file.descriptor (), F_SETFL, 0) == 0 ? FileOutcome () : FileOutcome::failed ();
}

FileOutcome FolderReads::load_file (const PathHandle& file, const struct stat& status, Buffer<uint8>& out) {
    if (!S_ISREG (status.st_mode))
        return FileOutcome::of (FileOutcome::Kind::NOT_REGULAR);
    const int64 size = int64 (status.st_size);
    if (size >= FILE_SIZE_BOUND)
        return FileOutcome::of (FileOutcome::Kind::FAILED, EFBIG);
    const FileOutcome readable = read_as_ordinary (file);
    if (!readable.done ())
        return readable;
    Buffer<uint8> ret = Buffer<uint8> (size);
    int64 read = 0;
    // A read may give less than asked: of 10 bytes, 4 read leave 6 to ask for at offset 4.
    while (read < size) {
        const auto count = ::read (file.descriptor (), &ret.get (read), std::size_t (Private::chunk_of (size - read)));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return FileOutcome::failed ();
        // A file that ended early shrank while it was read.
        if (count == 0)
            return FileOutcome::of (FileOutcome::Kind::FAILED, ENODATA);
        read += count;
    }
    // Only a complete read reaches out; a failure leaves it as it was.
    out = std::move (ret);
    return FileOutcome ();
}

FileOutcome FolderReads::names_in (const PathHandle& folder, std::vector<std::string>& out) {
    out.clear ();
    // Opening "." gives the listing its own descriptor, which closedir closes while folder stays
    // open.
    const int listing = ::openat (folder.descriptor (), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* const entries = listing < 0 ? nullptr : ::fdopendir (listing);
    if (entries == nullptr) {
        // Taken before close, which could overwrite errno.
        const FileOutcome ret = FileOutcome::failed ();
        if (listing >= 0)
            ::close (listing);
        return ret;
    }
    // readdir gives null both at the end and on an error; only errno tells them apart.
    errno = 0;
    while (const dirent* const entry = ::readdir (entries)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            out.push_back (name);
    }
    const FileOutcome ret = errno == 0 ? FileOutcome () : FileOutcome::failed ();
    ::closedir (entries);
    return ret;
}

} // namespace QOB
