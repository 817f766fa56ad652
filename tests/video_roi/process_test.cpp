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
        const char* const r1x = std::getenv (name);
        mHad = r1x != nullptr;
        if (mHad)
            mOld = r1x;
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
    const char* mName;
    bool mHad = false;
    std::string mOld;
};

TEST (VideoROIProcessObject, SecondRunPlaysNothingAndSecondInitializeFails) {
    const ProjectFolder r1x;
    r1x.prepare ();
    const ScopedVariable r2x ("PATH", STANDIN_DIR.string () + ":/usr/bin:/bin");
    const ScopedVariable r3x ("OVERLAY_STANDIN_LOG", r1x.overlay_log ().string ());
    const frame_test::ConsoleLog r4x;
    QOB::StrongRef<ZORV::Process> r5x = ZORV::create_VideoROIProcess ();
    r5x.to ().initialize (QOB::String<char> (r1x.project ().c_str ()));
    r5x.to ().run ();
    const std::size_t r6x = r4x.lines ().size ();
    r5x.to ().run ();
    const std::vector<frame_test::LogLine> r7x = r4x.lines ();
    ASSERT_GT (r7x.size (), r6x);
    std::vector<std::string> r8x;
    for (std::size_t i = r6x; i < r7x.size (); i++) {
        std::string r9x = r7x[i].mLevel + " " + r7x[i].mMessage;
        for (const std::string k : {"INFO BUILD-TIME = ", "WARN total time costs : "}) {
            if (r9x.rfind (k, 0) == 0)
                r9x = k + "*";
        }
        r8x.push_back (r9x);
    }
    EXPECT_EQ (r8x, (std::vector<std::string>{"PRINT ", "INFO VideoROIProcess:", "INFO BUILD-TIME = *",
                                              "WARN in scan07 (" + r1x.working_path () + ")",
                                              "WARN total time costs : *", "INFO all done", "PRINT "}));
    EXPECT_EQ (r1x.overlay_calls ().size (), 1u);
    EXPECT_EQ (frame_test::failed_condition (
                   [&] () { r5x.to ().initialize (QOB::String<char> ((r1x.root () / "other").c_str ())); }),
               "!(mTree[iy].mPlayed)");
}

} // namespace
} // namespace video_roi_test
