#include "containment/ContainedRun.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace ZORV {

namespace {

// The components of a path that name a folder, in order: empty and "."
// components left out.
std::vector<std::string_view> named_components (const std::string_view& path) {
    std::vector<std::string_view> ret;
    std::size_t ix = 0;
    while (ix <= path.size ()) {
        const std::size_t r1x = std::min (path.find ('/', ix), path.size ());
        const std::string_view r2x = path.substr (ix, r1x - ix);
        if (!r2x.empty () && r2x != ".")
            ret.push_back (r2x);
        ix = r1x + 1;
    }
    return ret;
}

// Whether spelling names the folder of working_path by its text alone.
bool spells (const QOB::String<char>& working_path, const QOB::String<char>& spelling) {
    const std::string r1x = QOB::text_of (working_path);
    const std::string r2x = QOB::text_of (spelling);
    return r1x.starts_with ('/') == r2x.starts_with ('/') && named_components (r1x) == named_components (r2x);
}

} // namespace

const ProjectFolder& ContainedRun::folder () const {
    const bool run_playing = mFolder.exist ();
    dynamic_assert (run_playing);
    return mFolder.to ().mFolder;
}

const ProjectFolder* ContainedRun::playing (const QOB::String<char>& working_path) {
    const auto* const r1x = dynamic_cast<const OpenFolder*> (QOB::ThreadContext::current ());
    if (r1x == nullptr || !spells (r1x->mFolder.working_path (), working_path))
        return nullptr;
    return &r1x->mFolder;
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
