#include "filesystem/file_rights.hpp"
#include "filesystem/folder_reads.hpp"
#include "filesystem/new_file_mode.hpp"
#include "filesystem/posix_acl.hpp"

#include <algorithm>
#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/xattr.h>

namespace QOB {

namespace {

using Kind = FileOutcome::Kind;

// The bits a file the module makes keeps of the file it replaces or
// copies: reading, writing and running. The new file belongs to the run's
// user, so a set-user-ID, set-group-ID or sticky bit would hand that user's
// rights to whoever made the old file.
constexpr mode_t PERMISSION_BITS = 0777;

// The group's bits of a mode, which are a mask's where the file has an ACL.
constexpr mode_t GROUP_BITS = 0070;

constexpr mode_t NEW_FILE_REQUEST = 0666;

// Room for a list of a few entries at the first read; a longer one is read
// again at the size the system gives, which may grow meanwhile.
constexpr std::size_t FIRST_LIST_SIZE = 256;
constexpr int LIST_READ_TRIES = 4;

// An attribute read whole by get (a getxattr call given a buffer and its
// size) into out; out empty where the file has no such attribute or its
// file system keeps none.
template <class GET>
FileOutcome read_list (GET&& get, std::string& out) {
    std::string buffer (FIRST_LIST_SIZE, '\0');
    for (int i = 0; i < LIST_READ_TRIES; i++) {
        const ssize_t size = get (buffer.data (), buffer.size ());
        if (size >= 0) {
            buffer.resize (std::size_t (size));
            out = std::move (buffer);
            return FileOutcome ();
        }
        if (errno == ENODATA || errno == EOPNOTSUPP) {
            out.clear ();
            return FileOutcome ();
        }
        if (errno != ERANGE)
            return FileOutcome::failed ();
        // Never an empty buffer: a call given none asks only for the size.
        const ssize_t needed = get (nullptr, 0);
        if (needed >= 0)
            buffer.assign (std::max (std::size_t (needed), std::size_t (1)), '\0');
    }
    return FileOutcome::of (Kind::FAILED, ERANGE);
}

// Whether an ACL that fsetxattr refused with error is one its file system
// (or, for ids the caller cannot name, the system) takes no ACL of, rather
// than a failure of the file system.
bool list_refused (const int& error) {
    return error == EOPNOTSUPP || error == ENOSYS || error == EINVAL || error == EPERM;
}

} // namespace

FileOutcome FileRights::of_file (const int& descriptor, const struct stat& status, FileRights& out) {
    out.mMode = status.st_mode & PERMISSION_BITS;
    const auto get = [&] (void* buffer, const std::size_t& size) {
        return ::fgetxattr (descriptor, ACCESS_ACL_ATTRIBUTE, buffer, size);
    };
    return read_list (get, out.mAccessList);
}

FileRights FileRights::of_unreadable (const PathHandle& located, const struct stat& status) {
    FileRights ret;
    ret.mMode = status.st_mode & PERMISSION_BITS;
    const std::string through_proc = "/proc/self/fd/" + std::to_string (located.descriptor ());
    const auto get = [&] (void* buffer, const std::size_t& size) {
        return ::getxattr (through_proc.c_str (), ACCESS_ACL_ATTRIBUTE, buffer, size);
    };
    if (located.is_open () && read_list (get, ret.mAccessList).done ())
        return ret;
    ret.mAccessList.clear ();
    ret.mMode &= ~GROUP_BITS;
    return ret;
}

FileRights FileRights::of_new_file (const PathHandle& folder, const PathHandle& listed) {
    const auto get = [&] (void* buffer, const std::size_t& size) {
        return ::fgetxattr (listed.descriptor (), DEFAULT_ACL_ATTRIBUTE, buffer, size);
    };
    std::string defaults;
    const bool read = listed.is_open () && read_list (get, defaults).done ();
    // The system applies a folder's default ACL in place of the umask.
    if (const std::optional<PosixAcl> list = read ? PosixAcl::parse (defaults) : std::nullopt) {
        const PosixAcl given = list->for_new_file (NEW_FILE_REQUEST);
        return FileRights{given.mode (), given.raw ()};
    }
    return FileRights{new_file_mode (folder), std::string ()};
}

FileOutcome FileRights::of_replaced (const PathHandle& folder, const std::string& name, PathHandle& listed,
                                     FileRights& out) {
    struct stat seen {};
    if (::fstatat (folder.descriptor (), name.c_str (), &seen, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (seen.st_mode)) {
        // Opened only once a regular file was seen there, so that no device
        // is opened, and judged by what was opened.
        const PathHandle opened = FolderReads::open_for_reading (folder, name);
        struct stat status {};
        if (opened.is_open () && ::fstat (opened.descriptor (), &status) == 0 && S_ISREG (status.st_mode))
            return of_file (opened.descriptor (), status, out);
        const int error = opened.is_open () ? 0 : errno;
        const PathHandle located = error == EACCES ? folder.locate (name, false) : PathHandle ();
        if (located.is_open () && ::fstat (located.descriptor (), &status) == 0 && S_ISREG (status.st_mode)) {
            out = of_unreadable (located, status);
            return FileOutcome ();
        }
        // Gone, or no regular file any more: it is replaced as nothing is.
        if (error != 0 && error != EACCES && error != ENOENT && error != ELOOP)
            return FileOutcome::of (Kind::FAILED, error);
    }
    listed = PathHandle (::openat (folder.descriptor (), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    out = of_new_file (folder, listed);
    return FileOutcome ();
}

FileOutcome FileRights::give_to (const int& descriptor) const {
    // A list of the bits alone also takes away one the file was made with
    // (a folder's default ACL), which the bits alone would leave.
    const std::string list = mAccessList.empty () ? PosixAcl::of_mode (mMode).raw () : mAccessList;
    if (::fsetxattr (descriptor, ACCESS_ACL_ATTRIBUTE, list.data (), list.size (), 0) == 0)
        return FileOutcome ();
    if (!list_refused (errno))
        return FileOutcome::failed ();
    const std::optional<PosixAcl> parsed = PosixAcl::parse (list);
    const mode_t bits = parsed ? parsed->mode_without_list () : mMode & ~GROUP_BITS;
    if (::fchmod (descriptor, bits) != 0)
        return FileOutcome::failed ();
    return FileOutcome ();
}

} // namespace QOB
