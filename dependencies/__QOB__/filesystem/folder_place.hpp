#pragma once

// Where a folder named from outside (a current directory, an executable's
// folder) lies against an open folder, judged by the identity (device and
// inode) of each folder on the way up from it, never by the text of a path.

#include "filesystem/path_handle.hpp"

#include <string>
#include <vector>

namespace QOB {

struct FolderPlace {
    enum class Answer {
        // The folder is root or lies below it: mNames are the names of the
        // levels from root down to it, none when it is root itself.
        INSIDE,
        // The folder lies elsewhere.
        NOT_INSIDE,
        // It could not be told: a level on the way may be entered but not
        // listed, or the system refused a step.
        CANNOT_TELL,
    };

    Answer mAnswer = Answer::CANNOT_TELL;
    std::vector<std::string> mNames;
};

// Where folder lies against root. At most two descriptors are open at a
// time, so depth alone never makes it CANNOT_TELL.
FolderPlace place_below (const PathHandle& root, const PathHandle& folder);

// The same without the names: whether folder is root or lies below it, as
// the climb from it up to root finds.
FolderPlace::Answer lies_below (const PathHandle& root, const PathHandle& folder);

} // namespace QOB
