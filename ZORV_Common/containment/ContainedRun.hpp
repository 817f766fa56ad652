#pragma once

// ContainedRun: the project folder of a step's host run. The frame opens it
// when initialize starts and keeps it until the run that follows ends, so
// that the decision whether the step runs and everything the run does are
// made in one folder; every node reaches it through its working path node
// and hands it to each check, read and file operation it makes. So a run
// whose project is moved keeps working in the folder it opened, and a run
// that starts on a project unpacked again at the same path works in the new
// one. While a phase plays, the thread context of its thread refers to the
// folder, and hands that on to the threads and pool items the run starts,
// so that they find it too; but only the run keeps the folder open. Once
// the run has ended, a thread it started that still lives finds no run
// playing and holds no descriptor of the folder, and no run shares
// another's.

#include "containment/ProjectFolder.hpp"

#include "qob_thread.hpp"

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

    // A share of the folder of the run now playing on this thread, or on
    // the thread that started this one or posted its pool item, when
    // working_path spells that run's working path (empty and "." components
    // and a trailing separator aside); none otherwise, and none once that
    // run has ended. The share keeps the folder open while the caller uses
    // it. A ".." is not cancelled as text, since only the system knows where
    // it leads.
    static QOB::StrongRef<ProjectFolder> playing (const QOB::String<char>& working_path);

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
        // The context of the phase, its folder opened where it has to be.
        static QOB::StrongRef<QOB::Interface> context_of (ContainedRun& run, const QOB::String<char>& working_path,
                                                          const Phase& phase);

        ContainedRun& mRun;
        Phase mPhase;
        QOB::ThreadContext::Scope mPlaying;
    };

private:
    // What the run's threads are handed: a weak reference to the run's
    // folder, which finds it only while the run keeps it.
    struct RunContext final : QOB::Interface {
        explicit RunContext (const QOB::StrongRef<ProjectFolder>& folder) : mFolder (folder) {}

        QOB::WeakRef mFolder;
    };

    QOB::String<char> mWorkingPath;
    QOB::StrongRef<ProjectFolder> mFolder;
};

} // namespace ZORV
