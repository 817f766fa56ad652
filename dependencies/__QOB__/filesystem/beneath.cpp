#include "filesystem/beneath.hpp"
#include "filesystem/folder_file_proc.hpp"
#include "filesystem/open_when_ready.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace QOB {

namespace {

using Kind = FileOutcome::Kind;

// As many links as the system itself follows in one path.
constexpr int LINK_LIMIT = 40;

constexpr int READ_FLAGS = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

constexpr int PLACE_FLAGS = O_PATH | O_CLOEXEC;

Resolution resolution_of (const PathHandle& root, const FileOutcome& outcome) {
    Resolution ret;
    ret.mRoot = &root;
    ret.mOutcome = outcome;
    return ret;
}

Resolution failure (const PathHandle& root, const Kind& kind, const int& error = 0) {
    return resolution_of (root, FileOutcome::of (kind, error));
}

// The path opened beneath root by the system, or -1 with errno.
int open_by_system (const PathHandle& root, const std::string& relative, const int& flags) {
    struct open_how how {};
    how.flags = std::uint64_t (flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const char* const path = relative.empty () ? "." : relative.c_str ();
    return Private::open_when_ready (
        [&] () { return int (::syscall (SYS_openat2, root.descriptor (), path, &how, sizeof (how))); });
}

// The text a link holds; false (errno set) when it cannot be read.
bool link_text (const PathHandle& link, const struct stat& status, std::string& out) {
    // A link's size may be reported as 0 (some file systems), so the room
    // grows until the text fits.
    std::size_t room = status.st_size > 0 ? std::size_t (status.st_size) + 1 : 256;
    for (;;) {
        out.resize (room);
        const ssize_t length = ::readlinkat (link.descriptor (), "", out.data (), room);
        if (length < 0)
            return false;
        if (std::size_t (length) < room) {
            out.resize (std::size_t (length));
            return true;
        }
        room *= 2;
    }
}

std::string joined (const std::vector<std::string>& components, const std::size_t& count) {
    std::string ret;
    for (std::size_t i = 0; i < count; i++) {
        if (i > 0)
            ret += '/';
        ret += components[i];
    }
    return ret;
}

// The folder part and the last name of a plain relative path, one without
// empty, "." or ".." components (what callers almost always give); false
// for any other, which is taken apart component by component.
bool split_plain (const std::string& relative, std::string& parent, std::string& name) {
    std::size_t start = 0;
    std::size_t last = std::string::npos;
    for (;;) {
        const std::size_t end = relative.find ('/', start);
        const std::size_t length = (end == std::string::npos ? relative.size () : end) - start;
        if (length == 0 || (length == 1 && relative[start] == '.') ||
            (length == 2 && relative[start] == '.' && relative[start + 1] == '.'))
            return false;
        if (end == std::string::npos)
            break;
        last = end;
        start = end + 1;
    }
    if (last == std::string::npos) {
        parent.clear ();
        name = relative;
    } else {
        parent.assign (relative, 0, last);
        name.assign (relative, last + 1, std::string::npos);
    }
    return true;
}

// What stands at name in folder, made of as reach asks, without following a
// link there; a link is returned looked at or located, for the caller to
// follow. DONE, MISSING, or FAILED.
FileOutcome reach_name (const PathHandle& folder, const std::string& name, const BeneathReach& reach, PathHandle& entry,
                        struct stat& status) {
    if (reach == BeneathReach::LOOK) {
        if (::fstatat (folder.descriptor (), name.c_str (), &status, AT_SYMLINK_NOFOLLOW) == 0)
            return FileOutcome ();
        return errno == ENOENT ? FileOutcome::of (Kind::MISSING) : FileOutcome::failed ();
    }
    if (reach == BeneathReach::READ) {
        entry = FolderFileProc::open_for_reading (folder, name);
        if (entry.is_open ()) {
            if (::fstat (entry.descriptor (), &status) != 0)
                return FileOutcome::failed ();
            return FileOutcome ();
        }
        if (errno == ENOENT)
            return FileOutcome::of (Kind::MISSING);
        // A link (ELOOP), or a special file that cannot be opened for
        // reading (a socket): located instead, for the caller to follow or
        // for the reader to refuse as no regular file.
        const int refusal = errno;
        entry = folder.locate (name, false);
        if (entry.is_open () && ::fstat (entry.descriptor (), &status) == 0 &&
            (refusal == ELOOP || !S_ISREG (status.st_mode)))
            return FileOutcome ();
        entry = PathHandle ();
        return FileOutcome::of (Kind::FAILED, refusal);
    }
    entry = folder.locate (name, false);
    if (!entry.is_open ())
        return errno == ENOENT ? FileOutcome::of (Kind::MISSING) : FileOutcome::failed ();
    if (::fstat (entry.descriptor (), &status) != 0)
        return FileOutcome::failed ();
    return FileOutcome ();
}

// The path names the root itself or ends with "..": a folder, which no
// folder holds under a name here.
Resolution resolve_folder_itself (const PathHandle& root, const std::string& relative, const BeneathReach& reach) {
    const int flags = reach == BeneathReach::READ ? READ_FLAGS : PLACE_FLAGS;
    PathHandle entry (open_by_system (root, relative, flags));
    if (!entry.is_open ()) {
        if (errno == EXDEV)
            return failure (root, Kind::OUTSIDE);
        return walk_beneath (root, relative, reach);
    }
    Resolution ret = resolution_of (root, FileOutcome ());
    if (::fstat (entry.descriptor (), &ret.mStat) != 0)
        return failure (root, Kind::FAILED, errno);
    if (reach != BeneathReach::LOOK && reach != BeneathReach::HOLDER)
        ret.mEntry = std::move (entry);
    return ret;
}

// One component of a walk: its name, and whether it is one of the path's
// own (not one that a link brought in).
struct WalkStep {
    std::string mName;
    bool mOwn = true;
};

} // namespace

bool Resolution::holds_file () const {
    switch (mOutcome.mKind) {
    case Kind::MISSING:
        return false;
    case Kind::DONE:
        return !S_ISDIR (mStat.st_mode) && !S_ISLNK (mStat.st_mode);
    case Kind::FAILED:
        return mOutcome.mError != ELOOP && !nothing_there ();
    default:
        return true;
    }
}

bool Resolution::nothing_there () const {
    if (mOutcome.is (Kind::MISSING))
        return !mThroughLink;
    return mOutcome.is (Kind::FAILED) &&
           (mOutcome.mError == ENOENT || mOutcome.mError == ENOTDIR || mOutcome.mError == ENAMETOOLONG);
}

std::vector<std::string> relative_components (const std::string& relative) {
    std::vector<std::string> ret;
    std::size_t start = 0;
    while (start <= relative.size ()) {
        std::size_t end = relative.find ('/', start);
        if (end == std::string::npos)
            end = relative.size ();
        std::string component = relative.substr (start, end - start);
        if (!component.empty () && component != ".")
            ret.push_back (std::move (component));
        start = end + 1;
    }
    return ret;
}

Resolution resolve_beneath (const PathHandle& root, const std::string& relative, const BeneathReach& reach,
                            const bool& follow_last) {
    std::string parent;
    std::string name;
    if (!split_plain (relative, parent, name)) {
        const std::vector<std::string> components = relative_components (relative);
        if (components.empty () || components.back () == "..")
            return resolve_folder_itself (root, joined (components, components.size ()), reach);
        parent = joined (components, components.size () - 1);
        name = components.back ();
    }
    Resolution ret = resolution_of (root, FileOutcome ());
    ret.mName = std::move (name);
    if (!parent.empty ()) {
        ret.mFolder = PathHandle (open_by_system (root, parent, PLACE_FLAGS | O_DIRECTORY));
        if (!ret.mFolder.is_open ()) {
            if (errno == EXDEV)
                return failure (root, Kind::OUTSIDE);
            // A file or a loop of links on the way, or no right to pass:
            // the walk would end there too.
            if (errno == ENOTDIR || errno == ELOOP || errno == EACCES || errno == ENAMETOOLONG)
                return failure (root, Kind::FAILED, errno);
            // A missing level (or a link on the way that leads nowhere,
            // judged by where it points), or a path for which the system
            // refuses the call.
            return walk_beneath (root, relative, reach, follow_last);
        }
    }
    if (reach == BeneathReach::HOLDER)
        return ret;
    ret.mOutcome = reach_name (ret.folder (), ret.mName, reach, ret.mEntry, ret.mStat);
    if (ret.mOutcome.is (Kind::MISSING))
        ret.mMissing = {ret.mName};
    if (ret.found () && S_ISLNK (ret.mStat.st_mode) && (follow_last || reach == BeneathReach::READ))
        return walk_beneath (root, relative, reach, true);
    return ret;
}

Resolution walk_beneath (const PathHandle& root, const std::string& relative, const BeneathReach& reach,
                         const bool& follow_last) {
    // A name that an operation replaces (HOLDER) is never followed.
    const bool follow = reach == BeneathReach::READ || (follow_last && reach != BeneathReach::HOLDER);
    std::deque<WalkStep> steps;
    for (std::string& i : relative_components (relative))
        steps.push_back (WalkStep{std::move (i), true});
    // The folders entered below root, the deepest last.
    std::vector<PathHandle> entered;
    int links = 0;
    bool through_link = false;
    while (!steps.empty ()) {
        const WalkStep step = std::move (steps.front ());
        steps.pop_front ();
        const bool own_last =
            step.mOwn && std::none_of (steps.begin (), steps.end (), [] (const WalkStep& i) { return i.mOwn; });
        if (step.mName == "..") {
            if (entered.empty ())
                return failure (root, Kind::OUTSIDE);
            entered.pop_back ();
            continue;
        }
        const PathHandle& folder = entered.empty () ? root : entered.back ();
        const bool last = steps.empty ();
        PathHandle entry;
        struct stat status {};
        // Each entry is held, so that a link can be read and a folder
        // entered; only the last is opened for reading where asked.
        const FileOutcome reached = reach_name (
            folder, step.mName, last && reach == BeneathReach::READ ? reach : BeneathReach::LOCATE, entry, status);
        if (reached.is (Kind::MISSING) && !(last && reach == BeneathReach::HOLDER)) {
            Resolution ret = resolution_of (root, reached);
            ret.mThroughLink = through_link;
            ret.mMissing.push_back (step.mName);
            for (WalkStep& i : steps)
                ret.mMissing.push_back (std::move (i.mName));
            ret.mName = ret.mMissing.front ();
            if (!entered.empty ())
                ret.mFolder = std::move (entered.back ());
            return ret;
        }
        if (!reached.done () && !reached.is (Kind::MISSING))
            return failure (root, reached.mKind, reached.mError);
        if (reached.done () && S_ISLNK (status.st_mode) && (!last || follow)) {
            if (++links > LINK_LIMIT)
                return failure (root, Kind::FAILED, ELOOP);
            std::string target;
            if (!link_text (entry, status, target))
                return failure (root, Kind::FAILED, errno);
            // Its meaning would depend on where the folder lies.
            if (target.empty ())
                return failure (root, Kind::FAILED, ENOENT);
            if (target.front () == '/')
                return failure (root, Kind::OUTSIDE);
            through_link = through_link || own_last;
            const std::vector<std::string> brought = relative_components (target);
            for (auto i = brought.rbegin (); i != brought.rend (); ++i)
                steps.push_front (WalkStep{*i, false});
            continue;
        }
        if (!last) {
            if (!S_ISDIR (status.st_mode))
                return failure (root, Kind::FAILED, ENOTDIR);
            entered.push_back (std::move (entry));
            continue;
        }
        Resolution ret = resolution_of (root, FileOutcome ());
        ret.mThroughLink = through_link;
        ret.mName = step.mName;
        if (!entered.empty ())
            ret.mFolder = std::move (entered.back ());
        if (reach == BeneathReach::HOLDER)
            return ret;
        ret.mStat = status;
        if (reach != BeneathReach::LOOK)
            ret.mEntry = std::move (entry);
        return ret;
    }
    // The path names a folder already entered (or root itself): opened
    // again as asked.
    const PathHandle& reached = entered.empty () ? root : entered.back ();
    Resolution ret = resolution_of (root, FileOutcome ());
    PathHandle entry (::openat (reached.descriptor (), ".", reach == BeneathReach::READ ? READ_FLAGS : PLACE_FLAGS));
    if (!entry.is_open () || ::fstat (entry.descriptor (), &ret.mStat) != 0)
        return failure (root, Kind::FAILED, errno);
    if (reach != BeneathReach::LOOK && reach != BeneathReach::HOLDER)
        ret.mEntry = std::move (entry);
    return ret;
}

namespace {

// The name under which parent holds the folder whose identity is child.
std::optional<std::string> name_in (const PathHandle& parent, const struct stat& child) {
    std::vector<std::string> names;
    if (!FolderFileProc::names_in (parent, names).done ())
        return std::nullopt;
    for (const std::string& name : names) {
        struct stat found {};
        if (::fstatat (parent.descriptor (), name.c_str (), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR (found.st_mode) && identity_of (found) == identity_of (child))
            return name;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::vector<std::string>> components_below (const PathHandle& root, const PathHandle& folder) {
    struct stat root_identity {};
    if (::fstat (root.descriptor (), &root_identity) != 0)
        return std::nullopt;
    // The levels from folder up to root, folder first, each with its
    // identity.
    std::vector<PathHandle> levels;
    std::vector<struct stat> identities;
    levels.push_back (folder.copy ());
    for (;;) {
        struct stat identity {};
        if (!levels.back ().is_open () || ::fstat (levels.back ().descriptor (), &identity) != 0)
            return std::nullopt;
        identities.push_back (identity);
        if (identity_of (identity) == identity_of (root_identity))
            break;
        // The top of the file system is its own parent.
        if (levels.size () > 1 && identity_of (identity) == identity_of (identities[identities.size () - 2]))
            return std::nullopt;
        levels.push_back (PathHandle (::openat (levels.back ().descriptor (), "..", O_PATH | O_DIRECTORY | O_CLOEXEC)));
    }
    std::vector<std::string> ret;
    for (std::size_t i = levels.size () - 1; i > 0; i--) {
        const std::optional<std::string> name = name_in (levels[i], identities[i - 1]);
        if (!name)
            return std::nullopt;
        ret.push_back (*name);
    }
    return ret;
}

} // namespace QOB
