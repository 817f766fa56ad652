// The reconstruction step end to end: the enable decision, the library call
// with its arguments and captured output, the "already done" short cut, and
// the failures of the call and of the loader.

#include "volmo_run.hpp"

#include <gtest/gtest.h>

namespace volmo_test {
namespace {

// Three inputs leave the step off: no member of its name, a null member, and a run type in
// "Common" without the member. A volmo_type alone therefore enables nothing, and a step that is
// off is no failure: the exit code stays 0.
TEST (VOLMOMainRun, DisabledStepPrintsOnlyItsFrame) {
    for (const std::string& i : {std::string ("{}"), std::string ("{\"VOLMOMainProcess\":null}"),
                                 std::string ("{\"Common\":{\"volmo_type\":\"full\"}}")}) {
        SCOPED_TRACE (i);
        const ProjectFolder project;
        project.write ("caches/split_data.json", i);
        const RunResult run = run_step (project.project ());
        EXPECT_EQ (run.mExitCode, 0) << run.mStderr;
        // The compare is exact, entry by entry; "*" stands where the build time and the measured
        // time differ from run to run.
        const std::vector<LogLine> expected = {
            {"PRINT", ""},
            {"INFO", "VOLMOMainProcess:"},
            {"INFO", "BUILD-TIME = *"},
            {"WARN", "in scan07 (" + project.working_path () + ")"},
            {"WARN", "skip VOLMOMainProcess"},
            {"WARN", "total time costs : *"},
            {"INFO", "all done"},
            {"PRINT", ""},
        };
        EXPECT_EQ (run.stable_log (), expected);
        // Eight entries in the log and eight lines on standard output: text that went to the
        // output past the log would raise this count while the compare above still held.
        EXPECT_EQ (split_lines (run.mStdout, "\n").size (), 8u) << run.mStdout;
        // No folder made, no library loaded.
        EXPECT_EQ (folder_names (project.project ()), (std::vector<std::string>{"caches", "console.log"}));
        EXPECT_EQ (folder_names (project.project () / "caches"), std::vector<std::string>{"split_data.json"});
    }
}

TEST (VOLMOMainRun, LibraryRunsAndItsResultsAreFiled) {
    const ProjectFolder project;
    // A run type beyond ASCII reaches the library unchanged (UTF-8 locale
    // or none).
    project.enable ("vollst\xC3\xA4ndig");
    // Leftovers of an earlier run. Both must be gone after a run that calls the library, while the
    // run that finds vision.json keeps them.
    project.write ("caches/floorplan.json", "old");
    project.write ("caches/mesh.json", "old");
    const RunResult run = run_step (project.project ());
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    // Without a trailing "/". The step's own log line shows the folder with one, the library is
    // handed it without, so the expected texts below differ by that character.
    const std::string folder = project.project ().string ();
    // The order is part of the check: cleaning comes before the library call, the library's own
    // lines stand between two empty PRINT entries, and its return value is logged before the first
    // result is filed.
    const std::vector<LogLine> expected = {
        {"PRINT", ""},
        {"INFO", "VOLMOMainProcess:"},
        {"INFO", "BUILD-TIME = *"},
        {"WARN", "in scan07 (" + folder + "/)"},
        {"INFO", "ACT_mWorkingPath"},
        {"INFO", "CON_mHasVisionJson"},
        {"INFO", "ACT_mVOLMOMain"},
        {"INFO", "ACT_mVOLMOMain_mClean"},
        {"INFO", "CON_mVOLMOType"},
        {"INFO", "CON_mVOLMOHandle"},
        {"INFO", "ACT_mVOLMOMain_mEnable"},
        {"PRINT", ""},
        {"PRINT", "volmo: run type vollst\xC3\xA4ndig"},
        {"PRINT", "volmo: working folder " + folder},
        {"PRINT", "volmo: reconstruction done"},
        {"PRINT", ""},
        {"DEBUG", "return value = 0"},
        {"INFO", "CON_mEnumUpdownFile"},
        {"INFO", "ACT_mResultsUpdownDire"},
        {"INFO", "ACT_mUploadPart3Json"},
        {"INFO", "CON_mEnumSFMARFile"},
        {"INFO", "ACT_mResultsSFMARDire"},
        {"INFO", "ACT_mUploadPart9Json"},
        {"INFO", "CON_mSettingXml"},
        {"INFO", "CON_mProject"},
        {"INFO", "CON_mSetting"},
        {"INFO", "ACT_mProjectJson"},
        {"WARN", "total time costs : *"},
        {"INFO", "all done"},
        {"PRINT", ""},
    };
    // The inner call handles the run type and handle pair, the outer one the project and setting
    // pair. All the other entries are compared in the place where they were logged.
    EXPECT_EQ (
        order_tie (order_tie (run.stable_log (), "CON_mVOLMOType", "CON_mVOLMOHandle"), "CON_mProject", "CON_mSetting"),
        expected);
    // printf is not captured: it reaches descriptor 1 only.
    EXPECT_NE (run.mStdout.find ("volmo: printf goes past the capture\n"), std::string::npos);
    EXPECT_FALSE (run.logged_prefix ("PRINT", "volmo: printf"));
    // Count 3: empty text, run type, folder without its trailing "/".
    EXPECT_EQ (project.read ("caches/volmo_args.txt"), "3\n\nvollst\xC3\xA4ndig\n" + folder + "\n");
    // The step leaves a folder "floorplan" where only the file "floorplan.json" stood before; the
    // run that is already done makes no such folder.
    EXPECT_TRUE (fs::is_directory (project.project () / "caches/floorplan"));
    EXPECT_FALSE (project.exists ("caches/floorplan.json"));
    EXPECT_FALSE (project.exists ("caches/mesh.json"));
    // The whole content of the folder is compared, so a temporary name left behind by the filing
    // would fail here as well as a missing result.
    EXPECT_EQ (folder_names (project.project () / "results/updown"),
               (std::vector<std::string>{"top_view.jpg", "top_view.json"}));
    EXPECT_EQ (folder_names (project.project () / "results/ar"),
               (std::vector<std::string>{"ar_anchor.json", "ar_map.bin"}));
    // One inode under both names means that a result is filed as a hard link to the file in
    // "caches", not as a copy.
    for (const std::string& i :
         std::vector<std::string>{"updown/top_view.jpg", "updown/top_view.json", "ar/ar_map.bin", "ar/ar_anchor.json"})
        EXPECT_TRUE (same_inode (project.project () / "caches" / i, project.project () / "results" / i)) << i;
    EXPECT_TRUE (project.exists ("project.json"));
}

// The file vision.json alone decides that the library's part is done. Its content here is an empty
// object, and filing goes on from the upload lists already in "caches".
TEST (VOLMOMainRun, VisionJsonSkipsTheLibraryButFilesTheResults) {
    const ProjectFolder project;
    project.enable ("full");
    project.write ("caches/vision.json", "{}");
    project.write ("caches/floorplan.json", "kept");
    project.write ("caches/mesh.json", "kept");
    // Names in the list are relative to "caches" and keep their subfolder: "updown/a.jpg" is read
    // from caches/updown and filed as results/updown/a.jpg. No upload.part9.json is written here,
    // and the run must still end with 0.
    project.write ("caches/upload.part3.json", "{\"upload\":[{\"file\":\"updown/a.jpg\"}]}");
    project.write ("caches/updown/a.jpg", "a");
    // No library in the current directory: loading it would fail.
    const RunResult run = run_step (project.project (), project.root ());
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    // Entries 0 to 3 are the opening frame (empty line, step name, build time, folder), so the
    // slice holds entries 4 to 8. "already done" must be followed directly by the filing, with no
    // cleaning, run type or handle in between.
    const std::vector<LogLine> early_lines (run.mLog.begin () + 4, run.mLog.begin () + 9);
    EXPECT_EQ (early_lines, (std::vector<LogLine>{{"INFO", "ACT_mWorkingPath"},
                                                  {"INFO", "CON_mHasVisionJson"},
                                                  {"INFO", "ACT_mVOLMOMain"},
                                                  {"WARN", "already done"},
                                                  {"INFO", "CON_mEnumUpdownFile"}}));
    EXPECT_FALSE (run.logged ({"INFO", "CON_mVOLMOHandle"}));
    EXPECT_FALSE (project.exists ("caches/floorplan"));
    EXPECT_EQ (project.read ("caches/vision.json"), "{}");
    EXPECT_EQ (project.read ("caches/floorplan.json"), "kept");
    EXPECT_EQ (project.read ("caches/mesh.json"), "kept");
    EXPECT_TRUE (same_inode (project.project () / "caches/updown/a.jpg", project.project () / "results/updown/a.jpg"));
}

// The test writes no vision.json itself: what the first run leaves behind must be enough for the
// second to skip the library.
TEST (VOLMOMainRun, SecondRunIsAlreadyDone) {
    const ProjectFolder project;
    project.enable ("full");
    ASSERT_EQ (run_step (project.project ()).mExitCode, 0);
    // This file is the trace of a library call. With the first run's copy removed, its absence
    // after the second run shows that the library was not called again.
    fs::remove (project.project () / "caches/volmo_args.txt");
    const RunResult run = run_step (project.project ());
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    EXPECT_TRUE (run.logged ({"WARN", "already done"}));
    EXPECT_FALSE (project.exists ("caches/volmo_args.txt"));
    // The second filing replaces every link with a fresh one.
    EXPECT_TRUE (
        same_inode (project.project () / "caches/ar/ar_map.bin", project.project () / "results/ar/ar_map.bin"));
}

// The run type "fail" makes the library return 3. Any result other than 0 must stop the step
// before it files results or touches project.json.
TEST (VOLMOMainRun, NonZeroLibraryResultEndsTheRun) {
    const ProjectFolder project;
    project.enable ("fail");
    // Known content from before the run, so that a rewrite by the failed run would show.
    project.write ("project.json", "{\"uuid\":\"u\"}");
    const RunResult run = run_step (project.project ());
    EXPECT_EQ (run.mExitCode, 1);
    EXPECT_NE (run.mStderr.find ("dynamic_assert failed : mMainReturnValue == 0 : at "), std::string::npos)
        << run.mStderr;
    ASSERT_FALSE (run.mLog.empty ());
    // The return value is the last entry: neither the total time nor "all done" may follow a
    // failed call.
    EXPECT_EQ (run.mLog.back (), (LogLine{"DEBUG", "return value = 3"}));
    EXPECT_TRUE (run.logged ({"PRINT", "volmo: failing as asked"}));
    EXPECT_FALSE (run.logged ({"ERROR", "VOLMOMainProcess error"}));
    EXPECT_EQ (project.read ("project.json"), "{\"uuid\":\"u\"}");
    EXPECT_TRUE (folder_names (project.project () / "results/updown").empty ());
}

// Every split data without a text "volmo_type" of one character or more in
// the "Common" beside the step's member, "Common" itself missing or no
// object among them: refused naming the file and the member, before the
// library is loaded, and so never called.
TEST (VOLMOMainRun, RunTypeThatIsNoTextIsRefusedNamingFileAndMember) {
    // Each text holds the step's member as an object, so the step is enabled and gets as far as
    // the run type; without it the run would be skipped with exit code 0. The last text has a
    // usable run type, but inside the step's member, where it does not count.
    for (const std::string& split_data : {
             std::string ("{\"VOLMOMainProcess\":{}}"),
             std::string ("{\"VOLMOMainProcess\":{},\"Common\":{}}"),
             std::string ("{\"VOLMOMainProcess\":{},\"Common\":0.5}"),
             std::string ("{\"VOLMOMainProcess\":{},\"Common\":\"\"}"),
             std::string ("{\"VOLMOMainProcess\":{},\"Common\":[]}"),
             std::string ("{\"VOLMOMainProcess\":{},\"Common\":{\"volmo_type\":null}}"),
             std::string ("{\"VOLMOMainProcess\":{},\"Common\":{\"volmo_type\":{\"a\":\"full\"}}}"),
             std::string ("{\"VOLMOMainProcess\":{},\"Common\":{\"volmo_type\":[]}}"),
             std::string ("{\"VOLMOMainProcess\":{},\"Common\":{\"volmo_type\":\"\"}}"),
             std::string ("{\"VOLMOMainProcess\":{\"Common\":{\"volmo_type\":\"full\"}}}"),
         }) {
        SCOPED_TRACE (split_data);
        const ProjectFolder project;
        project.write ("caches/split_data.json", split_data);
        const RunResult run = run_step (project.project ());
        EXPECT_EQ (run.mExitCode, 1);
        // A search from the end limited to position 0 matches only at the very start, so nothing
        // may stand on the standard error before this failure.
        EXPECT_EQ (run.mStderr.rfind ("dynamic_assert failed : volmo_type_given : at ", 0), 0u) << run.mStderr;
        // Guards the step back of three entries from the end in the next check.
        ASSERT_GE (run.mLog.size (), 3u);
        EXPECT_EQ (std::vector<LogLine> (run.mLog.end () - 3, run.mLog.end ()),
                   (std::vector<LogLine>{{"INFO", "CON_mVOLMOType"},
                                         {"PRINT", ""},
                                         {"ERROR", "refused value : Common.volmo_type in " + project.working_path () +
                                                       "caches/split_data.json : must be a text that is not empty"}}));
        // The handle's entry is missing because the run type is checked first; a refused run type
        // never gets as far as loading.
        EXPECT_FALSE (run.logged ({"INFO", "CON_mVOLMOHandle"}));
        EXPECT_FALSE (run.logged ({"ERROR", "VOLMOMainProcess error"}));
        EXPECT_FALSE (project.exists ("caches/volmo_args.txt"));
    }
}

// The library comes from the current directory only: a copy in the project
// folder is not used.
TEST (VOLMOMainRun, MissingLibraryFailsToLoad) {
    const ProjectFolder project;
    project.enable ("full");
    // The copy is a complete library, so a run that looked in the project folder would succeed and
    // fail this test.
    fs::copy_file (BIN_DIR / "libopenMVG_volmo.so", project.project () / "libopenMVG_volmo.so");
    const RunResult run = run_step (project.project (), project.root ());
    EXPECT_EQ (run.mExitCode, 1);
    EXPECT_TRUE (run.logged_prefix ("ERROR", "Error = "));
    // The error names the full path in the current directory, which shows where the step looked.
    EXPECT_TRUE (run.logged ({"ERROR", "loading '" + project.root ().string () + "/libopenMVG_volmo.so' failed"}));
    ASSERT_FALSE (run.mLog.empty ());
    EXPECT_EQ (run.mLog.back ().mLevel, "ERROR");
    EXPECT_FALSE (run.logged ({"INFO", "ACT_mVOLMOMain_mEnable"}));
    EXPECT_FALSE (run.logged ({"ERROR", "VOLMOMainProcess error"}));
    // Without a library there is no call, and so no return value to log.
    EXPECT_FALSE (run.logged_prefix ("DEBUG", "return value = "));
    EXPECT_NE (run.mStderr.find ("dynamic_assert failed : "), std::string::npos);
}

// Here loading succeeds and the lookup of run_volmo_main fails, so the log names the function
// instead of the library's path.
TEST (VOLMOMainRun, LibraryWithoutEntryPointFailsToLink) {
    const ProjectFolder project;
    project.enable ("full");
    const RunResult run = run_step (project.project (), NO_ENTRY_DIR);
    EXPECT_EQ (run.mExitCode, 1);
    EXPECT_TRUE (run.logged ({"ERROR", "function : run_volmo_main"}));
    EXPECT_TRUE (run.logged_prefix ("ERROR", "Error = "));
    // The entry that comes right before the library's output is missing, so the run ended at the
    // lookup and not in the call.
    EXPECT_FALSE (run.logged ({"INFO", "ACT_mVOLMOMain_mEnable"}));
    EXPECT_FALSE (run.logged ({"ERROR", "VOLMOMainProcess error"}));
    EXPECT_FALSE (project.exists ("caches/volmo_args.txt"));
}

} // namespace
} // namespace volmo_test
