#pragma once

// The project folder as the containment operations reach it: opened once
// by the run that holds it, or for the one operation outside a run.

#include "qob_filesystem.hpp"

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include <sys/types.h>

namespace ZORV {

struct ProjectRoot {
    QOB::PathHandle mFolder;
    // Why the folder could not be opened.
    int mOpenError = 0;
    // Only a run clears up after interrupted runs, once per folder.
    bool mHeldByRun = false;
    std::mutex mMutex;
    std::set<std::pair<dev_t, ino_t>> mSwept;
};

// The characters of a path, as the system calls take them.
inline std::string text_of (const QOB::String<char>& text) {
    return text.empty () ? std::string () : std::string (&text.get (0), std::size_t (text.length ()));
}

// The root of working_path: the one the current run opened, else one
// opened now. Its folder is no handle (errno kept) when it cannot be opened.
std::shared_ptr<ProjectRoot> project_root (const std::string& working_path);

} // namespace ZORV
