#pragma once

// PathHandle: a file system entry (a folder or a file) held open, and the
// resolution of a relative path beneath an open folder. An operation made
// through a handle acts on the entry that was opened, whatever is renamed
// or linked in the path that led to it afterwards; that is how a folder
// that came from outside is kept from leading anywhere else.

#include "qob_stream.hpp"

#include <optional>
#include <string>
#include <vector>

namespace QOB {

class PathHandle {
public:
    PathHandle () noexcept = default;

    // Takes over a descriptor; a negative one makes no handle.
    explicit PathHandle (const int& descriptor) noexcept : mDescriptor (descriptor) {}

    PathHandle (const PathHandle&) = delete;
    PathHandle& operator= (const PathHandle&) = delete;
    PathHandle (PathHandle&& that) noexcept;
    PathHandle& operator= (PathHandle&& that) noexcept;
    ~PathHandle () noexcept;

    bool exist () const { return mDescriptor >= 0; }

    int descriptor () const { return mDescriptor; }

    // The entry at path, every link followed; no handle (errno set) when it
    // cannot be reached. Only a path: nothing is read, so a named pipe does
    // not block.
    static PathHandle open (const std::string& path);

    // The entry at name in this folder, a link there followed or not.
    PathHandle open_at (const std::string& name, const bool& follow_link) const;

    // The same entry once more, for a holder of its own.
    PathHandle copy () const;

private:
    int mDescriptor = -1;
};

// How a resolution opens what the path names.
enum class BeneathOpen {
    // As a place only: nothing is read, so a named pipe or a device is
    // reached without being opened.
    LOCATE,
    // For reading, without waiting: a named pipe in a file's place opens at
    // once and is then refused as no regular file by the reader.
    READ,
};

// Where a path resolved beneath a folder leads.
struct BeneathResolution {
    enum class Outcome {
        // mEntry is what the path names, links followed.
        FOUND,
        // Some component does not exist: mEntry is the deepest folder
        // reached and mMissing the components from the first missing one.
        MISSING,
        // The path, or a link on it, leads above the folder or is absolute.
        OUTSIDE,
        // Resolution stopped for mError (a file where a folder must be, a
        // loop of links, no permission).
        FAILED,
    };

    Outcome mOutcome = Outcome::FAILED;
    int mError = 0;
    PathHandle mEntry;
    std::vector<std::string> mMissing;
    // Where the walk found an entry other than the folder itself: the
    // folder that holds it and its name there, so that the entry can be
    // replaced at its own place.
    PathHandle mFolder;
    std::string mName;

    static BeneathResolution of (const Outcome& kind, const int& error = 0);
};

// The components of a relative path: "/" separates, "." and empty ones are
// left out, ".." kept.
std::vector<std::string> relative_components (const std::string& relative);

// Resolves relative beneath the folder root, as the system's RESOLVE_BENEATH
// does: a relative link that stays beneath root is followed, and one that
// leads above it, an absolute link and a ".." above root all end OUTSIDE, at
// the moment of the call. Uses openat2 where the system allows it for this
// path; where it does not, and to tell what is missing, walk_beneath.
BeneathResolution resolve_beneath (const PathHandle& root, const std::string& relative,
                                   const BeneathOpen& open = BeneathOpen::LOCATE);

// The same by a walk of one component at a time, each opened without
// following a link and every link read and resolved by the walk itself. A
// dangling link is judged by where it points. Fills mFolder and mName.
BeneathResolution walk_beneath (const PathHandle& root, const std::string& relative,
                                const BeneathOpen& open = BeneathOpen::LOCATE);

// Where folder lies below root, judged by the identity (device and inode)
// of each folder on the way up from it, never by the text of a path: the
// names of the levels from root down to folder, none when folder is root
// itself. Nothing when folder does not lie below root, or when a level on
// the way cannot be named (its folder cannot be listed).
std::optional<std::vector<std::string>> components_below (const PathHandle& root, const PathHandle& folder);

} // namespace QOB
