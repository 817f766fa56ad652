// The calibration step end to end: the enable decision, the three library
// runs with their arguments and captured output, the filing into
// results/calib/ with its manifest, the flags, and the loader's failures.

#include "calib_run.hpp"

#include <gtest/gtest.h>

namespace calib_test {
namespace {

// Both texts count as disabled, an object without the key and one where the key is null. The exit
// code is 0 in both cases, so a skipped step is no failure.
TEST (CalibMainRun, DisabledStepPrintsOnlyItsFrame) {
    for (const std::string& i : {std::string ("{}"), std::string ("{\"CalibMainProcess\":null}")}) {
        SCOPED_TRACE (i);
        const CalibProject project;
        project.write ("caches/split_data.json", i);
        project.library ();
        const RunResult run = project.run ();
        EXPECT_EQ (run.mExitCode, 0) << run.mStderr;
        // The build time and the total time differ from build to build and run to run, so they
        // stand as * here. The rest of the console must match line for line, including the empty
        // PRINT lines at both ends.
        const std::vector<LogLine> expected = {
            {"PRINT", ""},
            {"INFO", "CalibMainProcess:"},
            {"INFO", "BUILD-TIME = *"},
            {"WARN", "in scan07 (" + project.working_path () + ")"},
            {"WARN", "skip CalibMainProcess"},
            {"WARN", "total time costs : *"},
            {"INFO", "all done"},
            {"PRINT", ""},
        };
        EXPECT_EQ (run.stable_log (), expected);
        // An exact listing shows that a disabled step leaves no results folder behind, and the
        // next check shows that caches gains neither a manifest nor a calibration folder.
        EXPECT_EQ (folder_names (project.project ()), (std::vector<std::string>{"caches", "console.log"}));
        EXPECT_EQ (folder_names (project.project () / "caches"), std::vector<std::string>{"split_data.json"});
        // The library was put in place above, so an empty call list comes from the skip and not
        // from a library that could not be found.
        EXPECT_TRUE (project.calls ().empty ());
    }
}

// The console of one library run that returns 0: its node, the two lines
// that the library printed between empty lines, its result.
std::vector<LogLine> run_lines (const std::string& node, const std::string& entry, const int& written,
                                const int& results) {
    // For example, run_calib_main with 10 and 10 gives "run_calib_main: 10 of 10 results written,
    // returning 0". The 0 is fixed in two of the lines, so this helper does not fit a run that
    // returns another code.
    return {{"INFO", node},
            {"PRINT", ""},
            {"PRINT", entry + ": run 1"},
            {"PRINT", entry + ": " + std::to_string (written) + " of " + std::to_string (results) +
                          " results written, returning 0"},
            {"PRINT", ""},
            {"DEBUG", "return value = 0"}};
}

// Follows one full run through its recorded calls, its console, the filed results and the
// manifest. No flag is given, so this also pins the default, which is that the results of all
// three library runs are filed.
TEST (CalibMainRun, DefaultFlagsRunAllThreeAndFileThirteenResults) {
    const CalibProject project;
    // The shading sources are uneven on purpose: src1 is a number and src3 is left out, while the
    // four analysis names are complete. The expected calls below show what becomes of both.
    project.enable ("{\"analysis_raw\":{\"src1\":\"raw/a1.dng\",\"src2\":\"raw/a2.dng\",\"src3\":\"raw/a3.dng\","
                    "\"src4\":\"raw/a4.dng\"},"
                    "\"shading_raw\":{\"src1\":7,\"src2\":\"raw/s2.dng\",\"src4\":\"raw/s4.dng\"}}");
    project.library ();
    // A link that an earlier run left is replaced.
    project.write ("results/calib/down.jpg", "earlier");
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    // The working path ends in a slash, because the expected arguments are formed by putting names
    // such as raw/a1.dng straight behind it.
    const std::string W = project.working_path ();

    // The comparison covers the order of the calls as well as their arguments: calibration first,
    // then analysis, then shading. Numbers are recorded as text, and the last field of each record
    // is existing= with nothing after it.
    EXPECT_EQ (project.calls (), (std::vector<Call>{
                                     {"run_calib_main", (BIN_DIR / "asset").string () + "/", W, "existing="},
                                     {"run_analysis_main", W + "raw/a1.dng", W + "raw/a2.dng", W + "raw/a3.dng",
                                      W + "raw/a4.dng", W + "caches/calib_result", "0", "existing="},
                                     // A number is taken as its text; a missing name is the bare
                                     // working path.
                                     {"run_shading_main", W + "7", W + "raw/s2.dng", W, W + "raw/s4.dng",
                                      W + "caches/calib_result/shadingCalibrate", "4608", "3456", "existing="},
                                 }));

    // The expected console is put together in the order of the run: the opening lines, three
    // library runs, the filing steps and the closing lines. A step added to the program needs its
    // line at the matching place.
    std::vector<LogLine> expected = {
        {"PRINT", ""},
        {"INFO", "CalibMainProcess:"},
        {"INFO", "BUILD-TIME = *"},
        {"WARN", "in scan07 (" + W + ")"},
        {"INFO", "ACT_mWorkingPath"},
        {"INFO", "CON_mCalibHandle"},
        {"INFO", "CON_mSplitData"},
        {"INFO", "ACT_mCalibMainCalib"},
    };
    // The written counts 10, 2 and 1 add up to the 13 results that are filed further down.
    for (const std::vector<LogLine>& i : {run_lines ("ACT_mCalibMainCalib_mEnable", "run_calib_main", 10, 10),
                                          run_lines ("ACT_mCalibMainAnalysis", "run_analysis_main", 2, 2),
                                          run_lines ("ACT_mCalibMainShading", "run_shading_main", 1, 1)})
        expected.insert (expected.end (), i.begin (), i.end ());
    for (const char* i :
         {"CON_mEnumCalibFile", "ACT_mResultsCalibDire", "CON_mSettingXml", "CON_mSetting", "ACT_mUploadPart5Json"})
        expected.push_back ({"INFO", i});
    expected.insert (expected.end (), {{"WARN", "total time costs : *"}, {"INFO", "all done"}, {"PRINT", ""}});
    EXPECT_EQ (order_tie (run.stable_log (), "CON_mCalibHandle", "CON_mSplitData"), expected);

    EXPECT_TRUE (fs::is_directory (project.project () / "caches/calibration"));
    const std::vector<std::string> names = filed_names ({});
    // Stops the test here if the helper's list is not 13 names long, since the folder listing and
    // the loop below take their expectations from it.
    ASSERT_EQ (names.size (), 13u);
    // The folder listing is compared in sorted order, so the names are sorted in a copy first.
    std::vector<std::string> sorted_names = names;
    std::sort (sorted_names.begin (), sorted_names.end ());
    EXPECT_EQ (folder_names (project.project () / "results/calib"), sorted_names);
    for (const std::string& i : names) {
        // A shared inode means that filing links the cached result instead of copying it. The
        // content check that follows expects the text of run 1, which the "earlier" written to
        // down.jpg before the run would fail.
        EXPECT_TRUE (same_inode (project.cache (i), project.filed (i))) << i;
        EXPECT_EQ (read_file (project.filed (i)), result_text (1, i));
    }
    const std::string manifest = project.read ("caches/upload.part5.json");
    EXPECT_EQ (manifest, manifest_text (filed_entries ({})));
    // The literal size is a second check that does not depend on manifest_text. If the helper and
    // the program changed in the same way, the texts would still agree but the 787 bytes would
    // not.
    EXPECT_EQ (manifest.size (), 787u);
}

// Only a flag that reads exactly false is off; the analysis and shading runs
// are made whatever their flags say, and only filing follows the flags.
TEST (CalibMainRun, FlagsChooseTheCalibrationRunAndWhatIsFiled) {
    // One row of the table: the flags as JSON members without their braces, the groups expected to
    // be filed in the order calibration, analysis, shading, and the manifest's size in bytes.
    struct Case {
        std::string mFlags;
        Filed mFiled;
        std::size_t mManifestSize;
    };
    // The rows show that JSON false and the texts "false" and "FALSE" switch a flag off, while
    // "False", "false " with a space, "0", 0 and null leave it on. The manifest takes 21 bytes
    // with no entry, 84 with the shading result, 216 with the two analysis results added and 787
    // with all 13.
    const std::vector<Case> cases = {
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
    for (const Case& i : cases) {
        SCOPED_TRACE (i.mFlags);
        const CalibProject project;
        project.enable ("{" + i.mFlags + "}");
        project.library ();
        const RunResult run = project.run ();
        ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
        EXPECT_TRUE (run.logged ({"INFO", "all done"}));
        std::vector<std::string> expected_entries = {"run_analysis_main", "run_shading_main"};
        // The calibration run comes before the other two, so its name goes to the front. It is the
        // one library run that a flag can leave out.
        if (i.mFiled.mCalib)
            expected_entries.insert (expected_entries.begin (), "run_calib_main");
        EXPECT_EQ (project.entries (), expected_entries);
        EXPECT_TRUE (run.logged ({"INFO", "ACT_mCalibMainCalib"}));
        // The ACT_mCalibMainCalib line is logged even with the flag off; the line ending in
        // _mEnable appears only when the calibration run is made.
        EXPECT_EQ (run.logged ({"INFO", "ACT_mCalibMainCalib_mEnable"}), i.mFiled.mCalib);
        std::vector<std::string> expected_names = filed_names (i.mFiled);
        std::sort (expected_names.begin (), expected_names.end ());
        EXPECT_EQ (folder_names (project.project () / "results/calib"), expected_names);
        const std::string manifest = project.read ("caches/upload.part5.json");
        EXPECT_EQ (manifest, manifest_text (filed_entries (i.mFiled)));
        EXPECT_EQ (manifest.size (), i.mManifestSize);
        // Only the last row, with nothing filed, goes on to the check of the arguments.
        if (i.mFiled.mCalib || i.mFiled.mAnalysis || i.mFiled.mShading)
            continue;
        // Without raw names every source is the bare working path.
        const std::string W = project.working_path ();
        // Fields 1 to 4 of a record are the four sources. Reading up to begin () + 5 needs records
        // of at least five fields, which analysis and shading have; a run_calib_main record has
        // four, but that run is off in this row.
        for (const Call& k : project.calls ())
            EXPECT_EQ (std::vector<std::string> (k.begin () + 1, k.begin () + 5), std::vector<std::string> (4, W));
    }
}

TEST (CalibMainRun, NonZeroResultsArePrintedAndTheStepGoesOn) {
    const CalibProject project;
    project.enable ();
    project.library (BIN_DIR, "code=3\n");
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    // Counting to exactly three shows that each library run returned 3 and that a non-zero result
    // did not keep the next one from starting.
    int code_lines = 0;
    for (const LogLine& i : run.mLog)
        code_lines += i == LogLine{"DEBUG", "return value = 3"} ? 1 : 0;
    EXPECT_EQ (code_lines, 3);
    EXPECT_FALSE (run.logged ({"ERROR", "CalibMainProcess error"}));
    EXPECT_TRUE (run.logged ({"INFO", "all done"}));
    EXPECT_EQ (project.read ("caches/upload.part5.json"), manifest_text (filed_entries ({})));
}

// A library that cannot be loaded or linked ends the run before any library
// run; each case needs a process of its own, as a loaded library stays.
TEST (CalibMainRun, MissingLibraryOrEntryEndsTheRunBeforeAnyRun) {
    // The first pass puts no library in place; the second uses one from NO_CALIB_MAIN_DIR, which
    // loads but lacks the entry run_calib_main.
    for (const bool& i : {false, true}) {
        SCOPED_TRACE (i ? "no run_calib_main" : "no library");
        const CalibProject project;
        project.enable ();
        if (i)
            project.library (NO_CALIB_MAIN_DIR);
        const RunResult run = project.run ();
        EXPECT_EQ (run.mExitCode, 1);
        // The two failures are told apart by their message: a library that does not load is named
        // by its full path, a missing entry by its function name.
        EXPECT_TRUE (i ? run.logged ({"ERROR", "function : run_calib_main"})
                       : run.logged ({"ERROR", "loading '" + project.current ().string () + "/libCalib.so' failed"}));
        EXPECT_TRUE (run.logged_prefix ("ERROR", "Error = "));
        EXPECT_FALSE (run.logged_prefix ("DEBUG", "return value = "));
        EXPECT_FALSE (run.logged ({"INFO", "all done"}));
        EXPECT_NE (run.mStderr.find ("dynamic_assert failed : "), std::string::npos);
        EXPECT_TRUE (project.calls ().empty ());
        EXPECT_FALSE (project.exists ("caches/upload.part5.json"));
    }
}

TEST (CalibMainRun, RawNamesThatLeaveTheProjectAreRefused) {
    // Three ways out of the project: straight up, down and then up twice, where raw/.. cancels out
    // and the second .. leaves, and an absolute path.
    for (const std::string& i :
         {std::string ("../outside.dng"), std::string ("raw/../../outside.dng"), std::string ("/etc/passwd")}) {
        SCOPED_TRACE (i);
        const CalibProject project;
        // The bad name sits in the shading sources, which are used last, beside a valid analysis
        // name. That no call at all is recorded shows that the names are checked before the first
        // library run.
        project.enable ("{\"analysis_raw\":{\"src1\":\"raw/a1.dng\"},\"shading_raw\":{\"src3\":\"" + i + "\"}}");
        project.library ();
        const RunResult run = project.run ();
        EXPECT_EQ (run.mExitCode, 1);
        EXPECT_TRUE (run.logged (
            {"ERROR", "refused path : " + i + " in " + project.working_path () + "caches/split_data.json"}));
        EXPECT_FALSE (run.logged ({"INFO", "ACT_mCalibMainCalib"}));
        EXPECT_TRUE (project.calls ().empty ());
    }
}

TEST (CalibMainRun, SecondRunFilesItsOwnResults) {
    const CalibProject project;
    project.enable ();
    project.library ();
    ASSERT_EQ (project.run ().mExitCode, 0);
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    ASSERT_EQ (project.calls ().size (), 6u);
    // Records 0 to 2 belong to the first run and 3 to 5 to the second, which must also end in a
    // bare existing= although results of the first run were there before it.
    for (std::size_t i = 3; i < 6; i++)
        EXPECT_EQ (project.calls ()[i].back (), "existing=");
    for (const std::string& i : filed_names ({})) {
        EXPECT_TRUE (same_inode (project.cache (i), project.filed (i))) << i;
        // The 2 asks for the text of the second run. Together with the inode check it would catch
        // a link that still leads to a result of the first run.
        EXPECT_EQ (read_file (project.filed (i)), result_text (2, i));
    }
}

} // namespace
} // namespace calib_test
