// The calibration step end to end: the enable decision, the three library
// runs with their arguments and captured output, the filing into
// results/calib/ with its manifest, the flags, and the loader's failures.

#include "calib_run.hpp"

#include <gtest/gtest.h>

namespace calib_test {
namespace {

TEST (CalibMainRun, DisabledStepPrintsOnlyItsFrame) {
    for (const std::string& i : {std::string ("{}"), std::string ("{\"CalibMainProcess\":null}")}) {
        SCOPED_TRACE (i);
        const CalibProject r1x;
        r1x.write ("caches/split_data.json", i);
        r1x.library ();
        const RunResult r2x = r1x.run ();
        EXPECT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
        const std::vector<LogLine> r3x = {
            {"PRINT", ""},
            {"INFO", "CalibMainProcess:"},
            {"INFO", "BUILD-TIME = *"},
            {"WARN", "in scan07 (" + r1x.working_path () + ")"},
            {"WARN", "skip CalibMainProcess"},
            {"WARN", "total time costs : *"},
            {"INFO", "all done"},
            {"PRINT", ""},
        };
        EXPECT_EQ (r2x.stable_log (), r3x);
        EXPECT_EQ (folder_names (r1x.project ()), (std::vector<std::string>{"caches", "console.log"}));
        EXPECT_EQ (folder_names (r1x.project () / "caches"), std::vector<std::string>{"split_data.json"});
        EXPECT_TRUE (r1x.calls ().empty ());
    }
}

// The console of one library run that returns 0: its node, the two lines
// that the library printed between empty lines, its result.
std::vector<LogLine> run_lines (const std::string& node, const std::string& entry, const int& written,
                                const int& results) {
    return {{"INFO", node},
            {"PRINT", ""},
            {"PRINT", entry + ": run 1"},
            {"PRINT", entry + ": " + std::to_string (written) + " of " + std::to_string (results) +
                          " results written, returning 0"},
            {"PRINT", ""},
            {"DEBUG", "return value = 0"}};
}

TEST (CalibMainRun, DefaultFlagsRunAllThreeAndFileThirteenResults) {
    const CalibProject r1x;
    r1x.enable ("{\"analysis_raw\":{\"src1\":\"raw/a1.dng\",\"src2\":\"raw/a2.dng\",\"src3\":\"raw/a3.dng\","
                "\"src4\":\"raw/a4.dng\"},"
                "\"shading_raw\":{\"src1\":7,\"src2\":\"raw/s2.dng\",\"src4\":\"raw/s4.dng\"}}");
    r1x.library ();
    // A link that an earlier run left is replaced.
    r1x.write ("results/calib/down.jpg", "earlier");
    const RunResult r2x = r1x.run ();
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
    const std::string W = r1x.working_path ();

    EXPECT_EQ (r1x.calls (), (std::vector<Call>{
                                 {"run_calib_main", (BIN_DIR / "asset").string () + "/", W, "existing="},
                                 {"run_analysis_main", W + "raw/a1.dng", W + "raw/a2.dng", W + "raw/a3.dng",
                                  W + "raw/a4.dng", W + "caches/calib_result", "0", "existing="},
                                 // A number is taken as its text; a missing name is the bare
                                 // working path.
                                 {"run_shading_main", W + "7", W + "raw/s2.dng", W, W + "raw/s4.dng",
                                  W + "caches/calib_result/shadingCalibrate", "4608", "3456", "existing="},
                             }));

    std::vector<LogLine> r3x = {
        {"PRINT", ""},
        {"INFO", "CalibMainProcess:"},
        {"INFO", "BUILD-TIME = *"},
        {"WARN", "in scan07 (" + W + ")"},
        {"INFO", "ACT_mWorkingPath"},
        {"INFO", "CON_mCalibHandle"},
        {"INFO", "CON_mSplitData"},
        {"INFO", "ACT_mCalibMainCalib"},
    };
    for (const std::vector<LogLine>& i : {run_lines ("ACT_mCalibMainCalib_mEnable", "run_calib_main", 10, 10),
                                          run_lines ("ACT_mCalibMainAnalysis", "run_analysis_main", 2, 2),
                                          run_lines ("ACT_mCalibMainShading", "run_shading_main", 1, 1)})
        r3x.insert (r3x.end (), i.begin (), i.end ());
    for (const char* i :
         {"CON_mEnumCalibFile", "ACT_mResultsCalibDire", "CON_mSettingXml", "CON_mSetting", "ACT_mUploadPart5Json"})
        r3x.push_back ({"INFO", i});
    r3x.insert (r3x.end (), {{"WARN", "total time costs : *"}, {"INFO", "all done"}, {"PRINT", ""}});
    EXPECT_EQ (order_tie (r2x.stable_log (), "CON_mCalibHandle", "CON_mSplitData"), r3x);

    EXPECT_TRUE (fs::is_directory (r1x.project () / "caches/calibration"));
    const std::vector<std::string> r4x = filed_names ({});
    ASSERT_EQ (r4x.size (), 13u);
    std::vector<std::string> r5x = r4x;
    std::sort (r5x.begin (), r5x.end ());
    EXPECT_EQ (folder_names (r1x.project () / "results/calib"), r5x);
    for (const std::string& i : r4x) {
        EXPECT_TRUE (same_inode (r1x.cache (i), r1x.filed (i))) << i;
        EXPECT_EQ (read_file (r1x.filed (i)), result_text (1, i));
    }
    const std::string r6x = r1x.read ("caches/upload.part5.json");
    EXPECT_EQ (r6x, manifest_text (filed_entries ({})));
    EXPECT_EQ (r6x.size (), 787u);
}

// Only a flag that reads exactly false is off; the analysis and shading runs
// are made whatever their flags say, and only filing follows the flags.
TEST (CalibMainRun, FlagsChooseTheCalibrationRunAndWhatIsFiled) {
    struct Case {
        std::string mFlags;
        Filed mFiled;
        std::size_t mManifestSize;
    };
    const std::vector<Case> r1x = {
        {"\"enable_calib_main_calib\":false", {false, true, true}, 216},
        {"\"enable_calib_main_calib\":\"FALSE\",\"enable_calib_main_analysis\":\"False\","
         "\"enable_calib_main_shading\":0",
         {false, true, true},
         216},
        {"\"enable_calib_main_calib\":\"False\",\"enable_calib_main_analysis\":\"0\","
         "\"enable_calib_main_shading\":null",
         {true, true, true},
         787},
        {"\"enable_calib_main_calib\":\"false \",\"enable_calib_main_analysis\":\"TRUE\","
         "\"enable_calib_main_shading\":\"true\"",
         {true, true, true},
         787},
        {"\"enable_calib_main_calib\":false,\"enable_calib_main_analysis\":\"false\","
         "\"enable_calib_main_shading\":true",
         {false, false, true},
         84},
        {"\"enable_calib_main_calib\":false,\"enable_calib_main_analysis\":\"FALSE\","
         "\"enable_calib_main_shading\":false",
         {false, false, false},
         21},
    };
    for (const Case& i : r1x) {
        SCOPED_TRACE (i.mFlags);
        const CalibProject r2x;
        r2x.enable ("{" + i.mFlags + "}");
        r2x.library ();
        const RunResult r3x = r2x.run ();
        ASSERT_EQ (r3x.mExitCode, 0) << r3x.mStderr;
        EXPECT_TRUE (r3x.logged ({"INFO", "all done"}));
        std::vector<std::string> r4x = {"run_analysis_main", "run_shading_main"};
        if (i.mFiled.mCalib)
            r4x.insert (r4x.begin (), "run_calib_main");
        EXPECT_EQ (r2x.entries (), r4x);
        EXPECT_TRUE (r3x.logged ({"INFO", "ACT_mCalibMainCalib"}));
        EXPECT_EQ (r3x.logged ({"INFO", "ACT_mCalibMainCalib_mEnable"}), i.mFiled.mCalib);
        std::vector<std::string> r5x = filed_names (i.mFiled);
        std::sort (r5x.begin (), r5x.end ());
        EXPECT_EQ (folder_names (r2x.project () / "results/calib"), r5x);
        const std::string r6x = r2x.read ("caches/upload.part5.json");
        EXPECT_EQ (r6x, manifest_text (filed_entries (i.mFiled)));
        EXPECT_EQ (r6x.size (), i.mManifestSize);
        if (i.mFiled.mCalib || i.mFiled.mAnalysis || i.mFiled.mShading)
            continue;
        // Without raw names every source is the bare working path.
        const std::string W = r2x.working_path ();
        for (const Call& k : r2x.calls ())
            EXPECT_EQ (std::vector<std::string> (k.begin () + 1, k.begin () + 5), std::vector<std::string> (4, W));
    }
}

TEST (CalibMainRun, NonZeroResultsArePrintedAndTheStepGoesOn) {
    const CalibProject r1x;
    r1x.enable ();
    r1x.library (BIN_DIR, "code=3\n");
    const RunResult r2x = r1x.run ();
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
    int r3x = 0;
    for (const LogLine& i : r2x.mLog)
        r3x += i == LogLine{"DEBUG", "return value = 3"} ? 1 : 0;
    EXPECT_EQ (r3x, 3);
    EXPECT_FALSE (r2x.logged ({"ERROR", "CalibMainProcess error"}));
    EXPECT_TRUE (r2x.logged ({"INFO", "all done"}));
    EXPECT_EQ (r1x.read ("caches/upload.part5.json"), manifest_text (filed_entries ({})));
}

// A library that cannot be loaded or linked ends the run before any library
// run; each case needs a process of its own, as a loaded library stays.
TEST (CalibMainRun, MissingLibraryOrEntryEndsTheRunBeforeAnyRun) {
    for (const bool& i : {false, true}) {
        SCOPED_TRACE (i ? "no run_calib_main" : "no library");
        const CalibProject r2x;
        r2x.enable ();
        if (i)
            r2x.library (NO_CALIB_MAIN_DIR);
        const RunResult r3x = r2x.run ();
        EXPECT_EQ (r3x.mExitCode, 1);
        EXPECT_TRUE (i ? r3x.logged ({"ERROR", "function : run_calib_main"})
                       : r3x.logged ({"ERROR", "loading '" + r2x.current ().string () + "/libCalib.so' failed"}));
        EXPECT_TRUE (r3x.logged_prefix ("ERROR", "Error = "));
        EXPECT_FALSE (r3x.logged_prefix ("DEBUG", "return value = "));
        EXPECT_FALSE (r3x.logged ({"INFO", "all done"}));
        EXPECT_NE (r3x.mStderr.find ("dynamic_assert failed : "), std::string::npos);
        EXPECT_TRUE (r2x.calls ().empty ());
        EXPECT_FALSE (r2x.exists ("caches/upload.part5.json"));
    }
}

TEST (CalibMainRun, RawNamesThatLeaveTheProjectAreRefused) {
    for (const std::string& i :
         {std::string ("../outside.dng"), std::string ("raw/../../outside.dng"), std::string ("/etc/passwd")}) {
        SCOPED_TRACE (i);
        const CalibProject r1x;
        r1x.enable ("{\"analysis_raw\":{\"src1\":\"raw/a1.dng\"},\"shading_raw\":{\"src3\":\"" + i + "\"}}");
        r1x.library ();
        const RunResult r2x = r1x.run ();
        EXPECT_EQ (r2x.mExitCode, 1);
        EXPECT_TRUE (
            r2x.logged ({"ERROR", "refused path : " + i + " in " + r1x.working_path () + "caches/split_data.json"}));
        EXPECT_FALSE (r2x.logged ({"INFO", "ACT_mCalibMainCalib"}));
        EXPECT_TRUE (r1x.calls ().empty ());
    }
}

TEST (CalibMainRun, SecondRunFilesItsOwnResults) {
    const CalibProject r1x;
    r1x.enable ();
    r1x.library ();
    ASSERT_EQ (r1x.run ().mExitCode, 0);
    const RunResult r2x = r1x.run ();
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
    ASSERT_EQ (r1x.calls ().size (), 6u);
    for (std::size_t i = 3; i < 6; i++)
        EXPECT_EQ (r1x.calls ()[i].back (), "existing=");
    for (const std::string& i : filed_names ({})) {
        EXPECT_TRUE (same_inode (r1x.cache (i), r1x.filed (i))) << i;
        EXPECT_EQ (read_file (r1x.filed (i)), result_text (2, i));
    }
}

} // namespace
} // namespace calib_test
