#pragma once

// PathHandle: a file system entry (a folder or a file) held open, and the
// resolution of a relative path beneath an open folder. An operation made
// through a handle acts on the entry that was opened, whatever is renamed
// or linked in the path that led to it afterwards; that is how a folder
// that came from outside is kept from leading anywhere else.

#include "qob_stream.hpp"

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

    // "/proc/self/fd/<n>": the name through which the system reopens or
    // links exactly the held entry.
    std::string self_path () const;

private:
    int mDescriptor = -1;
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
};

// The components of a relative path: "/" separates, "." and empty ones are
// left out, ".." kept.
std::vector<std::string> relative_components (const std::string& relative);

// Resolves relative beneath the folder root, as the system's RESOLVE_BENEATH
// does: a relative link that stays beneath root is followed, and one that
// leads above it, an absolute link and a ".." above root all end OUTSIDE, at
// the moment of the call. Uses openat2 where the system has it; where it
// does not, walk_beneath.
BeneathResolution resolve_beneath (const PathHandle& root, const std::string& relative);

// The same by a walk of one component at a time, each opened without
// following a link and every link read and resolved by the walk itself. A
// dangling link is judged by where it points.
BeneathResolution walk_beneath (const PathHandle& root, const std::string& relative);

} // namespace QOB
