#include "filesystem/file_descriptor.hpp"
#include "filesystem/file_system_proc.hpp"
#include "qob_debugger.hpp"

#include <atomic>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace QOB {

namespace {

// The most one read or write call moves; Linux moves at most this much anyway.
constexpr int64 TRANSFER_CHUNK = 0x40000000;

int64 chunk_of (const int64& rest) {
    return rest < TRANSFER_CHUNK ? rest : TRANSFER_CHUNK;
}

bool stat_of (const String<char>& path, struct stat& out) {
    return ::stat (Private::path_text (path), &out) == 0;
}

// An empty path names nothing, with or without a buffer.
bool is_directory (const String<char>& path) {
    if (path.empty ())
        return false;
    struct stat r1x {};
    return stat_of (path, r1x) && S_ISDIR (r1x.st_mode);
}

String<char> reason_of (const int& code) {
    return String<char> (std::strerror (code));
}

// The folder part of a path, "/" included; "" for a bare name.
std::string folder_of (const std::string& path) {
    return path.substr (0, path.rfind ('/') + 1);
}

// A fresh name in the folder of target: short, so that it fits wherever the
// target's name fits, and unique within the process.
std::string temporary_name (const std::string& target, const char* const& kind) {
    static std::atomic<int64> mCounter{0};
    return folder_of (target) + "." + kind + "-" + std::to_string (::getpid ()) + "-" +
           std::to_string (mCounter.fetch_add (1)) + ".tmp";
}

// Reports a failed step of a save with the system's reason, before the
// caller's check fails.
void report_not_saved (const String<char>& path, const int& code) {
    console_error ("file not saved : ", path, " : ", reason_of (code));
}

// A temporary file in the folder of the target, removed again unless it was
// renamed over the target.
class TemporaryFile {
public:
    // A name that another writer holds is passed over; when no name can be
    // had, the open check fails after the reason is reported.
    TemporaryFile (const std::string& target, const String<char>& reported) {
        int r2x = -1;
        for (int i = 0; i < 100; i++) {
            mPath = temporary_name (target, "save");
            r2x = ::open (mPath.c_str (), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (r2x >= 0 || errno != EEXIST)
                break;
        }
        if (r2x < 0)
            report_not_saved (reported, errno);
        mFile = Private::adopt_descriptor (r2x);
    }

    TemporaryFile (const TemporaryFile&) = delete;
    TemporaryFile& operator= (const TemporaryFile&) = delete;

    ~TemporaryFile () noexcept {
        mFile = UniqueRef<Private::FileDescriptor> ();
        if (!mRenamed)
            ::unlink (mPath.c_str ());
    }

    int descriptor () const { return mFile.to ().mValue; }

    const std::string& path () const { return mPath; }

    void mark_renamed () { mRenamed = true; }

private:
    std::string mPath;
    UniqueRef<Private::FileDescriptor> mFile;
    bool mRenamed = false;
};

// A rename is durable only once its folder is on disk too. A file system
// that cannot sync a folder (EINVAL) has nothing more to sync.
bool sync_folder (const std::string& path, int& code) {
    const std::string r1x = folder_of (path);
    const int r2x = ::open (r1x.empty () ? "." : r1x.c_str (), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

Buffer<uint8> FileSystemProc::load_file (const String<char>& path) {
    // Opened without waiting: a named pipe or a device in a file's place is
    // refused below instead of blocking the read for ever.
    const UniqueRef<Private::FileDescriptor> r1x =
        Private::open_descriptor (Private::path_text (path), O_RDONLY | O_NONBLOCK, 0);
    const int me = r1x.to ().mValue;
    struct stat rax {};
    const bool regular_file = ::fstat (me, &rax) == 0 && S_ISREG (rax.st_mode);
    dynamic_assert (regular_file);
    const int64 r2x = int64 (rax.st_size);
    dynamic_assert (r2x >= 0 && r2x < load_file_size ());
    Buffer<uint8> ret = Buffer<uint8> (r2x);
    int64 r8x = 0;
    while (r8x < r2x) {
        const auto r5x = ::read (me, &ret.get (r8x), std::size_t (chunk_of (r2x - r8x)));
        if (r5x < 0 && errno == EINTR)
            continue;
        const bool r3x = r5x >= 0;
        dynamic_assert (r3x);
        // A file that ended early (it shrank while being read) is a short read.
        dynamic_assert (LENGTH (r5x) > 0);
        r8x += r5x;
    }
    return ret;
}

void FileSystemProc::save_file (const String<char>& path, const Buffer<uint8, ARGC<-4>>& data) {
    dynamic_assert (data.size () < load_file_size ());
    // The file at the path itself is replaced: a symbolic link there is
    // replaced by the new file, never followed to a file elsewhere.
    const std::string r1x = Private::path_text (path);
    TemporaryFile rax (r1x, path);
    const int me = rax.descriptor ();
    // A regular file that is replaced keeps its permissions.
    struct stat rbx {};
    if (::lstat (r1x.c_str (), &rbx) == 0 && S_ISREG (rbx.st_mode)) {
        const bool r2x = ::fchmod (me, rbx.st_mode & 07777) == 0;
        if (!r2x)
            report_not_saved (path, errno);
        dynamic_assert (r2x);
    }
    int64 r8x = 0;
    while (r8x < data.size ()) {
        const auto r5x = ::write (me, &data.get (r8x), std::size_t (chunk_of (data.size () - r8x)));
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
    const bool r7x = ::rename (rax.path ().c_str (), r1x.c_str ()) == 0;
    if (!r7x)
        report_not_saved (path, errno);
    dynamic_assert (r7x);
    rax.mark_renamed ();
    int r9x = 0;
    const bool r10x = sync_folder (r1x, r9x);
    if (!r10x)
        report_not_saved (path, r9x);
    dynamic_assert (r10x);
}

void FileSystemProc::erase_file (const String<char>& path) {
    ::unlink (Private::path_text (path));
}

bool FileSystemProc::find_file (const String<char>& path) {
    struct stat r1x {};
    return stat_of (path, r1x) && !S_ISDIR (r1x.st_mode);
}

void FileSystemProc::move_file (const String<char>& dest, const String<char>& source) {
    const char* const r1x = Private::path_text (dest);
    const char* const r2x = Private::path_text (source);
    // Without a source there is nothing to move, and the destination stays.
    struct stat rax {};
    if (::lstat (r2x, &rax) != 0)
        return;
    erase_file (dest);
    dynamic_assert (!find_file (dest));
    ::rename (r2x, r1x);
}

void FileSystemProc::link_file (const String<char>& link, const String<char>& existing) {
    const bool r1x = find_file (link);
    dynamic_assert (!r1x);
    const bool r2x = ::link (Private::path_text (existing), Private::path_text (link)) == 0;
    if (!r2x) {
        const int r3x = errno;
        console_error ("hard link failed : ", link, " -> ", existing, " : ", reason_of (r3x));
    }
    dynamic_assert (r2x);
}

void FileSystemProc::relink_file (const String<char>& link, const String<char>& existing) {
    const std::string r1x = Private::path_text (link);
    const std::string r2x = Private::path_text (existing);
    struct stat r3x {};
    struct stat r4x {};
    const bool r8x = ::lstat (r1x.c_str (), &r4x) == 0;
    // Where nothing stands yet, the link is made in place at once: there is
    // no old result to keep until the new one is there.
    if (!r8x && errno == ENOENT && ::link (r2x.c_str (), r1x.c_str ()) == 0)
        return;
    // Already one file (the target folder may be a link to the source's):
    // there is nothing to replace, and nothing may be removed.
    if (r8x && !S_ISLNK (r4x.st_mode) && ::stat (r2x.c_str (), &r3x) == 0 && r3x.st_dev == r4x.st_dev &&
        r3x.st_ino == r4x.st_ino)
        return;
    std::string rax;
    bool r5x = false;
    for (int i = 0; i < 100 && !r5x; i++) {
        rax = temporary_name (r1x, "link");
        r5x = ::link (r2x.c_str (), rax.c_str ()) == 0;
        if (!r5x && errno != EEXIST)
            break;
    }
    // The new name replaces the old in one step, so the target always holds
    // the old result or the new one, also after a crash; the folder is not
    // synced, since the result it links is in the cache already.
    const bool r6x = r5x && ::rename (rax.c_str (), r1x.c_str ()) == 0;
    const int r7x = errno;
    if (r5x && !r6x)
        ::unlink (rax.c_str ());
    if (!r6x)
        console_error ("hard link failed : ", link, " -> ", existing, " : ", reason_of (r7x));
    dynamic_assert (r6x);
}

void FileSystemProc::build_directory (const String<char>& path) {
    if (is_directory (path))
        return;
    const String<char> r1x = absolute_path (path);
    const Deque<String<char>> r2x = decouple_path_name (r1x);
    dynamic_assert (r2x.length () >= 1);
    std::string rax = r1x.get (0) == '/' ? "/" : "";
    // The reason of the first level that could not be made; a level that
    // exists already is passed over.
    int r4x = 0;
    for (int64 i = 0; i < r2x.length (); i++) {
        if (i > 0)
            rax += '/';
        const String<char>& r3x = r2x.get (r2x.find_pos (i));
        rax.append (&r3x.get (0), std::size_t (r3x.length ()));
        if (::mkdir (rax.c_str (), 0777) != 0 && errno != EEXIST && r4x == 0)
            r4x = errno;
    }
    const bool r5x = is_directory (r1x);
    if (!r5x)
        console_error ("folder not created : ", path, " : ", reason_of (r4x != 0 ? r4x : EEXIST));
    dynamic_assert (r5x);
}

bool FileSystemProc::identical_file (const String<char>& path1, const String<char>& path2) {
    // A path that cannot be opened for reading (a folder included) is no
    // file, so it names nothing identical. The open never waits, so a named
    // pipe in a file's place cannot stop the comparison.
    const auto identity = [] (const String<char>& path, struct stat& out) {
        const int r1x = ::open (Private::path_text (path), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (r1x < 0)
            return false;
        const bool ret = ::fstat (r1x, &out) == 0 && !S_ISDIR (out.st_mode) && out.st_nlink != 0;
        ::close (r1x);
        return ret;
    };
    struct stat r2x {};
    if (!identity (path1, r2x))
        return false;
    struct stat r3x {};
    if (!identity (path2, r3x))
        return false;
    return r2x.st_dev == r3x.st_dev && r2x.st_ino == r3x.st_ino;
}

} // namespace QOB
