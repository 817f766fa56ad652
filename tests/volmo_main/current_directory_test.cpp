// A current directory inside the project holds project files wherever it
// lies there: its copy of "setting.xml", a link that leads out of the
// project, is left out, never opened by its text and applied, also where
// its place cannot be named or lies deeper than the run may hold folders
// open.

#include "support/child_run.hpp"
#include "volmo_run.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace volmo_test {
namespace {

// Settings that no save of the run could meet.
const std::string OUTSIDE_SETTINGS =
    "<_Quorlane><VOLMOMainProcess><mFileWriterBufferSize value=\"16\"/></VOLMOMainProcess></_Quorlane>";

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
    std::string deep;
    for (int i = 0; i < 1100; i++)
        deep += i == 0 ? "d" : "/d";
    for (const Case& i : {Case{"a level that cannot be listed", "a/b", "a", 0},
                          Case{"1,100 levels below, with 1,024 descriptors", deep, "", 1024}}) {
        SCOPED_TRACE (i.mWhat);
        if (!i.mUnlisted.empty () && !unprivileged_run_blocked ().empty ())
            GTEST_SKIP () << unprivileged_run_blocked ();
        const ProjectFolder project;
        project.enable ("full");
        // Level by level: a path this long is more than some calls take.
        fs::path current = project.project ();
        for (const fs::path& level : fs::path (i.mPlace)) {
            current /= level;
            ASSERT_EQ (::mkdir (current.c_str (), 0755), 0) << std::strerror (errno);
        }
        write_file (project.root () / "outside.xml", OUTSIDE_SETTINGS);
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

} // namespace
} // namespace volmo_test
