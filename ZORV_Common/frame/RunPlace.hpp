#pragma once

// What the working path node of a step holds: the working path that
// initialize fed in (ending with a separator) and the project folder that
// the frame opened for the run now playing. A step that declares its own
// working path node derives it from RunPlace and takes the values in its
// actor.

#include "containment/ContainedRun.hpp"

#include "qob_functional.hpp"

namespace ZORV {

struct RunPlace {
    QOB::String<char> mWorkingPath;
    const ContainedRun* mRun = nullptr;

    // The folder every check, read and file operation of the node takes.
    const ProjectFolder& project () const { return mRun->folder (); }

    // In the node's actor: the values that initialize fed in.
    void take (QOB::SyntaxTree& tree) {
        mRun = &tree.later (QOB::ARGV<ContainedRun> ());
        mWorkingPath = mRun->working_path ();
    }
};

} // namespace ZORV
