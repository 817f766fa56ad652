#include "containment/ContainedRun.hpp"
#include "containment/ProjectRoot.hpp"

#include <cerrno>

#include <fcntl.h>

#include <map>

namespace ZORV {

namespace {

struct HELD_ROOT {
    std::shared_ptr<ProjectRoot> mRoot;
    int mRuns = 0;
};

// The roots that runs hold now, by working path; runs of one project at the
// same time share one.
struct RunRegistry {
    std::mutex mMutex;
    std::map<std::string, HELD_ROOT> mHeld;
};

RunRegistry& run_registry () {
    static RunRegistry ret;
    return ret;
}

std::shared_ptr<ProjectRoot> open_root (const std::string& working_path) {
    std::shared_ptr<ProjectRoot> ret = std::make_shared<ProjectRoot> ();
    ret->mFolder = QOB::PathHandle (::open (working_path.c_str (), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ret->mOpenError = ret->mFolder.exist () ? 0 : errno;
    return ret;
}

} // namespace

std::shared_ptr<ProjectRoot> project_root (const std::string& working_path) {
    {
        RunRegistry& r1x = run_registry ();
        const std::lock_guard<std::mutex> r2x (r1x.mMutex);
        const auto r3x = r1x.mHeld.find (working_path);
        if (r3x != r1x.mHeld.end ())
            return r3x->second.mRoot;
    }
    return open_root (working_path);
}

ContainedRun::ContainedRun (const QOB::String<char>& working_path) : mWorkingPath (text_of (working_path)) {
    RunRegistry& r1x = run_registry ();
    const std::lock_guard<std::mutex> r2x (r1x.mMutex);
    HELD_ROOT& r3x = r1x.mHeld[mWorkingPath];
    if (r3x.mRuns == 0) {
        r3x.mRoot = open_root (mWorkingPath);
        r3x.mRoot->mHeldByRun = true;
    }
    r3x.mRuns++;
    mRoot = r3x.mRoot;
}

ContainedRun::~ContainedRun () noexcept {
    RunRegistry& r1x = run_registry ();
    const std::lock_guard<std::mutex> r2x (r1x.mMutex);
    const auto r3x = r1x.mHeld.find (mWorkingPath);
    if (r3x != r1x.mHeld.end () && --r3x->second.mRuns == 0)
        r1x.mHeld.erase (r3x);
}

} // namespace ZORV
