#pragma once

// ContainedRun: the project folder opened once for one run of a step. While
// a run holds it, every path of that working path is resolved beneath the
// folder it opened (a project folder moved or swapped during the run does
// not move the run), and the run removes, once per folder it writes, the
// temporary files that an interrupted run left there. Nothing of it
// outlives the run: a host runs many steps and projects in one process, and
// a project deleted and unpacked again reuses the same names and inodes.
// Outside a run, each operation opens the folder for itself.

#include "qob_string.hpp"

#include <memory>
#include <string>

namespace ZORV {

struct ProjectRoot;

class ContainedRun {
public:
    explicit ContainedRun (const QOB::String<char>& working_path);

    ContainedRun (const ContainedRun&) = delete;
    ContainedRun& operator= (const ContainedRun&) = delete;

    ~ContainedRun () noexcept;

private:
    std::string mWorkingPath;
    std::shared_ptr<ProjectRoot> mRoot;
};

} // namespace ZORV
