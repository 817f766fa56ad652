#include "filesystem/folder_file_proc.hpp"
#include "filesystem/file_descriptor.hpp"
#include "filesystem/file_system_proc.hpp"
#include "filesystem/temporary_names.hpp"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QOB {

namespace {

using Kind = FileOutcome::Kind;

FileOutcome failed (const Kind& kind = Kind::FAILED) {
    return FileOutcome::of (kind, errno);
}

// Links the held entry under name in folder: by its descriptor, which needs
// no /proc (some kernels allow it only with a privilege), else by the name
// /proc gives the descriptor. A named entry whose last name is gone fails as
// missing; one that the system cannot link by its handle says so. An
// unnamed file (a save's) has no name to lose.
FileOutcome link_entry (const PathHandle& entry, const PathHandle& folder, const std::string& name,
                        const bool& unnamed = false) {
    if (::linkat (entry.descriptor (), "", folder.descriptor (), name.c_str (), AT_EMPTY_PATH) == 0)
        return FileOutcome ();
    if (errno != ENOENT && errno != EPERM)
        return failed ();
    const std::string r1x = "/proc/self/fd/" + std::to_string (entry.descriptor ());
    if (::linkat (AT_FDCWD, r1x.c_str (), folder.descriptor (), name.c_str (), AT_SYMLINK_FOLLOW) == 0)
        return FileOutcome ();
    if (errno != ENOENT)
        return failed ();
    struct stat r2x {};
    if (!unnamed && ::fstat (entry.descriptor (), &r2x) == 0 && r2x.st_nlink == 0)
        return FileOutcome::of (Kind::FAILED, ENOENT);
    return FileOutcome::of (Kind::NO_LINK_BY_HANDLE, ENOENT);
}

// Links the entry under a fresh temporary name in folder, into name.
FileOutcome link_temporary (const PathHandle& entry, const PathHandle& folder, const TemporaryKind& kind,
                            std::string& name) {
    FileOutcome ret = FileOutcome::of (Kind::FAILED, EEXIST);
    for (int i = 0; i < 100 && !ret.done () && ret.mError == EEXIST; i++) {
        name = temporary_name (kind);
        ret = link_entry (entry, folder, name, kind == TemporaryKind::SAVE);
    }
    if (!ret.done ())
        name.clear ();
    return ret;
}

// The new file's bytes, in a file of the folder that has no name until it
// is complete where the system has such files, else under a temporary name
// held by its lock; removed again unless it was renamed over the target.
class TemporaryFile {
public:
    explicit TemporaryFile (const PathHandle& folder) : mFolder (folder) {}

    TemporaryFile (const TemporaryFile&) = delete;
    TemporaryFile& operator= (const TemporaryFile&) = delete;

    ~TemporaryFile () noexcept { discard (); }

    // A file without a name; false (errno set) where the folder's file
    // system has none, or none can be made.
    bool make_unnamed () {
        mFile = PathHandle (::openat (mFolder.descriptor (), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        return mFile.exist ();
    }

    // A file under a fresh temporary name, held before anything is written.
    // A sweep that removed the name before the lock was taken leaves the
    // file nameless: another name is taken then.
    bool make_named () {
        discard ();
        for (int i = 0; i < 100; i++) {
            mName = temporary_name (TemporaryKind::SAVE);
            mFile = PathHandle (
                ::openat (mFolder.descriptor (), mName.c_str (), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (!mFile.exist ()) {
                mName.clear ();
                if (errno == EEXIST)
                    continue;
                return false;
            }
            if (!hold_temporary (mFile.descriptor ()))
                return false;
            if (still_named ())
                return true;
        }
        errno = EEXIST;
        return false;
    }

    int descriptor () const { return mFile.descriptor (); }

    // The name the file has in its folder, given to an unnamed one now,
    // held from before it has it.
    FileOutcome name_it () {
        if (!mName.empty ())
            return FileOutcome ();
        if (!hold_temporary (mFile.descriptor ()))
            return failed ();
        return link_temporary (mFile, mFolder, TemporaryKind::SAVE, mName);
    }

    const std::string& name () const { return mName; }

    void mark_renamed () { mName.clear (); }

private:
    bool still_named () const {
        struct stat r1x {};
        struct stat r2x {};
        return ::fstat (mFile.descriptor (), &r1x) == 0 &&
               ::fstatat (mFolder.descriptor (), mName.c_str (), &r2x, AT_SYMLINK_NOFOLLOW) == 0 &&
               r1x.st_dev == r2x.st_dev && r1x.st_ino == r2x.st_ino;
    }

    // The name goes first, while the lock still holds it.
    void discard () {
        if (!mName.empty ())
            ::unlinkat (mFolder.descriptor (), mName.c_str (), 0);
        mName.clear ();
        mFile = PathHandle ();
    }

    const PathHandle& mFolder;
    std::string mName;
    PathHandle mFile;
};

// Writes all of data to the file, then to the disk.
FileOutcome write_whole (const int& me, const Buffer<uint8, ARGC<-4>>& data) {
    int64 r1x = 0;
    while (r1x < data.size ()) {
        const auto r2x = ::write (me, &data.get (r1x), std::size_t (Private::chunk_of (data.size () - r1x)));
        if (r2x < 0 && errno == EINTR)
            continue;
        if (r2x <= 0)
            return FileOutcome::of (Kind::FAILED, r2x < 0 ? errno : ENOSPC);
        r1x += r2x;
    }
    if (::fsync (me) != 0)
        return failed ();
    return FileOutcome ();
}

// A rename is durable only once its folder is on disk too. A file system
// that cannot sync a folder (EINVAL) has nothing more to sync.
FileOutcome sync_folder (const PathHandle& folder) {
    const PathHandle r1x (::openat (folder.descriptor (), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!r1x.exist ())
        return failed (Kind::NOT_SYNCED);
    if (::fsync (r1x.descriptor ()) != 0 && errno != EINVAL)
        return failed (Kind::NOT_SYNCED);
    return FileOutcome ();
}

// The temporary file filled with the bytes, its mode first where the
// replaced file's is kept.
FileOutcome fill (const TemporaryFile& file, const Buffer<uint8, ARGC<-4>>& data, const mode_t* const& mode) {
    if (mode != nullptr && ::fchmod (file.descriptor (), *mode) != 0)
        return failed ();
    return write_whole (file.descriptor (), data);
}

FileOutcome fill_named (TemporaryFile& file, const Buffer<uint8, ARGC<-4>>& data, const mode_t* const& mode) {
    if (!file.make_named ())
        return failed (Kind::NOT_CREATED);
    return fill (file, data, mode);
}

// The bytes of a save in a temporary file that has a name: first a file
// without one, named once it is whole; where the system has no such files,
// or cannot name one here, a named file from the start.
FileOutcome write_temporary (TemporaryFile& file, const Buffer<uint8, ARGC<-4>>& data, const mode_t* const& mode) {
    if (!file.make_unnamed ()) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return failed (Kind::NOT_CREATED);
        return fill_named (file, data, mode);
    }
    const FileOutcome r1x = fill (file, data, mode);
    if (!r1x.done ())
        return r1x;
    const FileOutcome r2x = file.name_it ();
    // Without /proc, and without the right to link by a handle, the bytes
    // go to a named file instead.
    if (r2x.mKind == Kind::NO_LINK_BY_HANDLE)
        return fill_named (file, data, mode);
    return r2x;
}

} // namespace

String<char> reason_of (const int& code) {
    return String<char> (std::strerror (code));
}

String<char> reason_of (const FileOutcome& outcome) {
    if (outcome.mKind == FileOutcome::Kind::NO_LINK_BY_HANDLE)
        return String<char> ("this system links an open file only through /proc or with a privilege");
    return reason_of (outcome.mError);
}

FileOutcome FolderFileProc::save_file (const PathHandle& folder, const std::string& name,
                                       const Buffer<uint8, ARGC<-4>>& data) {
    dynamic_assert (data.size () < FileSystemProc::load_file_size ());
    struct stat r1x {};
    const bool r2x =
        ::fstatat (folder.descriptor (), name.c_str (), &r1x, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (r1x.st_mode);
    const mode_t r4x = r1x.st_mode & 07777;
    TemporaryFile rax (folder);
    const FileOutcome r3x = write_temporary (rax, data, r2x ? &r4x : nullptr);
    if (!r3x.done ())
        return r3x;
    // The file is named only now, whole, and at once renamed over the old.
    if (::renameat (folder.descriptor (), rax.name ().c_str (), folder.descriptor (), name.c_str ()) != 0)
        return failed ();
    rax.mark_renamed ();
    return sync_folder (folder);
}

FileOutcome FolderFileProc::relink_file (const PathHandle& folder, const std::string& name, const PathHandle& file) {
    struct stat r1x {};
    struct stat r2x {};
    const bool r3x = ::fstatat (folder.descriptor (), name.c_str (), &r1x, AT_SYMLINK_NOFOLLOW) == 0;
    // Where nothing stands yet, the link is made in place at once: there is
    // no old result to keep until the new one is there.
    if (!r3x && errno == ENOENT) {
        const FileOutcome ret = link_entry (file, folder, name);
        if (ret.done () || ret.mError != EEXIST)
            return ret;
    }
    // Already one file (the target folder may be a link to the source's):
    // there is nothing to replace, and nothing may be removed.
    if (r3x && ::fstat (file.descriptor (), &r2x) == 0 && r1x.st_dev == r2x.st_dev && r1x.st_ino == r2x.st_ino)
        return FileOutcome ();
    // The new name replaces the old in one step, so the target always holds
    // the old result or the new one, also after a crash; the folder is not
    // synced, since the result it links is on disk already.
    if (!hold_temporary (file.descriptor ()))
        return failed ();
    std::string rax;
    const FileOutcome r4x = link_temporary (file, folder, TemporaryKind::LINK, rax);
    if (!r4x.done ())
        return r4x;
    if (::renameat (folder.descriptor (), rax.c_str (), folder.descriptor (), name.c_str ()) != 0) {
        const FileOutcome ret = failed ();
        ::unlinkat (folder.descriptor (), rax.c_str (), 0);
        return ret;
    }
    return FileOutcome ();
}

FileOutcome FolderFileProc::erase_file (const PathHandle& folder, const std::string& name) {
    if (::unlinkat (folder.descriptor (), name.c_str (), 0) != 0 && errno != ENOENT)
        return failed ();
    return FileOutcome ();
}

PathHandle FolderFileProc::make_folder (const PathHandle& folder, const std::string& name) {
    if (::mkdirat (folder.descriptor (), name.c_str (), 0777) != 0 && errno != EEXIST)
        return PathHandle ();
    return PathHandle (::openat (folder.descriptor (), name.c_str (), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

PathHandle FolderFileProc::open_for_reading (const PathHandle& folder, const std::string& name) {
    return PathHandle (
        ::openat (folder.descriptor (), name.c_str (), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
}

FileOutcome FolderFileProc::load_file (const PathHandle& file, Buffer<uint8>& out) {
    struct stat r1x {};
    if (::fstat (file.descriptor (), &r1x) != 0)
        return failed ();
    if (!S_ISREG (r1x.st_mode))
        return FileOutcome::of (Kind::NOT_REGULAR);
    const int64 r2x = int64 (r1x.st_size);
    if (r2x >= FileSystemProc::load_file_size ())
        return FileOutcome::of (Kind::FAILED, EFBIG);
    Buffer<uint8> ret = Buffer<uint8> (r2x);
    int64 r3x = 0;
    while (r3x < r2x) {
        const auto r4x = ::read (file.descriptor (), &ret.get (r3x), std::size_t (Private::chunk_of (r2x - r3x)));
        if (r4x < 0 && errno == EINTR)
            continue;
        if (r4x < 0)
            return failed ();
        // A file that ended early shrank while it was read.
        if (r4x == 0)
            return FileOutcome::of (Kind::FAILED, ENODATA);
        r3x += r4x;
    }
    out = std::move (ret);
    return FileOutcome ();
}

std::vector<std::string> FolderFileProc::names_in (const PathHandle& folder) {
    std::vector<std::string> ret;
    const int r1x = ::openat (folder.descriptor (), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* const r2x = r1x < 0 ? nullptr : ::fdopendir (r1x);
    if (r2x == nullptr) {
        if (r1x >= 0)
            ::close (r1x);
        return ret;
    }
    while (const dirent* const i = ::readdir (r2x)) {
        const std::string r3x = i->d_name;
        if (r3x != "." && r3x != "..")
            ret.push_back (r3x);
    }
    ::closedir (r2x);
    return ret;
}

} // namespace QOB
