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

// The file that a save replaces: the target of a symbolic link, so that the
// link stays a link.
std::string replaced_file (const String<char>& path) {
    const char* const r1x = Private::path_text (path);
    struct stat r2x {};
    if (::lstat (r1x, &r2x) != 0 || !S_ISLNK (r2x.st_mode))
        return r1x;
    char* const r3x = ::realpath (r1x, nullptr);
    if (r3x == nullptr)
        return r1x;
    const std::string ret = r3x;
    std::free (r3x);
    return ret;
}

// A temporary file in the folder of the target, removed again unless it was
// renamed over the target. Its name is short, so that it fits wherever the
// target's name fits.
class TemporaryFile {
public:
    // A name that another writer holds is passed over; when no name can be
    // had, the open check fails.
    explicit TemporaryFile (const std::string& target) {
        static std::atomic<int64> mCounter{0};
        const std::string r1x = target.substr (0, target.rfind ('/') + 1);
        int r2x = -1;
        for (int i = 0; i < 100; i++) {
            mPath =
                r1x + ".save-" + std::to_string (::getpid ()) + "-" + std::to_string (mCounter.fetch_add (1)) + ".tmp";
            r2x = ::open (mPath.c_str (), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (r2x >= 0 || errno != EEXIST)
                break;
        }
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

} // namespace

Buffer<uint8> FileSystemProc::load_file (const String<char>& path) {
    const UniqueRef<Private::FileDescriptor> r1x = Private::open_descriptor (Private::path_text (path), O_RDONLY, 0);
    const int me = r1x.to ().mValue;
    struct stat rax {};
    const int64 r2x = ::fstat (me, &rax) == 0 ? int64 (rax.st_size) : -1;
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
    const std::string r1x = replaced_file (path);
    TemporaryFile rax (r1x);
    const int me = rax.descriptor ();
    // The replaced file keeps its permissions.
    struct stat rbx {};
    if (::stat (r1x.c_str (), &rbx) == 0 && S_ISREG (rbx.st_mode))
        ::fchmod (me, rbx.st_mode & 07777);
    int64 r8x = 0;
    while (r8x < data.size ()) {
        const auto r5x = ::write (me, &data.get (r8x), std::size_t (chunk_of (data.size () - r8x)));
        if (r5x < 0 && errno == EINTR)
            continue;
        const bool r4x = r5x > 0;
        dynamic_assert (r4x);
        r8x += r5x;
    }
    const bool r6x = ::fsync (me) == 0;
    dynamic_assert (r6x);
    const bool r7x = ::rename (rax.path ().c_str (), r1x.c_str ()) == 0;
    if (!r7x) {
        const int r9x = errno;
        console_error ("file not saved : ", path, " : ", reason_of (r9x));
    }
    dynamic_assert (r7x);
    rax.mark_renamed ();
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

void FileSystemProc::build_directory (const String<char>& path) {
    if (is_directory (path))
        return;
    const String<char> r1x = absolute_path (path);
    const Deque<String<char>> r2x = decouple_path_name (r1x);
    dynamic_assert (r2x.length () >= 1);
    std::string rax = r1x.get (0) == '/' ? "/" : "";
    for (int64 i = 0; i < r2x.length (); i++) {
        if (i > 0)
            rax += '/';
        const String<char>& r3x = r2x.get (r2x.find_pos (i));
        rax.append (&r3x.get (0), std::size_t (r3x.length ()));
        // A level that exists already is passed over.
        ::mkdir (rax.c_str (), 0777);
    }
    const int r4x = errno;
    const bool r5x = is_directory (r1x);
    if (!r5x)
        console_error ("folder not created : ", path, " : ", reason_of (r4x));
    dynamic_assert (r5x);
}

bool FileSystemProc::identical_file (const String<char>& path1, const String<char>& path2) {
    // A path that cannot be opened for reading (a folder included) is no
    // file, so it names nothing identical.
    const auto identity = [] (const String<char>& path, struct stat& out) {
        const int r1x = ::open (Private::path_text (path), O_RDONLY | O_CLOEXEC);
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
