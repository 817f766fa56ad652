#include "filesystem/beneath.hpp"
#include "filesystem/folder_place.hpp"
#include "filesystem/folder_reads.hpp"
#include "filesystem/open_when_ready.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <optional>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace QOB {

namespace {

using Kind = FileOutcome::Kind;

// As many links as the system itself follows in one path.
constexpr int LINK_LIMIT = 40;

// How often a name that stood as a link when it was opened for reading,
// and as a regular file again when it was looked at, is opened again: it
// is being swapped, and a reader takes the file once it stays.
constexpr int SWAP_TRIES = 8;

constexpr int READ_FLAGS = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

constexpr int PLACE_FLAGS = O_PATH | O_CLOEXEC;

// What stands where the system describes status.
Standing standing_of (const struct stat& status) {
    if (S_ISREG (status.st_mode))
        return Standing::FILE;
    if (S_ISDIR (status.st_mode))
        return Standing::FOLDER;
    if (S_ISLNK (status.st_mode))
        return Standing::LINK;
    return Standing::SPECIAL;
}

// What stands at a path that the system refused to reach for error.
Standing standing_of_refusal (const int& error) {
    switch (error) {
    case ELOOP:
        return Standing::LOOP;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
        return Standing::NOTHING;
    default:
        return Standing::REFUSED;
    }
}

Resolution failure (const PathHandle& base, const int& error) {
    return Resolution (base, standing_of_refusal (error), error);
}

// The path opened beneath base by the system, or -1 with errno.
int open_by_system (const PathHandle& base, const std::string& relative, const int& flags) {
    struct open_how how {};
    how.flags = std::uint64_t (flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const char* const path = relative.empty () ? "." : relative.c_str ();
    return Private::open_when_ready (
        [&] () { return int (::syscall (SYS_openat2, base.descriptor (), path, &how, sizeof (how))); });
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

FileOutcome described (const PathHandle& entry, struct stat& status) {
    return ::fstat (entry.descriptor (), &status) == 0 ? FileOutcome () : FileOutcome::failed ();
}

// name in folder opened for reading. A link there (ELOOP), or a special
// file that cannot be opened for reading (a socket), is located instead,
// for the caller to follow or for the reader to refuse as no regular file;
// where a regular file stands again, the name was swapped while it was
// opened, and it is opened again.
FileOutcome open_name_for_reading (const PathHandle& folder, const std::string& name, PathHandle& entry,
                                   struct stat& status) {
    for (int tries = 1;; tries++) {
        entry = FolderReads::open_for_reading (folder, name);
        if (entry.is_open ())
            return described (entry, status);
        if (errno == ENOENT)
            return FileOutcome::of (Kind::MISSING);
        const int refusal = errno;
        entry = folder.locate (name, false);
        if (!entry.is_open ())
            return errno == ENOENT ? FileOutcome::of (Kind::MISSING) : FileOutcome::of (Kind::FAILED, refusal);
        const FileOutcome looked = described (entry, status);
        if (!looked.done () || !S_ISREG (status.st_mode))
            return looked;
        entry = PathHandle ();
        // A regular file refused for its own sake (no right to read it).
        if (refusal != ELOOP)
            return FileOutcome::of (Kind::FAILED, refusal);
        if (tries == SWAP_TRIES)
            return FileOutcome::of (Kind::FAILED, EAGAIN);
    }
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
    if (reach == BeneathReach::READ)
        return open_name_for_reading (folder, name, entry, status);
    entry = folder.locate (name, false);
    if (!entry.is_open ())
        return errno == ENOENT ? FileOutcome::of (Kind::MISSING) : FileOutcome::failed ();
    return described (entry, status);
}

// The folder a walk stands in, the only one it holds open however deep the
// path goes: of the levels it came down through it keeps their identities
// alone. A ".." climbs to the folder that holds here as the system knows it
// now. Where that is neither root nor the level the walk came down from (a
// folder above start, or one that a rename put there meanwhile), it is
// asked whether it lies below root before a name is looked up in it, once
// the climb has ended, so that no ".." leads out of root whatever is moved
// while the walk goes, and a climb of many levels asks once.
class WalkPlace {
public:
    WalkPlace (const PathHandle& root, const PathHandle& start) : mRoot (root), mStart (start) {}

    const PathHandle& here () const { return mHere.is_open () ? mHere : mStart; }

    // Into folder, a level below here that the system described as status.
    void enter (PathHandle&& folder, const struct stat& status) {
        mHere = std::move (folder);
        mEntered.push_back (identity_of (status));
    }

    // To the folder that holds here: OUTSIDE where here is root, FAILED
    // where the system refused the step.
    FileOutcome leave () {
        if (!known (mRoot, mRootIdentity) || !known (mStart, mBase))
            return FileOutcome::failed ();
        if (mEntered.empty () && *mBase == *mRootIdentity)
            return FileOutcome::of (Kind::OUTSIDE);
        PathHandle above (::openat (here ().descriptor (), "..", PLACE_FLAGS | O_DIRECTORY));
        FileIdentity reached;
        if (!above.is_open () || !identity_of (above, reached))
            return FileOutcome::failed ();
        std::optional<FileIdentity> came_from;
        if (!mEntered.empty ()) {
            mEntered.pop_back ();
            came_from = mEntered.empty () ? *mBase : mEntered.back ();
        }
        mUnchecked = reached != *mRootIdentity && reached != came_from;
        mHere = std::move (above);
        if (mEntered.empty ())
            mBase = reached;
        return FileOutcome ();
    }

    // Whether a name may be looked up here: false where a ".." climbed to a
    // folder that does not lie below root.
    bool inside () {
        if (mUnchecked && lies_below (mRoot, here ()) != FolderPlace::Answer::INSIDE)
            return false;
        mUnchecked = false;
        return true;
    }

    // A resolution whose folder is here: start itself is its base, any
    // other is handed over.
    Resolution resolution_here (const Standing& standing) {
        Resolution ret (mStart, standing);
        ret.mFolder = std::move (mHere);
        return ret;
    }

private:
    // identity, asked of entry the first time it is needed.
    static bool known (const PathHandle& entry, std::optional<FileIdentity>& identity) {
        FileIdentity found;
        if (!identity && identity_of (entry, found))
            identity = found;
        return identity.has_value ();
    }

    const PathHandle& mRoot;
    const PathHandle& mStart;
    // Here, where it is not start.
    PathHandle mHere;
    std::optional<FileIdentity> mRootIdentity;
    // The level the walk came down from into the levels it entered: start,
    // or the highest folder above it that it climbed to.
    std::optional<FileIdentity> mBase;
    // The levels entered below the base, the deepest (here) last.
    std::vector<FileIdentity> mEntered;
    // Here was climbed to and is not yet known to lie below root.
    bool mUnchecked = false;
};

// One component of a walk: its name, and whether it is one of the path's
// own (not one that a link brought in).
struct WalkStep {
    std::string mName;
    bool mOwn = true;
};

Resolution walk_from (const PathHandle& root, const PathHandle& start, const std::string& relative,
                      const BeneathReach& reach, const bool& follow_last) {
    // A name that an operation replaces (HOLDER) is never followed.
    const bool follow = reach == BeneathReach::READ || (follow_last && reach != BeneathReach::HOLDER);
    std::deque<WalkStep> steps;
    for (std::string& i : relative_components (relative))
        steps.push_back (WalkStep{std::move (i), true});
    WalkPlace place (root, start);
    int links = 0;
    bool through_link = false;
    while (!steps.empty ()) {
        const WalkStep step = std::move (steps.front ());
        steps.pop_front ();
        const bool own_last =
            step.mOwn && std::none_of (steps.begin (), steps.end (), [] (const WalkStep& i) { return i.mOwn; });
        if (step.mName == "..") {
            const FileOutcome left = place.leave ();
            if (left.is (Kind::OUTSIDE))
                return Resolution (root, Standing::OUTSIDE);
            if (!left.done ())
                return failure (root, left.mError);
            continue;
        }
        if (!place.inside ())
            return Resolution (root, Standing::OUTSIDE);
        const bool last = steps.empty ();
        PathHandle entry;
        struct stat status {};
        // Each entry is held, so that a link can be read and a folder
        // entered; only the last is opened for reading where asked.
        const FileOutcome reached =
            reach_name (place.here (), step.mName, last && reach == BeneathReach::READ ? reach : BeneathReach::LOCATE,
                        entry, status);
        if (reached.is (Kind::MISSING) && !(last && reach == BeneathReach::HOLDER)) {
            Resolution ret = place.resolution_here (through_link ? Standing::DANGLING_LINK : Standing::NOTHING);
            ret.mError = ENOENT;
            ret.mMissing.push_back (step.mName);
            for (WalkStep& i : steps)
                ret.mMissing.push_back (std::move (i.mName));
            ret.mName = ret.mMissing.front ();
            return ret;
        }
        if (!reached.done () && !reached.is (Kind::MISSING))
            return failure (root, reached.mError);
        if (reached.done () && S_ISLNK (status.st_mode) && (!last || follow)) {
            if (++links > LINK_LIMIT)
                return failure (root, ELOOP);
            std::string target;
            if (!link_text (entry, status, target))
                return failure (root, errno);
            if (target.empty ())
                return failure (root, ENOENT);
            // Its meaning would depend on where the folder lies.
            if (target.front () == '/')
                return Resolution (root, Standing::OUTSIDE);
            through_link = through_link || own_last;
            const std::vector<std::string> brought = relative_components (target);
            for (auto i = brought.rbegin (); i != brought.rend (); ++i)
                steps.push_front (WalkStep{*i, false});
            continue;
        }
        if (!last) {
            if (!S_ISDIR (status.st_mode))
                return failure (root, ENOTDIR);
            place.enter (std::move (entry), status);
            continue;
        }
        if (reach == BeneathReach::HOLDER) {
            Resolution ret = place.resolution_here (Standing::HOLDER_REACHED);
            ret.mName = step.mName;
            return ret;
        }
        Resolution ret = place.resolution_here (standing_of (status));
        ret.mName = step.mName;
        ret.mStat = status;
        if (reach != BeneathReach::LOOK)
            ret.mEntry = std::move (entry);
        return ret;
    }
    // The path names a folder the walk stands in: opened again as asked.
    if (!place.inside ())
        return Resolution (root, Standing::OUTSIDE);
    PathHandle entry (
        ::openat (place.here ().descriptor (), ".", reach == BeneathReach::READ ? READ_FLAGS : PLACE_FLAGS));
    Resolution ret (root, Standing::FOLDER);
    if (!entry.is_open () || ::fstat (entry.descriptor (), &ret.mStat) != 0)
        return failure (root, errno);
    if (reach != BeneathReach::LOOK && reach != BeneathReach::HOLDER)
        ret.mEntry = std::move (entry);
    return ret;
}

// The path names start itself or ends with "..": a folder, which no folder
// holds under a name here.
Resolution resolve_folder_itself (const PathHandle& root, const PathHandle& start, const std::string& relative,
                                  const BeneathReach& reach) {
    const int flags = reach == BeneathReach::READ ? READ_FLAGS : PLACE_FLAGS;
    PathHandle entry (open_by_system (start, relative, flags));
    if (!entry.is_open ()) {
        if (errno == EXDEV && &start == &root)
            return Resolution (root, Standing::OUTSIDE);
        return walk_from (root, start, relative, reach, true);
    }
    Resolution ret (root, Standing::FOLDER);
    if (!described (entry, ret.mStat).done ())
        return failure (root, errno);
    if (reach != BeneathReach::LOOK && reach != BeneathReach::HOLDER)
        ret.mEntry = std::move (entry);
    return ret;
}

} // namespace

FileOutcome Resolution::outcome () const {
    switch (mStanding) {
    case Standing::NOTHING:
        return mError == ENOENT ? FileOutcome::of (Kind::MISSING) : FileOutcome::of (Kind::FAILED, mError);
    case Standing::DANGLING_LINK:
        return FileOutcome::of (Kind::MISSING);
    case Standing::OUTSIDE:
        return FileOutcome::of (Kind::OUTSIDE);
    case Standing::LOOP:
        return FileOutcome::of (Kind::FAILED, ELOOP);
    case Standing::REFUSED:
        return FileOutcome::of (Kind::FAILED, mError);
    default:
        return FileOutcome ();
    }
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
    return resolve_beneath (root, root, relative, reach, follow_last);
}

Resolution resolve_beneath (const PathHandle& root, const PathHandle& start, const std::string& relative,
                            const BeneathReach& reach, const bool& follow_last) {
    std::string parent;
    std::string name;
    if (!split_plain (relative, parent, name)) {
        const std::vector<std::string> components = relative_components (relative);
        if (components.empty () || components.back () == "..")
            return resolve_folder_itself (root, start, joined (components, components.size ()), reach);
        parent = joined (components, components.size () - 1);
        name = components.back ();
    }
    Resolution ret (start, Standing::HOLDER_REACHED);
    ret.mName = std::move (name);
    if (!parent.empty ()) {
        ret.mFolder = PathHandle (open_by_system (start, parent, PLACE_FLAGS | O_DIRECTORY));
        if (!ret.mFolder.is_open ()) {
            // Above root it leads out; above a start below root, the walk
            // climbs to see where.
            if (errno == EXDEV && &start == &root)
                return Resolution (root, Standing::OUTSIDE);
            // A file or a loop of links on the way, or no right to pass:
            // the walk would end there too.
            if (errno == ENOTDIR || errno == ELOOP || errno == EACCES || errno == ENAMETOOLONG)
                return failure (root, errno);
            // A missing level (or a link on the way that leads nowhere,
            // judged by where it points), or a path for which the system
            // refuses the call.
            return walk_from (root, start, relative, reach, follow_last);
        }
    }
    if (reach == BeneathReach::HOLDER)
        return ret;
    const FileOutcome reached = reach_name (ret.folder (), ret.mName, reach, ret.mEntry, ret.mStat);
    if (reached.is (Kind::MISSING)) {
        ret.mStanding = Standing::NOTHING;
        ret.mError = ENOENT;
        ret.mMissing = {ret.mName};
        return ret;
    }
    if (!reached.done ())
        return failure (root, reached.mError);
    if (S_ISLNK (ret.mStat.st_mode) && (follow_last || reach == BeneathReach::READ))
        return walk_from (root, start, relative, reach, true);
    ret.mStanding = standing_of (ret.mStat);
    return ret;
}

Resolution walk_beneath (const PathHandle& root, const std::string& relative, const BeneathReach& reach,
                         const bool& follow_last) {
    return walk_from (root, root, relative, reach, follow_last);
}

} // namespace QOB
