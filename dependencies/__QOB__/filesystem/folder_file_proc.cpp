#include "filesystem/folder_file_proc.hpp"
#include "filesystem/file_descriptor.hpp"
#include "filesystem/file_limits.hpp"
#include "filesystem/file_rights.hpp"
#include "filesystem/folder_reads.hpp"
#include "filesystem/temporary_names.hpp"

#include <cerrno>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QOB {

namespace {

using Kind = FileOutcome::Kind;

// How many fresh temporary names a maker tries before it gives up: a name
// is taken again only when another maker has it, or a sweep took it.
constexpr int NAME_TRIES = 100;

// How often a filing makes its temporary name again when a sweep took it
// before the rename: only possible while another program held the source's
// lock, so that the filing could not hold it itself.
constexpr int FILING_TRIES = 4;

// The most a copy keeps in memory at once where the system copies no range
// of a file itself.
constexpr std::size_t COPY_CHUNK = std::size_t (1) << 20;

// The source's name in the folder it was opened in, linked under name in
// folder, where the system links an open file neither by its descriptor
// nor through /proc. The link is kept only when it names the file that was
// opened: its name may have been given to another file meanwhile.
FileOutcome link_by_name (const LinkSource& source, const PathHandle& folder, const std::string& name) {
    if (source.mFolder == nullptr || source.mName.empty ())
        return FileOutcome::of (Kind::FAILED, ENOENT);
    if (::linkat (source.mFolder->descriptor (), source.mName.c_str (), folder.descriptor (), name.c_str (), 0) != 0)
        return FileOutcome::failed ();
    struct stat linked {};
    if (::fstatat (folder.descriptor (), name.c_str (), &linked, AT_SYMLINK_NOFOLLOW) == 0 &&
        identity_of (linked) == source.mIdentity)
        return FileOutcome ();
    const FileOutcome ret = FileOutcome::of (Kind::CHANGED);
    ::unlinkat (folder.descriptor (), name.c_str (), 0);
    return ret;
}

// Links the file that source holds under name in folder: by its descriptor
// (some kernels allow it only with a privilege), else by the name /proc
// gives the descriptor, else by its name in its own folder. An unnamed file
// (a save's) has no name of its own to fall back on.
FileOutcome link_entry (const LinkSource& source, const PathHandle& folder, const std::string& name) {
    const int descriptor = source.mFile.descriptor ();
    if (::linkat (descriptor, "", folder.descriptor (), name.c_str (), AT_EMPTY_PATH) == 0)
        return FileOutcome ();
    if (errno != ENOENT && errno != EPERM)
        return FileOutcome::failed ();
    const std::string through_proc = "/proc/self/fd/" + std::to_string (descriptor);
    if (::linkat (AT_FDCWD, through_proc.c_str (), folder.descriptor (), name.c_str (), AT_SYMLINK_FOLLOW) == 0)
        return FileOutcome ();
    if (errno != ENOENT && errno != EPERM && errno != EACCES)
        return FileOutcome::failed ();
    return link_by_name (source, folder, name);
}

// Links the source under a fresh temporary name of the kind in folder, which
// name then holds.
FileOutcome link_temporary (const LinkSource& source, const PathHandle& folder, const TemporaryKind& kind,
                            std::string& name) {
    FileOutcome ret = FileOutcome::of (Kind::FAILED, EEXIST);
    for (int i = 0; i < NAME_TRIES && ret.is (Kind::FAILED) && ret.mError == EEXIST; i++) {
        name = temporary_name (kind);
        ret = link_entry (source, folder, name);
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
        mFile = PathHandle (::openat (mFolder.descriptor (), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, MAKER_ONLY));
        return mFile.is_open ();
    }

    // A file under a fresh temporary name, held before anything is written.
    // A name that a sweep took before the lock was held, or that another
    // program holds, is left for another.
    bool make_named () {
        discard ();
        for (int i = 0; i < NAME_TRIES; i++) {
            mName = temporary_name (TemporaryKind::SAVE);
            mFile = PathHandle (
                ::openat (mFolder.descriptor (), mName.c_str (), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, MAKER_ONLY));
            if (!mFile.is_open ()) {
                mName.clear ();
                if (errno == EEXIST)
                    continue;
                return false;
            }
            if (!keep_to_maker ())
                return false;
            const bool held = hold_temporary (descriptor ());
            if (!held && errno != EWOULDBLOCK)
                return false;
            if (held && still_named ())
                return true;
            // Taken by a sweep (which removes it) or held by another
            // program: the name is left to whoever has it.
            mName.clear ();
            mFile = PathHandle ();
        }
        errno = EEXIST;
        return false;
    }

    int descriptor () const { return mFile.descriptor (); }

    // Gives the filled and synced file the rights it keeps, right before it
    // is named: until then only its maker may read or write it, and so a
    // later sweep of its maker can always open it to take its lock.
    FileOutcome give_rights (const FileRights& rights) const { return rights.give_to (descriptor ()); }

    // The name the file has in its folder, given to an unnamed one now,
    // held from before it has it; FAILED (ENOENT or EPERM) where the system
    // can give an unnamed file no name here.
    FileOutcome name_it () {
        if (!mName.empty ())
            return FileOutcome ();
        if (!hold_temporary (descriptor ()))
            return FileOutcome::failed ();
        std::string name;
        // It has no folder or name of its own to be linked by.
        const FileOutcome ret = link_temporary (LinkSource{mFile, FileIdentity{}, nullptr, std::string ()}, mFolder,
                                                TemporaryKind::SAVE, name);
        mName = name;
        return ret;
    }

    const std::string& name () const { return mName; }

    void mark_renamed () { mName.clear (); }

private:
    // A temporary is made readable and writable by its maker alone, so
    // that no one else can open it in any instant of its life.
    static constexpr mode_t MAKER_ONLY = 0600;

    // A named temporary that the umask or the folder's default ACL made
    // narrower still gets its maker's reading and writing back, so that a
    // later sweep of its maker can open it to take its lock.
    bool keep_to_maker () const {
        struct stat made {};
        if (::fstat (descriptor (), &made) != 0)
            return false;
        return (made.st_mode & 0777) == MAKER_ONLY || ::fchmod (descriptor (), MAKER_ONLY) == 0;
    }

    bool still_named () const {
        struct stat opened {};
        struct stat named {};
        if (::fstat (descriptor (), &opened) != 0 ||
            ::fstatat (mFolder.descriptor (), mName.c_str (), &named, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        return identity_of (opened) == identity_of (named);
    }

    // The name goes first, while the lock still holds it.
    void discard () {
        if (!mName.empty ())
            ::unlinkat (mFolder.descriptor (), mName.c_str (), 0);
        mName.clear ();
        mFile = PathHandle ();
    }

    const PathHandle& mFolder;
    PathHandle mFile;
    std::string mName;
};

// What fills a new file, given its descriptor.
using Filler = std::function<FileOutcome (const int&)>;

// Writes all of data to the file.
FileOutcome write_whole (const int& file, const Buffer<uint8, ARGC<-4>>& data) {
    int64 written = 0;
    while (written < data.size ()) {
        const auto count =
            ::write (file, &data.get (written), std::size_t (Private::chunk_of (data.size () - written)));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return FileOutcome::of (Kind::FAILED, count < 0 ? errno : ENOSPC);
        written += count;
    }
    return FileOutcome ();
}

// Copies length bytes at offset of source to the same offset of target:
// by the system where it copies ranges itself, else through a buffer of
// bounded size.
FileOutcome copy_range (const int& source, const int& target, const off_t& offset, const off_t& length) {
    off_t from = offset;
    off_t to = offset;
    const off_t end = offset + length;
    while (from < end) {
        const ssize_t count = ::copy_file_range (source, &from, target, &to, std::size_t (end - from), 0);
        if (count > 0)
            continue;
        if (count == 0)
            return FileOutcome::of (Kind::FAILED, ENODATA);
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EPERM)
            return FileOutcome::failed ();
        break;
    }
    const std::unique_ptr<char[]> buffer = from < end ? std::make_unique<char[]> (COPY_CHUNK) : nullptr;
    while (from < end) {
        const ssize_t count = ::pread (source, buffer.get (), std::min (COPY_CHUNK, std::size_t (end - from)), from);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return FileOutcome::of (Kind::FAILED, count < 0 ? errno : ENODATA);
        for (ssize_t done = 0; done < count;) {
            const ssize_t put = ::pwrite (target, buffer.get () + done, std::size_t (count - done), from + done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return FileOutcome::of (Kind::FAILED, put < 0 ? errno : ENOSPC);
            done += put;
        }
        from += count;
    }
    return FileOutcome ();
}

// Copies the data of source to target, region by region, so that the holes
// of a sparse file stay holes; the size is set last, so a hole at the end
// stays one too.
FileOutcome copy_data (const int& source, const int& target, const off_t& size) {
    off_t at = 0;
    while (at < size) {
        const off_t data = ::lseek (source, at, SEEK_DATA);
        // No data after at: the rest is a hole.
        if (data < 0 && errno == ENXIO)
            break;
        if (data < 0)
            return FileOutcome::failed ();
        const off_t hole = ::lseek (source, data, SEEK_HOLE);
        if (hole < 0)
            return FileOutcome::failed ();
        const off_t end = std::min (hole, size);
        const FileOutcome copied = copy_range (source, target, data, end - data);
        if (!copied.done ())
            return copied;
        at = end;
    }
    if (::ftruncate (target, size) != 0)
        return FileOutcome::failed ();
    return FileOutcome ();
}

// The temporary file filled and put on the disk, then given the rights it
// keeps.
FileOutcome fill (const TemporaryFile& file, const Filler& filler, const FileRights& rights) {
    const FileOutcome ret = filler (file.descriptor ());
    if (!ret.done ())
        return ret;
    if (::fsync (file.descriptor ()) != 0)
        return FileOutcome::failed ();
    return file.give_rights (rights);
}

FileOutcome fill_named (TemporaryFile& file, const Filler& filler, const FileRights& rights) {
    if (!file.make_named ())
        return FileOutcome::of (Kind::NOT_CREATED, errno);
    return fill (file, filler, rights);
}

// The new bytes in a temporary file that has a name: first a file without
// one, named once it is whole; where the system has no such files, or
// cannot name one here, a named file from the start.
FileOutcome write_temporary (TemporaryFile& file, const Filler& filler, const FileRights& rights) {
    if (!file.make_unnamed ()) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return FileOutcome::of (Kind::NOT_CREATED, errno);
        return fill_named (file, filler, rights);
    }
    const FileOutcome filled = fill (file, filler, rights);
    if (!filled.done ())
        return filled;
    const FileOutcome named = file.name_it ();
    // Without /proc, and without the right to link by a handle, an unnamed
    // file cannot be named: the bytes go to a named file instead.
    if (named.is (Kind::FAILED) && (named.mError == ENOENT || named.mError == EPERM))
        return fill_named (file, filler, rights);
    return named;
}

// The folder opened so that it can be synced, and its default ACL read,
// which a handle that only holds its place cannot be.
PathHandle open_to_sync (const PathHandle& folder) {
    return PathHandle (::openat (folder.descriptor (), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

FileOutcome sync_opened (const PathHandle& opened) {
    if (::fsync (opened.descriptor ()) != 0 && errno != EINVAL)
        return FileOutcome::failed ();
    return FileOutcome ();
}

// Replaces name in folder with a new file that filler fills, which takes
// over kept, or where none is given the rights of what it replaces.
FileOutcome replace_file (const PathHandle& folder, const std::string& name, const Filler& filler,
                          const FileRights* const& kept) {
    PathHandle listed;
    FileRights rights;
    if (kept != nullptr)
        rights = *kept;
    else if (const FileOutcome learnt = FileRights::of_replaced (folder, name, listed, rights); !learnt.done ())
        return learnt;
    TemporaryFile file (folder);
    const FileOutcome written = write_temporary (file, filler, rights);
    if (!written.done ())
        return written;
    // The file is named only now, whole, and at once renamed over the old.
    if (::renameat (folder.descriptor (), file.name ().c_str (), folder.descriptor (), name.c_str ()) != 0)
        return FileOutcome::failed ();
    file.mark_renamed ();
    const FileOutcome synced = listed.is_open () ? sync_opened (listed) : FolderFileProc::sync_folder (folder);
    return synced.done () ? synced : FileOutcome::of (Kind::NOT_SYNCED, synced.mError);
}

// The maker's lock on a filed source, whose temporary name is a second name
// of it. Where another program holds the file exclusively (a backup tool's
// flock) it is not waited for: that program's lock keeps a sweep from the
// name too, and a name that a sweep takes once it is gone is made again.
bool hold_source (const int& descriptor) {
    return hold_temporary (descriptor) || errno == EWOULDBLOCK;
}

} // namespace

LinkSource LinkSource::of (const Resolution& opened) {
    return LinkSource{opened.mEntry, opened.identity (), opened.mName.empty () ? nullptr : &opened.folder (),
                      opened.mName};
}

FileOutcome FolderFileProc::save_file (const SweptFolder& folder, const std::string& name,
                                       const Buffer<uint8, ARGC<-4>>& data) {
    if (data.size () >= FILE_SIZE_BOUND)
        return FileOutcome::of (Kind::TOO_LARGE, EFBIG);
    return replace_file (
        folder.handle (), name, [&data] (const int& file) { return write_whole (file, data); }, nullptr);
}

FileOutcome FolderFileProc::save_copy (const SweptFolder& folder, const std::string& name, const PathHandle& source,
                                       const struct stat& status) {
    FileRights rights;
    const FileOutcome learnt = FileRights::of_file (source.descriptor (), status, rights);
    if (!learnt.done ())
        return learnt;
    const off_t size = status.st_size;
    const FileOutcome readable = FolderReads::read_as_ordinary (source);
    if (!readable.done ())
        return readable;
    return replace_file (
        folder.handle (), name,
        [&source, size] (const int& file) { return copy_data (source.descriptor (), file, size); }, &rights);
}

FileOutcome FolderFileProc::relink_file (const SweptFolder& swept, const std::string& name, const LinkSource& source) {
    const PathHandle& folder = swept.handle ();
    struct stat standing {};
    const bool something_there = ::fstatat (folder.descriptor (), name.c_str (), &standing, AT_SYMLINK_NOFOLLOW) == 0;
    // Where nothing stands yet, the link is made in place at once: there is
    // no old result to keep until the new one is there.
    if (!something_there && errno == ENOENT) {
        const FileOutcome ret = link_entry (source, folder, name);
        if (ret.done () || !ret.is (Kind::FAILED) || ret.mError != EEXIST)
            return ret;
    }
    // Already one file (the target folder may be a link to the source's):
    // there is nothing to replace, and nothing may be removed.
    if (something_there && identity_of (standing) == source.mIdentity)
        return FileOutcome ();
    // The new name replaces the old in one step, so the target always holds
    // the old result or the new one, also after a crash. The caller syncs
    // the folder once its filings are made.
    if (!hold_source (source.mFile.descriptor ()))
        return FileOutcome::failed ();
    for (int i = 0; i < FILING_TRIES; i++) {
        std::string temporary;
        const FileOutcome linked = link_temporary (source, folder, TemporaryKind::LINK, temporary);
        if (!linked.done ())
            return linked;
        if (::renameat (folder.descriptor (), temporary.c_str (), folder.descriptor (), name.c_str ()) == 0)
            return FileOutcome ();
        const FileOutcome ret = FileOutcome::failed ();
        if (ret.mError != ENOENT) {
            ::unlinkat (folder.descriptor (), temporary.c_str (), 0);
            return ret;
        }
    }
    return FileOutcome::of (Kind::FAILED, ENOENT);
}

FileOutcome FolderFileProc::erase_file (const SweptFolder& folder, const std::string& name) {
    if (::unlinkat (folder.handle ().descriptor (), name.c_str (), 0) != 0 && errno != ENOENT)
        return FileOutcome::failed ();
    return FileOutcome ();
}

PathHandle FolderFileProc::make_folder (const SweptFolder& folder, const std::string& name) {
    const int above = folder.handle ().descriptor ();
    if (::mkdirat (above, name.c_str (), 0777) != 0 && errno != EEXIST)
        return PathHandle ();
    return PathHandle (::openat (above, name.c_str (), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

FileOutcome FolderFileProc::sync_folder (const PathHandle& folder) {
    const PathHandle opened = open_to_sync (folder);
    if (!opened.is_open ())
        return FileOutcome::failed ();
    return sync_opened (opened);
}

FileOutcome FolderFileProc::sync_file_system (const PathHandle& folder) {
    const PathHandle opened = open_to_sync (folder);
    if (!opened.is_open () || ::syncfs (opened.descriptor ()) != 0)
        return FileOutcome::failed ();
    return FileOutcome ();
}

} // namespace QOB
