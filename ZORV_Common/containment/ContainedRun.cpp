#include "containment/ContainedRun.hpp"

#include <string>

namespace ZORV {

namespace {

// Whether spelling names the folder of working_path by its text alone:
// both absolute or both relative, with the same components once empty and
// "." ones are left out (a ".." stays, as text it cancels nothing).
bool spells (const QOB::String<char>& working_path, const QOB::String<char>& spelling) {
    const std::string working = QOB::text_of (working_path);
    const std::string spelt = QOB::text_of (spelling);
    return working.starts_with ('/') == spelt.starts_with ('/') &&
           QOB::relative_components (working) == QOB::relative_components (spelt);
}

} // namespace

const ProjectFolder& ContainedRun::folder () const {
    const bool run_playing = mFolder.exist ();
    dynamic_assert (run_playing);
    return mFolder.to ().mFolder;
}

const ProjectFolder* ContainedRun::playing (const QOB::String<char>& working_path) {
    const auto* const open = dynamic_cast<const OpenFolder*> (QOB::ThreadContext::current ());
    if (open == nullptr || !spells (open->mFolder.working_path (), working_path))
        return nullptr;
    return &open->mFolder;
}

ContainedRun::Scope::Scope (ContainedRun& run, const QOB::String<char>& working_path, const Phase& phase)
    : mRun (run), mPhase (phase), mPlaying (folder_of (run, working_path, phase)) {}

ContainedRun::Scope::~Scope () noexcept {
    if (mPhase == Phase::RUN)
        mRun.mFolder = QOB::StrongRef<OpenFolder> ();
}

QOB::StrongRef<QOB::Interface> ContainedRun::Scope::folder_of (ContainedRun& run, const QOB::String<char>& working_path,
                                                               const Phase& phase) {
    if (phase == Phase::INITIALIZE || !run.mFolder.exist ()) {
        run.mFolder = QOB::StrongRef<OpenFolder> ();
        run.mWorkingPath = working_path;
        run.mFolder = QOB::StrongRef<OpenFolder>::make (working_path);
    }
    return run.mFolder.rebind<QOB::Interface> ();
}

} // namespace ZORV
