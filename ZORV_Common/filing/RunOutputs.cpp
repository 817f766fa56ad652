/*
 * Keeps a run's outputs in two forms, normalised path and file identity, and refuses an input that
 * matches either. Outputs must be added before inputs are checked, as a check sees only those
 * added so far.
 */
#include "filing/RunOutputs.hpp"

#include "ConsistencyProc.hpp"

namespace ZORV {

// Only a reference is kept, so the project folder must outlive this object.
RunOutputs::RunOutputs (const ProjectFolder& project) : mProject (project) {}

void RunOutputs::add (const QOB::String<char>& relative) {
    if (!relative.empty ())
        add (relative, mProject.file_identity (mProject.working_path () + relative));
}

void RunOutputs::add (const QOB::String<char>& relative, const std::optional<FileIdentity>& standing) {
    if (relative.empty ())
        return;
    mPaths.add (ConsistencyProc::normalised_relative_path (relative), 0);
    if (standing)
        mFiles.insert (*standing);
}

void RunOutputs::check_input (const QOB::String<char>& file, const QOB::String<char>& value) const {
    if (!value.empty ())
        check_input (file, value, mProject.file_identity (mProject.working_path () + value));
}

void RunOutputs::check_input (const QOB::String<char>& file, const QOB::String<char>& value,
                              const std::optional<FileIdentity>& found) const {
    if (value.empty ())
        return;
    // The path catches an output that does not exist yet; the identity catches the same file under
    // another name, such as a hard link.
    const bool input_kept = mPaths.find (ConsistencyProc::normalised_relative_path (value)) == QOB::VAR_NONE &&
                            (!found || mFiles.count (*found) == 0);
    if (!input_kept)
        ConsistencyProc::report_refused_path (file, value);
    dynamic_assert (input_kept);
}

} // namespace ZORV
