#include "filing/RunOutputs.hpp"

#include "ConsistencyProc.hpp"

namespace ZORV {

RunOutputs::RunOutputs (const ProjectFolder& project) : mProject (project) {}

void RunOutputs::add (const QOB::String<char>& relative) {
    if (relative.empty ())
        return;
    mPaths.add (ConsistencyProc::normalised_relative_path (relative), 0);
    if (const std::optional<FileIdentity> output = mProject.file_identity (mProject.working_path () + relative))
        mFiles.insert (*output);
}

void RunOutputs::check_input (const QOB::String<char>& file, const QOB::String<char>& value) const {
    if (value.empty ())
        return;
    bool input_kept = mPaths.find (ConsistencyProc::normalised_relative_path (value)) == QOB::VAR_NONE;
    if (input_kept) {
        if (const std::optional<FileIdentity> input = mProject.file_identity (mProject.working_path () + value))
            input_kept = mFiles.count (*input) == 0;
    }
    if (!input_kept)
        ConsistencyProc::report_refused_path (file, value);
    dynamic_assert (input_kept);
}

} // namespace ZORV
