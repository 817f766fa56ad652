#include "filing/RunOutputs.hpp"

#include "ConsistencyProc.hpp"

namespace ZORV {

RunOutputs::RunOutputs (const ProjectFolder& project) : mProject (project) {}

void RunOutputs::add (const QOB::String<char>& relative) {
    if (relative.empty ())
        return;
    mPaths.add (ConsistencyProc::normalised_relative_path (relative), 0);
    FileIdentity r1x;
    if (mProject.identity_of (mProject.working_path () + relative, r1x))
        mFiles.insert (r1x);
}

void RunOutputs::check_input (const QOB::String<char>& file, const QOB::String<char>& value) const {
    if (value.empty ())
        return;
    bool input_kept = mPaths.find (ConsistencyProc::normalised_relative_path (value)) == QOB::VAR_NONE;
    FileIdentity r1x;
    if (input_kept && mProject.identity_of (mProject.working_path () + value, r1x))
        input_kept = mFiles.count (r1x) == 0;
    if (!input_kept)
        ConsistencyProc::report_refused_path (file, value);
    dynamic_assert (input_kept);
}

} // namespace ZORV
