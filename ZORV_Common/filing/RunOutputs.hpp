#pragma once

// The outputs that a run erases before its job writes them anew, and the
// check that none of them is an input of the same run: such an input would
// be gone, or another file, by the time the job reads it.

#include "qob_array.hpp"
#include "qob_string.hpp"

#include <cstdint>
#include <set>
#include <utility>

namespace ZORV {

class RunOutputs {
public:
    // The project folder, ending with a separator.
    explicit RunOutputs (const QOB::String<char>& working_path);

    // An output below the working folder, as a record names it or the step
    // composes it; an empty text names none.
    void add (const QOB::String<char>& relative);

    // An input that the project file named file gives as value, below the
    // working folder: refused (an empty PRINT line, ERROR "refused path : "
    // value " in " file, then a failure) when it names one of the outputs,
    // as a path (compared as ConsistencyProc::normalised_relative_path
    // compares) or, where both exist, as one file. An empty value names the
    // working folder itself, no output.
    void check_input (const QOB::String<char>& file, const QOB::String<char>& value) const;

private:
    using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;

    QOB::String<char> mWorkingPath;
    QOB::Set<QOB::String<char>> mPaths;
    // Device and inode of each output that exists.
    std::set<FileIdentity> mFiles;

    // The file at the path, its links followed; false when there is none.
    static bool identity_of (const QOB::String<char>& path, FileIdentity& identity);
};

} // namespace ZORV
