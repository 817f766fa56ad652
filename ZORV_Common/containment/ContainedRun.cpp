#include "containment/ContainedRun.hpp"

namespace ZORV {

namespace {

// A host may play runs of several steps on threads of its own; each thread
// knows only the run it plays.
thread_local const ContainedRun* tPlaying = nullptr;

} // namespace

const ProjectFolder& ContainedRun::folder () const {
    const bool run_playing = mFolder.has_value ();
    dynamic_assert (run_playing);
    return *mFolder;
}

const ProjectFolder* ContainedRun::playing (const QOB::String<char>& working_path) {
    if (tPlaying == nullptr || !tPlaying->mFolder.has_value () || tPlaying->mWorkingPath != working_path)
        return nullptr;
    return &*tPlaying->mFolder;
}

ContainedRun::Scope::Scope (ContainedRun& run, const QOB::String<char>& working_path, const Phase& phase)
    : mRun (run), mPhase (phase), mOuter (tPlaying) {
    if (phase == Phase::INITIALIZE || !mRun.mFolder.has_value ()) {
        mRun.mFolder.reset ();
        mRun.mWorkingPath = working_path;
        mRun.mFolder.emplace (working_path);
    }
    tPlaying = &mRun;
}

ContainedRun::Scope::~Scope () noexcept {
    tPlaying = mOuter;
    if (mPhase == Phase::RUN)
        mRun.mFolder.reset ();
}

} // namespace ZORV
