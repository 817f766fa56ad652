#include "filesystem/file_descriptor.hpp"
#include "filesystem/file_failures.hpp"
#include "filesystem/file_system_proc.hpp"
#include "filesystem/folder_file_proc.hpp"
#include "filesystem/folder_reads.hpp"

#include <cerrno>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace QOB {

namespace {

using Kind = FileOutcome::Kind;

bool stat_of (const String<char>& path, struct stat& out) {
    return ::stat (Private::path_text (path), &out) == 0;
}

// An empty path names nothing, with or without a buffer.
bool is_directory (const String<char>& path) {
    if (path.empty ())
        return false;
    struct stat status {};
    return stat_of (path, status) && S_ISDIR (status.st_mode);
}

// The folder part of a path, "/" included; "" for a bare name.
std::string folder_of (const std::string& path) {
    return path.substr (0, path.rfind ('/') + 1);
}

// The last component of path, as the folder operations take it.
std::string name_of (const std::string& path) {
    return path.substr (path.rfind ('/') + 1);
}

// The path's file replaced as a whole. The folder is swept as every folder
// written is, each time: nothing of it is kept.
FileOutcome save_at (const std::string& path, const Buffer<uint8, ARGC<-4>>& data) {
    const PathHandle folder = PathHandle::open_folder (folder_of (path));
    if (!folder.is_open ())
        return FileOutcome::of (Kind::NOT_CREATED, errno);
    FolderSweep sweep;
    return FolderFileProc::save_file (sweep.enter (folder), name_of (path), data);
}

// link made a hard link to the file at existing, in one rename: the file
// opened for reading without waiting, linked by the folder and the name it
// was opened by where the system links it by neither its descriptor nor
// /proc.
FileOutcome relink_at (const std::string& link, const std::string& existing) {
    const PathHandle file (::open (existing.c_str (), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!file.is_open () || ::fstat (file.descriptor (), &status) != 0)
        return FileOutcome::failed ();
    const PathHandle source_folder = PathHandle::open_folder (folder_of (existing));
    const PathHandle folder = PathHandle::open_folder (folder_of (link));
    if (!source_folder.is_open () || !folder.is_open ())
        return FileOutcome::failed ();
    FolderSweep sweep;
    return FolderFileProc::relink_file (sweep.enter (folder), name_of (link),
                                        LinkSource{file, identity_of (status), &source_folder, name_of (existing)});
}

// The folder and its missing parents made; the reason of the first level
// that could not be made when the folder is not there afterwards.
FileOutcome build_at (const String<char>& path) {
    const String<char> normalised = FileSystemProc::absolute_path (path);
    const Deque<String<char>> levels = FileSystemProc::decouple_path_name (normalised);
    dynamic_assert_as ("r2x.length () >= 1", levels.length () >= 1);
    std::string level = normalised.get (0) == '/' ? "/" : "";
    int first_refusal = 0;
    for (int64 i = 0; i < levels.length (); i++) {
        if (i > 0)
            level += '/';
        const String<char>& name = levels.get (levels.find_pos (i));
        level.append (&name.get (0), std::size_t (name.length ()));
        // A level that exists already is passed over.
        if (::mkdir (level.c_str (), 0777) != 0 && errno != EEXIST && first_refusal == 0)
            first_refusal = errno;
    }
    if (is_directory (normalised))
        return FileOutcome ();
    return FileOutcome::of (Kind::FAILED, first_refusal != 0 ? first_refusal : EEXIST);
}

} // namespace

Buffer<uint8> FileSystemProc::load_file (const String<char>& path) {
    // Opened without waiting: a named pipe or a device in a file's place is
    // refused below instead of blocking the read for ever.
    const PathHandle file (::open (Private::path_text (path), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    dynamic_assert_as ("me != nullptr", file.is_open ());
    struct stat status {};
    Buffer<uint8> ret;
    const FileOutcome loaded = ::fstat (file.descriptor (), &status) == 0 ? FolderReads::load_file (file, status, ret)
                                                                          : FileOutcome::failed ();
    const bool regular_file = !loaded.is (Kind::NOT_REGULAR);
    dynamic_assert (regular_file);
    dynamic_assert (loaded.done ());
    return ret;
}

void FileSystemProc::save_file (const String<char>& path, const Buffer<uint8, ARGC<-4>>& data) {
    if (data.size () >= load_file_size ())
        report_unsaved (FileOutcome::of (Kind::TOO_LARGE, EFBIG), path, data.size ());
    dynamic_assert (data.size () < load_file_size ());
    // The file at the path itself is replaced: a symbolic link there is
    // replaced by the new file, never followed to a file elsewhere.
    const FileOutcome saved = save_at (Private::path_text (path), data);
    if (saved.is (Kind::NOT_CREATED)) {
        report_unsaved (saved, path, data.size ());
        // A new file that could not be made fails as an open that failed.
        dynamic_assert_as ("me != nullptr", false);
    }
    check_saved (saved, path, data.size ());
}

void FileSystemProc::erase_file (const String<char>& path) {
    ::unlink (Private::path_text (path));
}

bool FileSystemProc::find_file (const String<char>& path) {
    struct stat status {};
    return stat_of (path, status) && !S_ISDIR (status.st_mode);
}

void FileSystemProc::move_file (const String<char>& dest, const String<char>& source) {
    const char* const target = Private::path_text (dest);
    const char* const moved = Private::path_text (source);
    // Without a source there is nothing to move, and the destination stays.
    struct stat status {};
    if (::lstat (moved, &status) != 0)
        return;
    erase_file (dest);
    dynamic_assert (!find_file (dest));
    ::rename (moved, target);
}

void FileSystemProc::link_file (const String<char>& link, const String<char>& existing) {
    dynamic_assert_as ("!r1x", !find_file (link));
    const FileOutcome linked = ::link (Private::path_text (existing), Private::path_text (link)) == 0
                                   ? FileOutcome ()
                                   : FileOutcome::failed ();
    check_linked (linked, link, existing);
}

void FileSystemProc::relink_file (const String<char>& link, const String<char>& existing) {
    check_linked (relink_at (Private::path_text (link), Private::path_text (existing)), link, existing);
}

void FileSystemProc::build_directory (const String<char>& path) {
    if (is_directory (path))
        return;
    check_folder_created (build_at (path), path);
}

bool FileSystemProc::identical_file (const String<char>& path1, const String<char>& path2) {
    // A path that cannot be opened for reading (a folder included) is no
    // file, so it names nothing identical. The open never waits, so a named
    // pipe in a file's place cannot stop the comparison.
    const auto identity = [] (const String<char>& path, struct stat& out) {
        const PathHandle file (::open (Private::path_text (path), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        return file.is_open () && ::fstat (file.descriptor (), &out) == 0 && !S_ISDIR (out.st_mode) &&
               out.st_nlink != 0;
    };
    struct stat first {};
    if (!identity (path1, first))
        return false;
    struct stat second {};
    if (!identity (path2, second))
        return false;
    return identity_of (first) == identity_of (second);
}

} // namespace QOB
