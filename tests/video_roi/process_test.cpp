// In-process: one process object initialised and run twice. Every node
// plays once in the object's life, so a second run plays nothing and a
// second initialize fails where it feeds the working path in again.

#include "ZORV_VOLMO/VideoROIProcess.hpp"

#include "frame/frame_support.hpp"
#include "video_roi_run.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace video_roi_test {
namespace {

// An environment variable for the life of the object.
class ScopedVariable {
public:
    ScopedVariable (const char* name, const std::string& value) : mName (name) {
        // getenv returns a pointer into the environment that the setenv below may overwrite, so
        // the value is copied into mOld first.
        const char* const old = std::getenv (name);
        // Null means the variable was not set at all, which the destructor must tell apart from
        // one set to an empty string.
        mHad = old != nullptr;
        if (mHad)
            mOld = old;
        ::setenv (name, value.c_str (), 1);
    }

    ~ScopedVariable () {
        if (mHad)
            ::setenv (mName, mOld.c_str (), 1);
        else
            ::unsetenv (mName);
    }

    ScopedVariable (const ScopedVariable&) = delete;
    ScopedVariable& operator= (const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the test passes string
    // literals.
    const char* mName;
    bool mHad = false;
    std::string mOld;
};

TEST (VideoROIProcessObject, SecondRunPlaysNothingAndSecondInitializeFails) {
    const ProjectFolder folder;
    folder.prepare ();
    // STANDIN_DIR comes first in the search order, so a program there wins over one of the same
    // name in /usr/bin or /bin.
    const ScopedVariable path_variable ("PATH", STANDIN_DIR.string () + ":/usr/bin:/bin");
    const ScopedVariable log_variable ("OVERLAY_STANDIN_LOG", folder.overlay_log ().string ());
    const frame_test::ConsoleLog log;
    QOB::StrongRef<ZORV::Process> step = ZORV::create_VideoROIProcess ();
    step.to ().initialize (QOB::String<char> (folder.project ().c_str ()));
    step.to ().run ();
    // The log keeps collecting across both runs, so this count is also the index of the second
    // run's first line.
    const std::size_t first_run_lines = log.lines ().size ();
    step.to ().run ();
    const std::vector<frame_test::LogLine> lines = log.lines ();
    ASSERT_GT (lines.size (), first_run_lines);
    std::vector<std::string> second_run;
    for (std::size_t i = first_run_lines; i < lines.size (); i++) {
        std::string line = lines[i].mLevel + " " + lines[i].mMessage;
        // What follows these two prefixes is a time that varies, so it becomes a star before the
        // exact comparison below.
        for (const std::string k : {"INFO BUILD-TIME = ", "WARN total time costs : "}) {
            if (line.rfind (k, 0) == 0)
                line = k + "*";
        }
        second_run.push_back (line);
    }
    EXPECT_EQ (second_run, (std::vector<std::string>{"PRINT ", "INFO VideoROIProcess:", "INFO BUILD-TIME = *",
                                                     "WARN in scan07 (" + folder.working_path () + ")",
                                                     "WARN total time costs : *", "INFO all done", "PRINT "}));
    // Counted after both runs, which together made a single call.
    EXPECT_EQ (folder.overlay_calls ().size (), 1u);
    EXPECT_EQ (frame_test::failed_condition (
                   [&] () { step.to ().initialize (QOB::String<char> ((folder.root () / "other").c_str ())); }),
               "!(mTree[iy].mPlayed)");
}

} // namespace
} // namespace video_roi_test
