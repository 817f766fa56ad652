#pragma once

// ContainedRun: the project folder of a step's host run. The frame opens it
// when initialize starts and keeps it until the run that follows ends, so
// that the decision whether the step runs and everything the run does are
// made in one folder; every node reaches it through its working path node
// and hands it to each check, read and file operation it makes. So a run
// whose project is moved keeps working in the folder it opened, and a run
// that starts on a project unpacked again at the same path works in the new
// one. Nothing of it outlives the run, and no run shares another's.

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

    // The folder of the run; while none is open, asking for it fails.
    const ProjectFolder& folder () const;

    // The folder of the run now playing on this thread, when its working
    // path is working_path; none otherwise.
    static const ProjectFolder* playing (const QOB::String<char>& working_path);

    enum class Phase {
        // The folder at the working path is opened anew and kept for the
        // run that follows.
        INITIALIZE,
        // The folder that initialize opened (opened now where none is) is
        // closed when the scope ends.
        RUN,
    };

    // One phase of a host run, playing on this thread for as long as the
    // scope lasts.
    class Scope {
    public:
        Scope (ContainedRun& run, const QOB::String<char>& working_path, const Phase& phase);

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

        ~Scope () noexcept;

    private:
        ContainedRun& mRun;
        Phase mPhase;
        const ContainedRun* mOuter;
    };

private:
    QOB::String<char> mWorkingPath;
    std::optional<ProjectFolder> mFolder;
};

} // namespace ZORV
