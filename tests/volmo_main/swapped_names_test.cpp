// A name that another program swaps for a link and back while the run opens
// it: where a regular file stands there again, the run reads it (or files
// it) as if nothing had happened, never handing on a handle that cannot be
// read.

#include "volmo_run.hpp"

#include <gtest/gtest.h>

namespace volmo_test {
namespace {

TEST (VOLMOMainSwappedNames, ANameSwappedForALinkDuringItsOpenIsOpenedAgain) {
    struct Case {
        // The name swapped, and whether the run files it (its source open).
        std::string mName;
        bool mFiled;
    };
    for (const Case& i : {Case{"split_data.json", false}, Case{"a.jpg", true}}) {
        SCOPED_TRACE (i.mName);
        const ProjectFolder project;
        project.enable ("full");
        if (i.mFiled) {
            // The library has done its part: the run files its results.
            project.write ("caches/vision.json", "{}");
            project.write ("caches/upload.part3.json", "{\"upload\":[{\"file\":\"updown/a.jpg\"}]}");
            project.write ("caches/upload.part9.json", "{\"upload\":[]}");
            project.write ("caches/updown/a.jpg", "a");
            // An earlier result, which the filing replaces through a name
            // of its own that the source's open must hold: a handle that
            // cannot be read cannot hold it.
            project.write ("results/updown/a.jpg", "earlier");
        }
        // The link that takes the name for the moment stays inside.
        project.write ("caches/elsewhere.txt", "elsewhere");
        RunOptions options;
        options.mEnvironment = {{"LD_PRELOAD", ZORV_SWAPPED_NAME},
                                {"ZORV_SWAP_NAME", i.mName},
                                {"ZORV_SWAP_LINK_TARGET", i.mFiled ? "../elsewhere.txt" : "elsewhere.txt"},
                                {"ASAN_OPTIONS", asan_options_with ("verify_asan_link_order=0")}};
        const RunResult run = test_support::run_step ("VOLMOMainProcess", project.project (), options);
        ASSERT_EQ (run.mExitCode, 0) << run.mStdout << run.mStderr;
        EXPECT_TRUE (run.logged ({"INFO", "all done"}));
        EXPECT_FALSE (project.exists ("caches/.swapped-aside") || project.exists ("caches/updown/.swapped-aside"));
        if (i.mFiled) {
            EXPECT_TRUE (
                same_inode (project.project () / "results/updown/a.jpg", project.project () / "caches/updown/a.jpg"));
        }
    }
}

} // namespace
} // namespace volmo_test
