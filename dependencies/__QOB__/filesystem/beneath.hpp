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

#include <optional>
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
    // at once and is then no regular file); FolderFileProc reads a regular
    // file without that flag. An open refused for the moment (a lease being
    // broken) is tried again, with growing pauses, for at most the system's
    // lease-break time.
    READ,
};

struct Resolution {
    // DONE: something stands at the path (mStat), or for HOLDER the folder
    // that holds its last name was reached. MISSING: mMissing names what is
    // not there, below folder (). OUTSIDE, or FAILED for mError (a file
    // where a folder must be, a loop of links, no permission).
    FileOutcome mOutcome = FileOutcome::of (FileOutcome::Kind::FAILED);
    // What stands at the path, links followed where asked: the entry when
    // it was held or opened, and what the system says of it.
    PathHandle mEntry;
    struct stat mStat {};
    // The last name of the path (after the links followed), and the folder
    // that holds it when that is not the root itself; empty when the path
    // names the root or ends with "..".
    PathHandle mFolder;
    std::string mName;
    // The path's own last name is a symbolic link, which was followed.
    bool mThroughLink = false;
    // MISSING: the names from the first missing one, the first of them in
    // folder ().
    std::vector<std::string> mMissing;

    // The folder that holds mName (or, when MISSING, the first missing
    // name): mFolder, or the root where it is the root itself.
    const PathHandle& folder () const { return mFolder.is_open () ? mFolder : *mRoot; }

    bool found () const { return mOutcome.done (); }

    bool is_regular () const { return found () && S_ISREG (mStat.st_mode); }

    bool is_folder () const { return found () && S_ISDIR (mStat.st_mode); }

    FileIdentity identity () const { return identity_of (mStat); }

    // Whether a file, not a folder, is there: what a caller asks before it
    // reads an optional file. A link that leads nowhere or loops holds
    // nothing; one that leads out, a special file or one that cannot be
    // reached is there, for the refusal that follows.
    bool holds_file () const;

    // Whether nothing stands at the path, nor can: its name or a folder on
    // the way is missing, a file stands where a folder must be, or the name
    // is too long. A link there that leads nowhere is something.
    bool nothing_there () const;

    const PathHandle* mRoot = nullptr;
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

// The same by a walk of one component at a time, each opened without
// following a link and every link read and resolved by the walk itself.
Resolution walk_beneath (const PathHandle& root, const std::string& relative, const BeneathReach& reach,
                         const bool& follow_last = true);

// Where folder lies below root, judged by the identity (device and inode)
// of each folder on the way up from it, never by the text of a path: the
// names of the levels from root down to folder, none when folder is root
// itself. Nothing when folder does not lie below root, or when a level on
// the way cannot be named (its folder cannot be listed).
std::optional<std::vector<std::string>> components_below (const PathHandle& root, const PathHandle& folder);

} // namespace QOB
