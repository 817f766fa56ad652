#include "filesystem/folder_place.hpp"

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QOB {

namespace {

using Answer = FolderPlace::Answer;

FolderPlace answer (const Answer& answer) {
    return FolderPlace{answer, {}};
}

// The name under which the folder listing holds the folder child, and that
// folder opened for listing in turn unless it is the last; the listing is
// closed. False when it cannot be listed, or holds no such folder.
bool name_in (const int listing, const FileIdentity& child, const bool& last, std::string& name, int& opened) {
    DIR* const entries = ::fdopendir (listing);
    if (entries == nullptr) {
        ::close (listing);
        return false;
    }
    bool found = false;
    while (const dirent* const entry = ::readdir (entries)) {
        name = entry->d_name;
        struct stat status {};
        if (name == "." || name == ".." ||
            ::fstatat (::dirfd (entries), name.c_str (), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR (status.st_mode) || identity_of (status) != child)
            continue;
        found = true;
        break;
    }
    opened = -1;
    if (found && !last)
        opened = ::openat (::dirfd (entries), name.c_str (), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::closedir (entries);
    return found && (last || opened >= 0);
}

// Up from folder to root by "..", each level known by its identity alone,
// so that only the level and the one above it are open: the identities of
// the levels below root, folder's first.
Answer climb (const PathHandle& root, const PathHandle& folder, std::vector<FileIdentity>& levels) {
    FileIdentity top;
    if (!identity_of (root, top))
        return Answer::CANNOT_TELL;
    PathHandle level = folder.copy ();
    for (;;) {
        FileIdentity identity;
        if (!level.is_open () || !identity_of (level, identity))
            return Answer::CANNOT_TELL;
        if (identity == top)
            return Answer::INSIDE;
        // The top of the file system is its own parent.
        if (!levels.empty () && identity == levels.back ())
            return Answer::NOT_INSIDE;
        levels.push_back (identity);
        level = PathHandle (::openat (level.descriptor (), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
}

} // namespace

Answer lies_below (const PathHandle& root, const PathHandle& folder) {
    std::vector<FileIdentity> levels;
    return climb (root, folder, levels);
}

FolderPlace place_below (const PathHandle& root, const PathHandle& folder) {
    std::vector<FileIdentity> levels;
    const Answer found = climb (root, folder, levels);
    if (found != Answer::INSIDE)
        return answer (found);
    // Down from root, each level named by listing the one above it.
    FolderPlace ret = answer (Answer::INSIDE);
    int listing = ::openat (root.descriptor (), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t i = levels.size (); i > 0; i--) {
        std::string name;
        if (listing < 0 || !name_in (listing, levels[i - 1], i == 1, name, listing))
            return answer (Answer::CANNOT_TELL);
        ret.mNames.push_back (name);
    }
    if (listing >= 0)
        ::close (listing);
    return ret;
}

} // namespace QOB
