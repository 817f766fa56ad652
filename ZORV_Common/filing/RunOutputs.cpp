#include "filing/RunOutputs.hpp"

#include "ConsistencyProc.hpp"

#include <sys/stat.h>

namespace ZORV {

RunOutputs::RunOutputs (const QOB::String<char>& working_path) : mWorkingPath (working_path) {}

void RunOutputs::add (const QOB::String<char>& relative) {
    if (relative.empty ())
        return;
    mPaths.add (ConsistencyProc::normalised_relative_path (relative), 0);
    FileIdentity r1x;
    if (identity_of (mWorkingPath + relative, r1x))
        mFiles.insert (r1x);
}

void RunOutputs::check_input (const QOB::String<char>& file, const QOB::String<char>& value) const {
    if (value.empty ())
        return;
    bool input_kept = mPaths.find (ConsistencyProc::normalised_relative_path (value)) == QOB::VAR_NONE;
    FileIdentity r1x;
    if (input_kept && identity_of (mWorkingPath + value, r1x))
        input_kept = mFiles.count (r1x) == 0;
    if (!input_kept)
        ConsistencyProc::report_refused_path (file, value);
    dynamic_assert (input_kept);
}

bool RunOutputs::identity_of (const QOB::String<char>& path, FileIdentity& identity) {
    struct stat r1x {};
    if (::stat (&path.get (0), &r1x) != 0 || S_ISDIR (r1x.st_mode))
        return false;
    identity = {std::uint64_t (r1x.st_dev), std::uint64_t (r1x.st_ino)};
    return true;
}

} // namespace ZORV
