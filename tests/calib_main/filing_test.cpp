// What the step files when a run leaves a result unwritten: a file of an
// earlier run is never taken for this run's, the filing stops at the first
// missing result, and what was filed before stays as it was.

#include "calib_run.hpp"

#include <gtest/gtest.h>

namespace calib_test {
namespace {

// Every run erases its own results before the call, whatever the flags; the
// results of an earlier run are then missing, not filed.
TEST (CalibMainFiling, EachRunStartsWithNoneOfItsResults) {
    const CalibProject project;
    project.enable ("{\"enable_calib_main_analysis\":false,\"enable_calib_main_shading\":false}");
    project.library (BIN_DIR, "outputs=none\n");
    const std::vector<std::string> names = filed_names ({});
    for (const std::string& i : names)
        write_file (project.cache (i), result_text (0, i));
    const RunResult run = project.run ();
    EXPECT_EQ (run.mExitCode, 1);
    EXPECT_EQ (project.entries (),
               (std::vector<std::string>{"run_calib_main", "run_analysis_main", "run_shading_main"}));
    for (const Call& i : project.calls ())
        EXPECT_EQ (i.back (), "existing=") << i.front ();
    for (const std::string& i : names)
        EXPECT_FALSE (fs::exists (project.cache (i))) << i;
    EXPECT_TRUE (run.logged ({"ERROR", "missing file : " + project.cache ("down.jpg").string ()}));
    EXPECT_FALSE (project.exists ("results/calib/down.jpg"));
}

// "up.jpg" is not written in this run; an earlier run filed one, and may
// have left its cache file too.
TEST (CalibMainFiling, UnwrittenResultStopsTheFilingAndKeepsWhatWasThere) {
    for (const bool& i : {false, true}) {
        SCOPED_TRACE (i ? "stale cache file" : "no cache file");
        const CalibProject project;
        project.enable ();
        project.library (BIN_DIR, "skip=up.jpg\n");
        write_file (project.cache ("up.jpg"), result_text (0, "up.jpg"));
        fs::create_directories (project.project () / "results/calib");
        fs::create_hard_link (project.cache ("up.jpg"), project.filed ("up.jpg"));
        write_file (project.filed ("Down.xml"), result_text (0, "Down.xml"));
        if (!i)
            fs::remove (project.cache ("up.jpg"));
        project.write ("caches/upload.part5.json", "earlier manifest");
        const RunResult run = project.run ();
        EXPECT_EQ (run.mExitCode, 1);
        ASSERT_GE (run.mLog.size (), 3u);
        EXPECT_EQ (std::vector<LogLine> (run.mLog.end () - 3, run.mLog.end ()),
                   (std::vector<LogLine>{{"INFO", "ACT_mResultsCalibDire"},
                                         {"PRINT", ""},
                                         {"ERROR", "missing file : " + project.cache ("up.jpg").string ()}}));
        EXPECT_FALSE (fs::exists (project.cache ("up.jpg")));
        // Filed before the stop: this run's result.
        EXPECT_TRUE (same_inode (project.cache ("down.jpg"), project.filed ("down.jpg")));
        // At and after the stop: the earlier run's files, untouched.
        EXPECT_EQ (read_file (project.filed ("up.jpg")), result_text (0, "up.jpg"));
        EXPECT_EQ (read_file (project.filed ("Down.xml")), result_text (0, "Down.xml"));
        EXPECT_FALSE (project.exists ("results/calib/Up.xml"));
        EXPECT_EQ (project.read ("caches/upload.part5.json"), "earlier manifest");
    }
}

} // namespace
} // namespace calib_test
