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
    const CalibProject r1x;
    r1x.enable ("{\"enable_calib_main_analysis\":false,\"enable_calib_main_shading\":false}");
    r1x.library (BIN_DIR, "outputs=none\n");
    const std::vector<std::string> r2x = filed_names ({});
    for (const std::string& i : r2x)
        write_file (r1x.cache (i), result_text (0, i));
    const RunResult r3x = r1x.run ();
    EXPECT_EQ (r3x.mExitCode, 1);
    EXPECT_EQ (r1x.entries (), (std::vector<std::string>{"run_calib_main", "run_analysis_main", "run_shading_main"}));
    for (const Call& i : r1x.calls ())
        EXPECT_EQ (i.back (), "existing=") << i.front ();
    for (const std::string& i : r2x)
        EXPECT_FALSE (fs::exists (r1x.cache (i))) << i;
    EXPECT_TRUE (r3x.logged ({"ERROR", "missing file : " + r1x.cache ("down.jpg").string ()}));
    EXPECT_FALSE (r1x.exists ("results/calib/down.jpg"));
}

// "up.jpg" is not written in this run; an earlier run filed one, and may
// have left its cache file too.
TEST (CalibMainFiling, UnwrittenResultStopsTheFilingAndKeepsWhatWasThere) {
    for (const bool& i : {false, true}) {
        SCOPED_TRACE (i ? "stale cache file" : "no cache file");
        const CalibProject r1x;
        r1x.enable ();
        r1x.library (BIN_DIR, "skip=up.jpg\n");
        write_file (r1x.cache ("up.jpg"), result_text (0, "up.jpg"));
        fs::create_directories (r1x.project () / "results/calib");
        fs::create_hard_link (r1x.cache ("up.jpg"), r1x.filed ("up.jpg"));
        write_file (r1x.filed ("Down.xml"), result_text (0, "Down.xml"));
        if (!i)
            fs::remove (r1x.cache ("up.jpg"));
        r1x.write ("caches/upload.part5.json", "earlier manifest");
        const RunResult r2x = r1x.run ();
        EXPECT_EQ (r2x.mExitCode, 1);
        ASSERT_GE (r2x.mLog.size (), 3u);
        EXPECT_EQ (std::vector<LogLine> (r2x.mLog.end () - 3, r2x.mLog.end ()),
                   (std::vector<LogLine>{{"INFO", "ACT_mResultsCalibDire"},
                                         {"PRINT", ""},
                                         {"ERROR", "missing file : " + r1x.cache ("up.jpg").string ()}}));
        EXPECT_FALSE (fs::exists (r1x.cache ("up.jpg")));
        // Filed before the stop: this run's result.
        EXPECT_TRUE (same_inode (r1x.cache ("down.jpg"), r1x.filed ("down.jpg")));
        // At and after the stop: the earlier run's files, untouched.
        EXPECT_EQ (read_file (r1x.filed ("up.jpg")), result_text (0, "up.jpg"));
        EXPECT_EQ (read_file (r1x.filed ("Down.xml")), result_text (0, "Down.xml"));
        EXPECT_FALSE (r1x.exists ("results/calib/Up.xml"));
        EXPECT_EQ (r1x.read ("caches/upload.part5.json"), "earlier manifest");
    }
}

} // namespace
} // namespace calib_test
