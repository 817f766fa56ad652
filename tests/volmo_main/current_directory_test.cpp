// A current directory inside the project holds project files wherever it
// lies there: its copy of "setting.xml", a link that leads out of the
// project, is left out, never opened by its text and applied, also where
// its place cannot be named or lies deeper than the run may hold folders
// open; a link to a project file is followed and applied at any depth.

#include "support/child_run.hpp"
#include "volmo_run.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace volmo_test {
namespace {

// Settings that no save of the run could meet.
const std::string UNMEETABLE_SETTINGS =
    "<_Quorlane><VOLMOMainProcess><mFileWriterBufferSize value=\"16\"/></VOLMOMainProcess></_Quorlane>";

// The path of depth levels, "d/d/...".
std::string levels (const int& depth) {
    std::string ret;
    for (int i = 0; i < depth; i++)
        ret += i == 0 ? "d" : "/d";
    return ret;
}

// The folders of place made in project, level by level (a path this long
// is more than some calls take); the deepest.
fs::path make_levels (const fs::path& project, const std::string& place) {
    fs::path ret = project;
    for (const fs::path& level : fs::path (place)) {
        ret /= level;
        EXPECT_EQ (::mkdir (ret.c_str (), 0755), 0) << std::strerror (errno);
    }
    return ret;
}

TEST (VOLMOMainCurrentDirectory, ACopyInsideTheProjectThatLeadsOutIsLeftOutWhereverItLies) {
    struct Case {
        std::string mWhat;
        // The current directory's place in the project.
        std::string mPlace;
        // A level on the way that may be entered but not listed, and so a
        // run as "nobody".
        std::string mUnlisted;
        rlim_t mOpenFileLimit;
    };
    for (const Case& i : {Case{"a level that cannot be listed", "a/b", "a", 0},
                          Case{"1,100 levels below, with 1,024 descriptors", levels (1100), "", 1024}}) {
        SCOPED_TRACE (i.mWhat);
        if (!i.mUnlisted.empty () && !unprivileged_run_blocked ().empty ())
            GTEST_SKIP () << unprivileged_run_blocked ();
        const ProjectFolder project;
        project.enable ("full");
        const fs::path current = make_levels (project.project (), i.mPlace);
        write_file (project.root () / "outside.xml", UNMEETABLE_SETTINGS);
        fs::create_symlink (project.root () / "outside.xml", current / "setting.xml");
        // The module loads its library from the current directory.
        fs::copy_file (BIN_DIR / "libopenMVG_volmo.so", current / "libopenMVG_volmo.so");
        RunOptions options;
        options.mCurrent = current;
        options.mOpenFileLimit = i.mOpenFileLimit;
        if (!i.mUnlisted.empty ()) {
            open_to_everyone (project.root ());
            ASSERT_EQ (::chmod ((project.project () / i.mUnlisted).c_str (), 0311), 0);
            options.mUnprivileged = true;
        }
        const RunResult run = test_support::run_step ("VOLMOMainProcess", project.project (), options);
        if (!i.mUnlisted.empty ())
            fs::permissions (project.project () / i.mUnlisted, fs::perms::all);
        ASSERT_EQ (run.mExitCode, 0) << run.mStdout << run.mStderr;
        EXPECT_TRUE (run.logged ({"INFO", "all done"}));
    }
}

// Deep inside the project, the copy that is a relative link to a project
// file is followed and applied as it is near the top: the run holds a few
// folders open at a time, never one per level, both where it finds the
// current directory's place and where it follows the link down and up
// again, so a limit of 1,024 descriptors never drops it at 1,100 levels.
TEST (VOLMOMainCurrentDirectory, ACopyThatLeadsToAProjectFileIsAppliedAtAnyDepth) {
    for (const int depth : {100, 1100}) {
        SCOPED_TRACE (std::to_string (depth) + " levels below");
        const ProjectFolder project;
        project.enable ("full");
        const fs::path current = make_levels (project.project (), levels (depth));
        project.write ("settings/deep.xml", UNMEETABLE_SETTINGS);
        std::string up;
        for (int i = 0; i < depth; i++)
            up += "../";
        fs::create_symlink (up + "settings/deep.xml", current / "setting.xml");
        fs::copy_file (BIN_DIR / "libopenMVG_volmo.so", current / "libopenMVG_volmo.so");
        RunOptions options;
        options.mCurrent = current;
        options.mOpenFileLimit = 1024;
        const RunResult run = test_support::run_step ("VOLMOMainProcess", project.project (), options);
        EXPECT_EQ (run.mExitCode, 1) << run.mStdout << run.mStderr;
        EXPECT_NE (run.last_error ().mMessage.find ("mFileWriterBufferSize (16 bytes)"), std::string::npos)
            << run.last_error ();
    }
}

} // namespace
} // namespace volmo_test
