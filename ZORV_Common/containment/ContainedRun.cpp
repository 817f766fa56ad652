#include "containment/ContainedRun.hpp"

namespace ZORV {

const ProjectFolder& ContainedRun::folder () const {
    const bool run_playing = mFolder.has_value ();
    dynamic_assert (run_playing);
    return *mFolder;
}

ContainedRun::Scope::Scope (ContainedRun& run, const QOB::String<char>& working_path) : mRun (run) {
    mRun.mWorkingPath = working_path;
    mRun.mFolder.emplace (working_path);
}

ContainedRun::Scope::~Scope () noexcept {
    mRun.mFolder.reset ();
}

} // namespace ZORV
