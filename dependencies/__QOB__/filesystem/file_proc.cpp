#include "filesystem/file_descriptor.hpp"
#include "filesystem/file_system_proc.hpp"
#include "filesystem/folder_file_proc.hpp"
#include "qob_debugger.hpp"

#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace QOB {

namespace {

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

// The folder part of a path, "/" included; "" for a bare name.
std::string folder_of (const std::string& path) {
    return path.substr (0, path.rfind ('/') + 1);
}

// The folder of path, opened; no handle (errno set) when it cannot be.
PathHandle open_folder_of (const std::string& path) {
    const std::string r1x = folder_of (path);
    return PathHandle (::open (r1x.empty () ? "." : r1x.c_str (), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// The last component of path, as the folder operations take it.
std::string name_of (const std::string& path) {
    return path.substr (path.rfind ('/') + 1);
}

} // namespace

Buffer<uint8> FileSystemProc::load_file (const String<char>& path) {
    // Opened without waiting: a named pipe or a device in a file's place is
    // refused below instead of blocking the read for ever.
    const PathHandle r2x (::open (Private::path_text (path), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    const Private::FileDescriptor me{r2x.descriptor ()};
    dynamic_assert (me != nullptr);
    Buffer<uint8> ret;
    const FileOutcome r1x = FolderFileProc::load_file (r2x, ret);
    const bool regular_file = r1x.mKind != FileOutcome::Kind::NOT_REGULAR;
    dynamic_assert (regular_file);
    dynamic_assert (r1x.done ());
    return ret;
}

void FileSystemProc::save_file (const String<char>& path, const Buffer<uint8, ARGC<-4>>& data) {
    dynamic_assert (data.size () < load_file_size ());
    // The file at the path itself is replaced: a symbolic link there is
    // replaced by the new file, never followed to a file elsewhere.
    const std::string r1x = Private::path_text (path);
    const PathHandle rax = open_folder_of (r1x);
    const FileOutcome r2x = rax.exist () ? FolderFileProc::save_file (rax, name_of (r1x), data)
                                         : FileOutcome::of (FileOutcome::Kind::NOT_CREATED, errno);
    if (r2x.mKind == FileOutcome::Kind::NOT_SYNCED)
        console_error ("file saved, folder not synced : ", path, " : ", reason_of (r2x));
    else if (!r2x.done ())
        console_error ("file not saved : ", path, " : ", reason_of (r2x));
    // A new file that could not be made fails as an open that failed.
    const Private::FileDescriptor me{r2x.mKind == FileOutcome::Kind::NOT_CREATED ? -1 : 0};
    dynamic_assert (me != nullptr);
    const bool file_saved = r2x.done ();
    dynamic_assert (file_saved);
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
    // Held open for reading, so that its temporary name can be held too.
    const PathHandle r2x (::open (Private::path_text (existing), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    const PathHandle r3x = r2x.exist () ? open_folder_of (r1x) : PathHandle ();
    const FileOutcome r4x = r3x.exist () ? FolderFileProc::relink_file (r3x, name_of (r1x), r2x)
                                         : FileOutcome::of (FileOutcome::Kind::FAILED, errno);
    if (!r4x.done ())
        console_error ("hard link failed : ", link, " -> ", existing, " : ", reason_of (r4x));
    const bool file_linked = r4x.done ();
    dynamic_assert (file_linked);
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
