#include "filesystem/folder_file_proc.hpp"
#include "filesystem/file_descriptor.hpp"
#include "filesystem/file_system_proc.hpp"
#include "qob_debugger.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace QOB {

namespace {

String<char> reason_of (const int& code) {
    return String<char> (std::strerror (code));
}

// A fresh name for a temporary in a folder: short, so that it fits wherever
// the target's name fits, and unique within the process.
std::string temporary_name (const char* const& kind) {
    static std::atomic<int64> mCounter{0};
    return std::string (".") + kind + "-" + std::to_string (::getpid ()) + "-" +
           std::to_string (mCounter.fetch_add (1)) + ".tmp";
}

void report_not_saved (const String<char>& path, const int& code) {
    console_error ("file not saved : ", path, " : ", reason_of (code));
}

// Links the held entry under name in folder. The system's own name of the
// descriptor links exactly that entry; where it has no such names, the
// descriptor itself is linked.
bool link_entry (const PathHandle& entry, const PathHandle& folder, const std::string& name) {
    if (::linkat (AT_FDCWD, entry.self_path ().c_str (), folder.descriptor (), name.c_str (), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != ENOENT)
        return false;
    return ::linkat (entry.descriptor (), "", folder.descriptor (), name.c_str (), AT_EMPTY_PATH) == 0;
}

// Links the entry under a temporary name in folder; "" (errno set) when no
// name could be had.
std::string link_temporary (const PathHandle& entry, const PathHandle& folder, const char* const& kind) {
    for (int i = 0; i < 100; i++) {
        const std::string ret = temporary_name (kind);
        if (link_entry (entry, folder, ret))
            return ret;
        if (errno != EEXIST)
            break;
    }
    return std::string ();
}

// The new file's bytes, in a file of the folder that has no name until it
// is complete where the system has such files, else under a temporary name;
// removed again unless it was renamed over the target.
class TemporaryFile {
public:
    // When no file can be made, the open check fails after the reason is
    // reported.
    TemporaryFile (const PathHandle& folder, const String<char>& reported) : mFolder (folder) {
        int r2x = ::openat (folder.descriptor (), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        // A file system without unnamed files takes a named one.
        if (r2x < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            for (int i = 0; i < 100; i++) {
                mName = temporary_name ("save");
                r2x = ::openat (folder.descriptor (), mName.c_str (), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                if (r2x >= 0 || errno != EEXIST)
                    break;
            }
            if (r2x < 0)
                mName.clear ();
        }
        if (r2x < 0)
            report_not_saved (reported, errno);
        mFile = Private::adopt_descriptor (r2x);
    }

    TemporaryFile (const TemporaryFile&) = delete;
    TemporaryFile& operator= (const TemporaryFile&) = delete;

    ~TemporaryFile () noexcept {
        mFile = UniqueRef<Private::FileDescriptor> ();
        if (!mName.empty () && !mRenamed)
            ::unlinkat (mFolder.descriptor (), mName.c_str (), 0);
    }

    int descriptor () const { return mFile.to ().mValue; }

    // The name the file has in its folder, given to an unnamed one now;
    // false (errno set) when it cannot have one.
    bool name_it () {
        if (!mName.empty ())
            return true;
        const PathHandle r1x = PathHandle (::fcntl (descriptor (), F_DUPFD_CLOEXEC, 0));
        mName = link_temporary (r1x, mFolder, "save");
        return !mName.empty ();
    }

    const std::string& name () const { return mName; }

    void mark_renamed () { mRenamed = true; }

private:
    const PathHandle& mFolder;
    std::string mName;
    UniqueRef<Private::FileDescriptor> mFile;
    bool mRenamed = false;
};

// A rename is durable only once its folder is on disk too. A file system
// that cannot sync a folder (EINVAL) has nothing more to sync.
bool sync_folder (const PathHandle& folder, int& code) {
    const int r2x = ::openat (folder.descriptor (), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (r2x < 0) {
        code = errno;
        return false;
    }
    const bool ret = ::fsync (r2x) == 0 || errno == EINVAL;
    code = errno;
    ::close (r2x);
    return ret;
}

} // namespace

void FolderFileProc::save_file (const PathHandle& folder, const std::string& name, const String<char>& path,
                                const Buffer<uint8, ARGC<-4>>& data) {
    constexpr auto load_file_size = FileSystemProc::load_file_size;
    dynamic_assert (data.size () < load_file_size ());
    TemporaryFile rax (folder, path);
    const int me = rax.descriptor ();
    // A regular file that is replaced keeps its permissions.
    struct stat rbx {};
    if (::fstatat (folder.descriptor (), name.c_str (), &rbx, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (rbx.st_mode)) {
        const bool r2x = ::fchmod (me, rbx.st_mode & 07777) == 0;
        if (!r2x)
            report_not_saved (path, errno);
        dynamic_assert (r2x);
    }
    int64 r8x = 0;
    while (r8x < data.size ()) {
        const auto r5x = ::write (me, &data.get (r8x), std::size_t (Private::chunk_of (data.size () - r8x)));
        if (r5x < 0 && errno == EINTR)
            continue;
        const bool r4x = r5x > 0;
        if (!r4x)
            report_not_saved (path, r5x < 0 ? errno : ENOSPC);
        dynamic_assert (r4x);
        r8x += r5x;
    }
    const bool r6x = ::fsync (me) == 0;
    if (!r6x)
        report_not_saved (path, errno);
    dynamic_assert (r6x);
    // The file is named only now, whole, and at once renamed over the old.
    const bool r7x = rax.name_it () &&
                     ::renameat (folder.descriptor (), rax.name ().c_str (), folder.descriptor (), name.c_str ()) == 0;
    if (!r7x)
        report_not_saved (path, errno);
    dynamic_assert (r7x);
    rax.mark_renamed ();
    int r9x = 0;
    const bool r10x = sync_folder (folder, r9x);
    if (!r10x)
        console_error ("file saved, folder not synced : ", path, " : ", reason_of (r9x));
    dynamic_assert (r10x);
}

void FolderFileProc::relink_file (const PathHandle& folder, const std::string& name, const PathHandle& file,
                                  const String<char>& link, const String<char>& existing) {
    struct stat r3x {};
    struct stat r4x {};
    const bool r8x = ::fstatat (folder.descriptor (), name.c_str (), &r4x, AT_SYMLINK_NOFOLLOW) == 0;
    // Where nothing stands yet, the link is made in place at once: there is
    // no old result to keep until the new one is there.
    if (!r8x && errno == ENOENT && link_entry (file, folder, name))
        return;
    // Already one file (the target folder may be a link to the source's):
    // there is nothing to replace, and nothing may be removed.
    if (r8x && !S_ISLNK (r4x.st_mode) && ::fstat (file.descriptor (), &r3x) == 0 && r3x.st_dev == r4x.st_dev &&
        r3x.st_ino == r4x.st_ino)
        return;
    // The new name replaces the old in one step, so the target always holds
    // the old result or the new one, also after a crash; the folder is not
    // synced, since the result it links is in the cache already.
    const std::string rax = link_temporary (file, folder, "link");
    const bool r5x = !rax.empty ();
    const bool r6x = r5x && ::renameat (folder.descriptor (), rax.c_str (), folder.descriptor (), name.c_str ()) == 0;
    const int r7x = errno;
    if (r5x && !r6x)
        ::unlinkat (folder.descriptor (), rax.c_str (), 0);
    if (!r6x)
        console_error ("hard link failed : ", link, " -> ", existing, " : ", reason_of (r7x));
    dynamic_assert (r6x);
}

void FolderFileProc::erase_file (const PathHandle& folder, const std::string& name) {
    ::unlinkat (folder.descriptor (), name.c_str (), 0);
}

PathHandle FolderFileProc::make_folder (const PathHandle& folder, const std::string& name) {
    if (::mkdirat (folder.descriptor (), name.c_str (), 0777) != 0 && errno != EEXIST)
        return PathHandle ();
    return PathHandle (::openat (folder.descriptor (), name.c_str (), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

Buffer<uint8> FolderFileProc::load_file (const PathHandle& file) {
    // Reopened for reading without waiting: a named pipe or a device in a
    // file's place is refused below instead of blocking the read for ever.
    const UniqueRef<Private::FileDescriptor> r1x =
        Private::open_descriptor (file.self_path ().c_str (), O_RDONLY | O_NONBLOCK, 0);
    return Private::load_open_file (r1x.to ().mValue);
}

} // namespace QOB
