// What the reconstruction step does with the outputs of its library: a
// folder where the library writes a file, and an output folder the run
// cannot enter, are named before the library is called.

#include "support/hostile_project.hpp"
#include "volmo_run.hpp"

#include <gtest/gtest.h>

namespace volmo_test {
namespace {

// The library has been called: the stand-in records its arguments first.
bool library_called (const ProjectFolder& project) {
    return project.exists ("caches/volmo_args.txt");
}

// The names of the library's outputs that the step knows before the call.
TEST (VOLMOMainOutputs, AFolderAtANameTheLibraryWritesIsRefusedBeforeTheCall) {
    for (const std::string& output :
         {std::string ("caches/upload.part3.json"), std::string ("caches/upload.part9.json")}) {
        SCOPED_TRACE (output);
        const ProjectFolder project;
        project.enable ("full");
        project.write (output + "/kept.txt", "kept");
        const RunResult run = run_step (project.project ());
        EXPECT_EQ (run.mExitCode, 1);
        EXPECT_EQ (run.last_error (), (LogLine{"ERROR", "not a regular file : " + project.working_path () + output}))
            << run.mStdout;
        EXPECT_EQ (run.mStderr.rfind ("dynamic_assert failed : regular_file : ", 0), 0u) << run.mStderr;
        EXPECT_FALSE (library_called (project));
        EXPECT_EQ (project.read (output + "/kept.txt"), "kept");
    }
}

TEST (VOLMOMainOutputs, AnOutputFolderTheRunCannotEnterIsNamedBeforeTheCall) {
    if (!unprivileged_run_blocked ().empty ())
        GTEST_SKIP () << unprivileged_run_blocked ();
    const ProjectFolder project;
    project.enable ("full");
    project.write ("caches/updown/top_view.jpg", "earlier");
    open_to_everyone (project.root ());
    fs::permissions (project.project () / "caches/updown", fs::perms::none);
    RunOptions options;
    options.mUnprivileged = true;
    const RunResult run = test_support::run_step ("VOLMOMainProcess", project.project (), options);
    fs::permissions (project.project () / "caches/updown", fs::perms::all);
    EXPECT_EQ (run.mExitCode, 1);
    EXPECT_EQ (run.last_error (),
               (LogLine{"ERROR", "not reachable : " + project.working_path () + "caches/updown : Permission denied"}))
        << run.mStdout;
    EXPECT_EQ (run.mStderr.rfind ("dynamic_assert failed : path_reached : ", 0), 0u) << run.mStderr;
    EXPECT_FALSE (library_called (project));
    EXPECT_EQ (project.read ("caches/updown/top_view.jpg"), "earlier");
}

} // namespace
} // namespace volmo_test
