#pragma once

// ContainedRun: the project folder of the run now playing. The frame opens
// it when a run starts (initialize, then run, each a run of its own) and
// closes it when the run ends; every node of the run reaches it through
// its working path node and hands it to each check, read and file
// operation it makes. So a run whose project is moved keeps working in the
// folder it opened, and a run that starts on a project unpacked again at
// the same path works in the new one. Nothing of it outlives the run, and
// no run shares another's.

#include "containment/ProjectFolder.hpp"

#include <optional>

namespace ZORV {

class ContainedRun {
public:
    ContainedRun () = default;

    ContainedRun (const ContainedRun&) = delete;
    ContainedRun& operator= (const ContainedRun&) = delete;

    // The working path of the runs, ending with a separator.
    const QOB::String<char>& working_path () const { return mWorkingPath; }

    // The folder of the run now playing; outside a run there is none, and
    // asking for it fails.
    const ProjectFolder& folder () const;

    // One run: the folder at working_path is opened for as long as the
    // scope lasts.
    class Scope {
    public:
        Scope (ContainedRun& run, const QOB::String<char>& working_path);

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

        ~Scope () noexcept;

    private:
        ContainedRun& mRun;
    };

private:
    QOB::String<char> mWorkingPath;
    std::optional<ProjectFolder> mFolder;
};

} // namespace ZORV
