// The reconstruction step end to end: the enable decision, the library call
// with its arguments and captured output, the "already done" short cut, and
// the failures of the call and of the loader.

#include "volmo_run.hpp"

#include <gtest/gtest.h>

namespace volmo_test {
namespace {

TEST (VOLMOMainRun, DisabledStepPrintsOnlyItsFrame) {
    for (const std::string& i : {std::string ("{}"), std::string ("{\"VOLMOMainProcess\":null}"),
                                 std::string ("{\"Common\":{\"volmo_type\":\"full\"}}")}) {
        SCOPED_TRACE (i);
        const ProjectFolder r1x;
        r1x.write ("caches/split_data.json", i);
        const RunResult r2x = run_step (r1x.project ());
        EXPECT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
        const std::vector<LogLine> r3x = {
            {"PRINT", ""},
            {"INFO", "VOLMOMainProcess:"},
            {"INFO", "BUILD-TIME = *"},
            {"WARN", "in scan07 (" + r1x.working_path () + ")"},
            {"WARN", "skip VOLMOMainProcess"},
            {"WARN", "total time costs : *"},
            {"INFO", "all done"},
            {"PRINT", ""},
        };
        EXPECT_EQ (r2x.stable_log (), r3x);
        EXPECT_EQ (split_lines (r2x.mStdout, "\n").size (), 8u) << r2x.mStdout;
        // No folder made, no library loaded.
        EXPECT_EQ (folder_names (r1x.project ()), (std::vector<std::string>{"caches", "console.log"}));
        EXPECT_EQ (folder_names (r1x.project () / "caches"), std::vector<std::string>{"split_data.json"});
    }
}

TEST (VOLMOMainRun, LibraryRunsAndItsResultsAreFiled) {
    const ProjectFolder r1x;
    // A run type beyond ASCII reaches the library unchanged (UTF-8 locale
    // or none).
    r1x.enable ("vollst\xC3\xA4ndig");
    r1x.write ("caches/floorplan.json", "old");
    r1x.write ("caches/mesh.json", "old");
    const RunResult r2x = run_step (r1x.project ());
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
    const std::string r3x = r1x.project ().string ();
    const std::vector<LogLine> r4x = {
        {"PRINT", ""},
        {"INFO", "VOLMOMainProcess:"},
        {"INFO", "BUILD-TIME = *"},
        {"WARN", "in scan07 (" + r3x + "/)"},
        {"INFO", "ACT_mWorkingPath"},
        {"INFO", "CON_mHasVisionJson"},
        {"INFO", "ACT_mVOLMOMain"},
        {"INFO", "ACT_mVOLMOMain_mClean"},
        {"INFO", "CON_mVOLMOType"},
        {"INFO", "CON_mVOLMOHandle"},
        {"INFO", "ACT_mVOLMOMain_mEnable"},
        {"PRINT", ""},
        {"PRINT", "volmo: run type vollst\xC3\xA4ndig"},
        {"PRINT", "volmo: working folder " + r3x},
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
    EXPECT_EQ (
        order_tie (order_tie (r2x.stable_log (), "CON_mVOLMOType", "CON_mVOLMOHandle"), "CON_mProject", "CON_mSetting"),
        r4x);
    // printf is not captured: it reaches descriptor 1 only.
    EXPECT_NE (r2x.mStdout.find ("volmo: printf goes past the capture\n"), std::string::npos);
    EXPECT_FALSE (r2x.logged_prefix ("PRINT", "volmo: printf"));
    // Count 3: empty text, run type, folder without its trailing "/".
    EXPECT_EQ (r1x.read ("caches/volmo_args.txt"), "3\n\nvollst\xC3\xA4ndig\n" + r3x + "\n");
    EXPECT_TRUE (fs::is_directory (r1x.project () / "caches/floorplan"));
    EXPECT_FALSE (r1x.exists ("caches/floorplan.json"));
    EXPECT_FALSE (r1x.exists ("caches/mesh.json"));
    EXPECT_EQ (folder_names (r1x.project () / "results/updown"),
               (std::vector<std::string>{"top_view.jpg", "top_view.json"}));
    EXPECT_EQ (folder_names (r1x.project () / "results/ar"),
               (std::vector<std::string>{"ar_anchor.json", "ar_map.bin"}));
    for (const std::string& i :
         std::vector<std::string>{"updown/top_view.jpg", "updown/top_view.json", "ar/ar_map.bin", "ar/ar_anchor.json"})
        EXPECT_TRUE (same_inode (r1x.project () / "caches" / i, r1x.project () / "results" / i)) << i;
    EXPECT_TRUE (r1x.exists ("project.json"));
}

TEST (VOLMOMainRun, VisionJsonSkipsTheLibraryButFilesTheResults) {
    const ProjectFolder r1x;
    r1x.enable ("full");
    r1x.write ("caches/vision.json", "{}");
    r1x.write ("caches/floorplan.json", "kept");
    r1x.write ("caches/mesh.json", "kept");
    r1x.write ("caches/upload.part3.json", "{\"upload\":[{\"file\":\"updown/a.jpg\"}]}");
    r1x.write ("caches/updown/a.jpg", "a");
    // No library in the current directory: loading it would fail.
    const RunResult r2x = run_step (r1x.project (), r1x.root ());
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
    const std::vector<LogLine> r3x (r2x.mLog.begin () + 4, r2x.mLog.begin () + 9);
    EXPECT_EQ (r3x, (std::vector<LogLine>{{"INFO", "ACT_mWorkingPath"},
                                          {"INFO", "CON_mHasVisionJson"},
                                          {"INFO", "ACT_mVOLMOMain"},
                                          {"WARN", "already done"},
                                          {"INFO", "CON_mEnumUpdownFile"}}));
    EXPECT_FALSE (r2x.logged ({"INFO", "CON_mVOLMOHandle"}));
    EXPECT_FALSE (r1x.exists ("caches/floorplan"));
    EXPECT_EQ (r1x.read ("caches/vision.json"), "{}");
    EXPECT_EQ (r1x.read ("caches/floorplan.json"), "kept");
    EXPECT_EQ (r1x.read ("caches/mesh.json"), "kept");
    EXPECT_TRUE (same_inode (r1x.project () / "caches/updown/a.jpg", r1x.project () / "results/updown/a.jpg"));
}

TEST (VOLMOMainRun, SecondRunIsAlreadyDone) {
    const ProjectFolder r1x;
    r1x.enable ("full");
    ASSERT_EQ (run_step (r1x.project ()).mExitCode, 0);
    fs::remove (r1x.project () / "caches/volmo_args.txt");
    const RunResult r2x = run_step (r1x.project ());
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
    EXPECT_TRUE (r2x.logged ({"WARN", "already done"}));
    EXPECT_FALSE (r1x.exists ("caches/volmo_args.txt"));
    // The second filing replaces every link with a fresh one.
    EXPECT_TRUE (same_inode (r1x.project () / "caches/ar/ar_map.bin", r1x.project () / "results/ar/ar_map.bin"));
}

TEST (VOLMOMainRun, NonZeroLibraryResultEndsTheRun) {
    const ProjectFolder r1x;
    r1x.enable ("fail");
    r1x.write ("project.json", "{\"uuid\":\"u\"}");
    const RunResult r2x = run_step (r1x.project ());
    EXPECT_EQ (r2x.mExitCode, 1);
    EXPECT_NE (r2x.mStderr.find ("dynamic_assert failed : mMainReturnValue == 0 : at "), std::string::npos)
        << r2x.mStderr;
    ASSERT_FALSE (r2x.mLog.empty ());
    EXPECT_EQ (r2x.mLog.back (), (LogLine{"DEBUG", "return value = 3"}));
    EXPECT_TRUE (r2x.logged ({"PRINT", "volmo: failing as asked"}));
    EXPECT_FALSE (r2x.logged ({"ERROR", "VOLMOMainProcess error"}));
    EXPECT_EQ (r1x.read ("project.json"), "{\"uuid\":\"u\"}");
    EXPECT_TRUE (folder_names (r1x.project () / "results/updown").empty ());
}

// Every split data without a text "volmo_type" of one character or more in
// the "Common" beside the step's member, "Common" itself missing or no
// object among them: refused naming the file and the member, before the
// library is loaded, and so never called.
TEST (VOLMOMainRun, RunTypeThatIsNoTextIsRefusedNamingFileAndMember) {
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
        EXPECT_EQ (run.mStderr.rfind ("dynamic_assert failed : volmo_type_given : at ", 0), 0u) << run.mStderr;
        ASSERT_GE (run.mLog.size (), 3u);
        EXPECT_EQ (std::vector<LogLine> (run.mLog.end () - 3, run.mLog.end ()),
                   (std::vector<LogLine>{{"INFO", "CON_mVOLMOType"},
                                         {"PRINT", ""},
                                         {"ERROR", "refused value : Common.volmo_type in " + project.working_path () +
                                                       "caches/split_data.json : must be a text that is not empty"}}));
        EXPECT_FALSE (run.logged ({"INFO", "CON_mVOLMOHandle"}));
        EXPECT_FALSE (run.logged ({"ERROR", "VOLMOMainProcess error"}));
        EXPECT_FALSE (project.exists ("caches/volmo_args.txt"));
    }
}

// The library comes from the current directory only: a copy in the project
// folder is not used.
TEST (VOLMOMainRun, MissingLibraryFailsToLoad) {
    const ProjectFolder r1x;
    r1x.enable ("full");
    fs::copy_file (BIN_DIR / "libopenMVG_volmo.so", r1x.project () / "libopenMVG_volmo.so");
    const RunResult r2x = run_step (r1x.project (), r1x.root ());
    EXPECT_EQ (r2x.mExitCode, 1);
    EXPECT_TRUE (r2x.logged_prefix ("ERROR", "Error = "));
    EXPECT_TRUE (r2x.logged ({"ERROR", "loading '" + r1x.root ().string () + "/libopenMVG_volmo.so' failed"}));
    ASSERT_FALSE (r2x.mLog.empty ());
    EXPECT_EQ (r2x.mLog.back ().mLevel, "ERROR");
    EXPECT_FALSE (r2x.logged ({"INFO", "ACT_mVOLMOMain_mEnable"}));
    EXPECT_FALSE (r2x.logged ({"ERROR", "VOLMOMainProcess error"}));
    EXPECT_FALSE (r2x.logged_prefix ("DEBUG", "return value = "));
    EXPECT_NE (r2x.mStderr.find ("dynamic_assert failed : "), std::string::npos);
}

TEST (VOLMOMainRun, LibraryWithoutEntryPointFailsToLink) {
    const ProjectFolder r1x;
    r1x.enable ("full");
    const RunResult r2x = run_step (r1x.project (), NO_ENTRY_DIR);
    EXPECT_EQ (r2x.mExitCode, 1);
    EXPECT_TRUE (r2x.logged ({"ERROR", "function : run_volmo_main"}));
    EXPECT_TRUE (r2x.logged_prefix ("ERROR", "Error = "));
    EXPECT_FALSE (r2x.logged ({"INFO", "ACT_mVOLMOMain_mEnable"}));
    EXPECT_FALSE (r2x.logged ({"ERROR", "VOLMOMainProcess error"}));
    EXPECT_FALSE (r1x.exists ("caches/volmo_args.txt"));
}

} // namespace
} // namespace volmo_test
