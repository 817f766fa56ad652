#pragma once

// The resolution of a relative path beneath an open folder, in one pass:
// the folder that holds the path's last name, that name, and what stands
// there (looked at, held as a place or opened for reading) or that nothing
// does. It resolves as the system's RESOLVE_BENEATH does: a relative link
// that stays beneath the folder is followed, while a link that leads above
// it, an absolute link (whose meaning would depend on where the folder
// lies) and a ".." above it end OUTSIDE, at the moment of the call; a
// dangling link is judged by where it points. Every operation that acts on
// the entry acts relative to the folder that holds it, as it was resolved,
// so nothing renamed or linked on the way afterwards can redirect it.

#include "filesystem/file_outcome.hpp"
#include "filesystem/path_handle.hpp"

#include <string>
#include <vector>

#include <sys/stat.h>

namespace QOB {

// What a resolution makes of the entry at the path's last name.
enum class BeneathReach {
    // Nothing: only the folder that holds the name is resolved.
    HOLDER,
    // Looked at: what stands there is known, nothing is opened.
    LOOK,
    // Held as a place: nothing is read, so a named pipe or a device is
    // reached without being opened.
    LOCATE,
    // Opened for reading. The open never waits on a named pipe (one opens
    // at once and is then no regular file); a regular file is read without
    // that flag. A name swapped for a link and back while it is opened is
    // opened again. An open refused for the moment (a lease being broken)
    // is tried again, with growing pauses, for a little longer than the
    // system's lease-break time.
    READ,
};

// What stands at a resolved path: the one answer of a resolution, which
// every caller asks instead of working it out again.
enum class Standing {
    // Nothing, nor can anything be made there by the name: the name or a
    // folder on the way is missing (mMissing names what, for mError), a
    // file stands where a folder must be, or the name is too long.
    NOTHING,
    // A regular file.
    FILE,
    FOLDER,
    // A named pipe, a device or a socket.
    SPECIAL,
    // A symbolic link, looked at as it is where it was not to be followed.
    LINK,
    // The path's own last name is a link that leads nowhere (mMissing names
    // what is missing where it points): what is made through it lies there.
    DANGLING_LINK,
    // Links that lead round, or more of them than the system follows.
    LOOP,
    // The path, or a link on it, leads out of the folder, or is absolute.
    OUTSIDE,
    // The system refused to reach it, for mError (no right to pass, say).
    REFUSED,
    // HOLDER: the folder that holds the last name was reached; what stands
    // at the name was not asked.
    HOLDER_REACHED,
};

class Resolution {
public:
    // Nothing yet known at a path beneath base, the folder the path starts at.
    explicit Resolution (const PathHandle& base, const Standing& standing = Standing::REFUSED, const int& error = 0)
        : mStanding (standing), mError (error), mBase (&base) {}

    Standing mStanding;
    // The system's reason for NOTHING, LOOP and REFUSED.
    int mError = 0;
    // What stands at the path, links followed where asked: the entry when
    // it was held or opened, and what the system says of it.
    PathHandle mEntry;
    struct stat mStat {};
    // The last name of the path (after the links followed), and the folder
    // that holds it when that is not the base itself; empty when the path
    // names the base or ends with "..".
    PathHandle mFolder;
    std::string mName;
    // NOTHING or DANGLING_LINK: the names from the first missing one, the
    // first of them in folder ().
    std::vector<std::string> mMissing;

    bool is (const Standing& standing) const { return mStanding == standing; }

    // The folder that holds mName (or the first missing name).
    const PathHandle& folder () const { return mFolder.is_open () ? mFolder : *mBase; }

    FileIdentity identity () const { return identity_of (mStat); }

    // The resolution as an outcome, for the words of a failure: MISSING for
    // nothing there, OUTSIDE, FAILED for a loop (ELOOP) or a refusal, DONE
    // for what stands there.
    FileOutcome outcome () const;

private:
    const PathHandle* mBase;
};

// The components of a relative path: "/" separates, "." and empty ones are
// left out, ".." kept.
std::vector<std::string> relative_components (const std::string& relative);

// Resolves relative beneath the folder root. A symbolic link at the last
// name is followed where follow_last is (a READ always follows it), and
// otherwise looked at as it is. Uses openat2 where the system allows it for
// this path; the walk of single components answers for a path the system
// refuses it, tells what is missing, and judges links at the last name.
Resolution resolve_beneath (const PathHandle& root, const std::string& relative, const BeneathReach& reach,
                            const bool& follow_last = true);

// The same for a path that starts at start, a folder beneath root that was
// reached before (one whose names were listed, say), so that what stands
// there is judged beneath the folder that was listed, as every operation
// on a folder held open acts in that folder: a ".." above start climbs the
// folders that hold it as the system knows them, and leads out once it
// climbs above root. A folder it climbs to is looked into only once it is
// found below root by its identity, so a start, or a folder above it,
// moved out of root while the path is resolved leads out.
Resolution resolve_beneath (const PathHandle& root, const PathHandle& start, const std::string& relative,
                            const BeneathReach& reach, const bool& follow_last = true);

// The same by a walk of one component at a time, each opened without
// following a link and every link read and resolved by the walk itself.
// However deep the path goes, a walk holds a few descriptors at a time.
Resolution walk_beneath (const PathHandle& root, const std::string& relative, const BeneathReach& reach,
                         const bool& follow_last = true);

} // namespace QOB
