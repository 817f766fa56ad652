#pragma once

// The outputs that a run erases before its job writes them anew, and the
// check that none of them is an input of the same run: such an input would
// be gone, or another file, by the time the job reads it.

#include "containment/ProjectFolder.hpp"

#include "qob_array.hpp"
#include "qob_string.hpp"

#include <optional>
#include <set>

namespace ZORV {

class RunOutputs {
public:
    // The run's project folder, where its files are looked up.
    explicit RunOutputs (const ProjectFolder& project);

    // An output below the working folder, as a record names it or the step
    // composes it; an empty text names none.
    void add (const QOB::String<char>& relative);

    // The same for an output whose check found already the file that
    // stands there, if one does.
    void add (const QOB::String<char>& relative, const std::optional<FileIdentity>& standing);

    // An input that the project file named file gives as value, below the
    // working folder: refused (an empty PRINT line, ERROR "refused path : "
    // value " in " file, then a failure) when it names one of the outputs,
    // as a path (compared as ConsistencyProc::normalised_relative_path
    // compares) or, where both exist, as one file. An empty value names the
    // working folder itself, no output.
    void check_input (const QOB::String<char>& file, const QOB::String<char>& value) const;

    // The same for an input whose check found already the file it leads to,
    // if any.
    void check_input (const QOB::String<char>& file, const QOB::String<char>& value,
                      const std::optional<FileIdentity>& found) const;

private:
    const ProjectFolder& mProject;
    QOB::Set<QOB::String<char>> mPaths;
    // Device and inode of each output that exists.
    std::set<FileIdentity> mFiles;
};

} // namespace ZORV
