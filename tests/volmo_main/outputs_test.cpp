// What the reconstruction step does with the outputs of its library: a
// folder where the library writes a file, and an output folder the run
// cannot enter, are named before the library is called; an own copy cut
// short by a kill is cleared by the next run.

#include "support/hostile_project.hpp"
#include "volmo_run.hpp"

#include <gtest/gtest.h>

namespace volmo_test {
namespace {

// The address sanitizer's check of the library order must let a library
// put first into the run pass.
std::string preload_asan_options () {
    return asan_options_with ("verify_asan_link_order=0");
}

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

// A result filed before: its file in caches/updown has a second name in
// results/updown, so the run gives it a copy of its own before the library
// rewrites it. A kill right before that copy is renamed over it leaves the
// copy's temporary; the next run, which writes there again, clears it.
TEST (VOLMOMainOutputs, TheTemporaryOfAnOwnCopyCutShortIsClearedByTheNextRun) {
    const ProjectFolder project;
    project.enable ("full");
    project.write ("caches/updown/top_view.jpg", "earlier top view\n");
    fs::create_directories (project.project () / "results/updown");
    fs::create_hard_link (project.project () / "caches/updown/top_view.jpg",
                          project.project () / "results/updown/top_view.jpg");
    // The delivered file under a name the test keeps: its bytes must never
    // change, though results/updown's name is filed anew at the end.
    const fs::path delivered = project.root () / "delivered_top_view.jpg";
    fs::create_hard_link (project.project () / "results/updown/top_view.jpg", delivered);
    RunOptions held;
    held.mEnvironment = {{"LD_PRELOAD", ZORV_HELD_RENAME},
                         {"ZORV_HOLD_RENAME_PREFIX", ".save-"},
                         {"ZORV_HOLD_RENAME_TARGET", "top_view.jpg"},
                         {"ZORV_HOLD_RENAME_MARK", (project.root () / "held").string ()},
                         {"ASAN_OPTIONS", preload_asan_options ()}};
    ASSERT_TRUE (run_step_killed_at ("VOLMOMainProcess", project.project (), project.root () / "held", held));
    const std::vector<std::string> left = folder_names (project.project () / "caches/updown");
    ASSERT_EQ (left.size (), 2u);
    EXPECT_EQ (left[0].rfind (".save-", 0), 0u) << left[0];
    EXPECT_EQ (left[1], "top_view.jpg");
    EXPECT_TRUE (same_inode (project.project () / "caches/updown/top_view.jpg", delivered));
    EXPECT_FALSE (library_called (project));

    const RunResult run = run_step (project.project ());
    ASSERT_EQ (run.mExitCode, 0) << run.mStdout << run.mStderr;
    EXPECT_TRUE (run.logged ({"INFO", "all done"}));
    EXPECT_EQ (folder_names (project.project () / "caches/updown"),
               (std::vector<std::string>{"top_view.jpg", "top_view.json"}));
    EXPECT_EQ (read_file (delivered), "earlier top view\n");
    EXPECT_EQ (project.read ("caches/updown/top_view.jpg"), "top view of every floor\n");
    EXPECT_TRUE (same_inode (project.project () / "results/updown/top_view.jpg",
                             project.project () / "caches/updown/top_view.jpg"));
}

} // namespace
} // namespace volmo_test
