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
    return mFolder.to ();
}

QOB::StrongRef<ProjectFolder> ContainedRun::playing (const QOB::String<char>& working_path) {
    const auto* const context = dynamic_cast<const RunContext*> (QOB::ThreadContext::current ());
    if (context == nullptr)
        return QOB::StrongRef<ProjectFolder> ();
    QOB::StrongRef<ProjectFolder> ret (context->mFolder);
    if (!ret.exist () || !spells (ret.to ().working_path (), working_path))
        return QOB::StrongRef<ProjectFolder> ();
    return ret;
}

ContainedRun::Scope::Scope (ContainedRun& run, const QOB::String<char>& working_path, const Phase& phase)
    : mRun (run), mPhase (phase), mPlaying (context_of (run, working_path, phase)) {}

// The run lets its folder go here, so that it is closed now, whatever
// threads of the run still live.
ContainedRun::Scope::~Scope () noexcept {
    if (mPhase == Phase::RUN)
        mRun.mFolder = QOB::StrongRef<ProjectFolder> ();
}

QOB::StrongRef<QOB::Interface>
ContainedRun::Scope::context_of (ContainedRun& run, const QOB::String<char>& working_path, const Phase& phase) {
    if (phase == Phase::INITIALIZE || !run.mFolder.exist ()) {
        run.mFolder = QOB::StrongRef<ProjectFolder> ();
        run.mWorkingPath = working_path;
        run.mFolder = QOB::StrongRef<ProjectFolder>::make (working_path);
    }
    return QOB::StrongRef<RunContext>::make (run.mFolder).rebind<QOB::Interface> ();
}

} // namespace ZORV
