// The step's frame and its failures: a disabled step, a run with nothing to
// stitch, stitch data that is refused, the library's load, entry and create
// failures, and the codes that are only printed.

#include "stereo_rot_run.hpp"

#include <gtest/gtest.h>

namespace stereo_rot_test {
namespace {

const std::string EMPTY_UPLOAD = crlf ({"{", "\t\"upload\":[", "\t]", "}"});

TEST (StereoRotRun, DisabledStepPrintsItsFrameAndTouchesNothing) {
    for (const std::string& i : {std::string ("{}"), std::string ("{\"StereoRotStitchMainProcess\":null}")}) {
        SCOPED_TRACE (i);
        const StitchProject r1x;
        r1x.write ("caches/split_data.json", i);
        const RunResult r2x = r1x.run ();
        EXPECT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
        EXPECT_EQ (r2x.stable_log (), (std::vector<LogLine>{
                                          {"PRINT", ""},
                                          {"INFO", "StereoRotStitchMainProcess:"},
                                          {"INFO", "BUILD-TIME = *"},
                                          {"WARN", "in scan07 (" + r1x.wp () + ")"},
                                          {"WARN", "skip StereoRotStitchMainProcess"},
                                          {"WARN", "total time costs : *"},
                                          {"INFO", "all done"},
                                          {"PRINT", ""},
                                      }));
        EXPECT_EQ (folder_names (r1x.project ()), (std::vector<std::string>{"caches", "console.log"}));
        EXPECT_EQ (folder_names (r1x.project () / "caches"), std::vector<std::string>{"split_data.json"});
        // Not even loaded: a loaded stand-in logs its unload.
        EXPECT_EQ (folder_names (r1x.current ()), std::vector<std::string>{"libStereoRotCam.so"});
    }
}

// Every output there already: the library is not needed (none is in the
// current directory), the filing lists nothing, the stitch tables go and
// the project state is written.
TEST (StereoRotRun, NothingToStitchFilesNothingAndLeavesTheHdrFile) {
    const StitchProject r1x (false);
    r1x.stitch_data ("normal", {{"a", "caches/images/a.jpg"}}, {{"a", "caches/videos/a.mp4", "caches/videos/a.flv"}});
    for (const std::string i : {"caches/images/a.jpg", "caches/videos/a.mp4", "caches/videos/a.flv",
                                "caches/table_Up.bin", "caches/table_Down.bin"})
        r1x.write (i, "there");
    r1x.write ("caches/videos/videos_hdr_param.json", "old");
    r1x.write ("caches/upload.part6.json", "old list");
    const RunResult r2x = r1x.run ();
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
    const std::vector<LogLine> r3x = order_tie (order_tie (r2x.stable_log (), "CON_mStitchData", "CON_mSettingXml"),
                                                "CON_mSetting", "CON_mImageStitchRequiredFile");
    EXPECT_EQ (std::vector<LogLine> (r3x.begin () + 4, r3x.end ()), (std::vector<LogLine>{
                                                                        {"INFO", "ACT_mWorkingPath"},
                                                                        {"INFO", "CON_mStitchDataJson"},
                                                                        {"INFO", "CON_mStitchData"},
                                                                        {"INFO", "CON_mSettingXml"},
                                                                        {"INFO", "CON_mSetting"},
                                                                        {"INFO", "CON_mImageStitchRequiredFile"},
                                                                        {"INFO", "ACT_mImagesJson"},
                                                                        {"INFO", "ACT_mImageStitch"},
                                                                        {"WARN", "already done"},
                                                                        {"INFO", "CON_mVideoStitchRequiredFile"},
                                                                        {"INFO", "ACT_mVideoStitch"},
                                                                        {"WARN", "already done"},
                                                                        {"INFO", "ACT_mVideosHDRParamsJson"},
                                                                        {"WARN", "already done"},
                                                                        {"INFO", "CON_mEnumStitchDataVideo"},
                                                                        {"INFO", "ACT_mResultsVideoFile"},
                                                                        {"INFO", "ACT_mUploadPart6Json"},
                                                                        {"INFO", "ACT_mCleanImage"},
                                                                        {"INFO", "CON_mProject"},
                                                                        {"INFO", "ACT_mProjectJson"},
                                                                        {"WARN", "total time costs : *"},
                                                                        {"INFO", "all done"},
                                                                        {"PRINT", ""},
                                                                    }));
    EXPECT_NE (r1x.read ("caches/images.json").find ("\"inpaint\":false"), std::string::npos);
    EXPECT_EQ (r1x.read ("caches/upload.part6.json"), EMPTY_UPLOAD);
    EXPECT_EQ (r1x.read ("caches/videos/videos_hdr_param.json"), "old");
    EXPECT_FALSE (r1x.exists ("caches/table_Up.bin"));
    EXPECT_FALSE (r1x.exists ("caches/table_Down.bin"));
    EXPECT_FALSE (r1x.exists ("caches/DataConverter.log"));
    EXPECT_TRUE (folder_names (r1x.project () / "results/videos").empty ());
    EXPECT_EQ (r1x.read ("project.json"), project_json ("", "", "0"));
}

TEST (StereoRotRun, StitchDataWithoutMembersWritesEmptyLists) {
    const StitchProject r1x (false);
    r1x.write ("caches/stitch_data.json", "{}");
    const RunResult r2x = r1x.run ();
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
    EXPECT_EQ (r1x.read ("caches/images.json"), crlf ({"{", "\t\"images\":[", "\t]", "}"}));
    EXPECT_EQ (r1x.read ("caches/upload.part6.json"), EMPTY_UPLOAD);
    for (const std::string i : {"caches/images", "caches/videos", "results/videos"})
        EXPECT_TRUE (fs::is_directory (r1x.project () / i)) << i;
}

// The check comes while the records are read: nothing is written and the
// library is not loaded.
TEST (StereoRotRun, ResolutionOtherThanOneToThreeEndsTheRun) {
    for (const auto& [records, read] : std::vector<std::pair<std::string, std::string>>{{"[{\"resolution\":0}]", "0"},
                                                                                        {"[{\"resolution\":4}]", "4"},
                                                                                        {"[{\"dst1\":\"a.jpg\"}]", "0"},
                                                                                        {"[5]", "0"}}) {
        SCOPED_TRACE (records);
        const StitchProject r1x;
        r1x.write ("caches/stitch_data.json", "{\"image_file\":" + records + "}");
        const RunResult r2x = r1x.run ();
        EXPECT_EQ (r2x.mExitCode, 1);
        EXPECT_NE (r2x.mStderr.find ("dynamic_assert failed : false : at "), std::string::npos) << r2x.mStderr;
        // The refusal names the file and the value, right before the check.
        EXPECT_EQ (r2x.last_lines (3),
                   (std::vector<LogLine>{{"INFO", "CON_mStitchData"},
                                         {"PRINT", ""},
                                         {"ERROR", "refused value : resolution = " + read + " in " +
                                                       r1x.working_path () + "caches/stitch_data.json"}}));
        EXPECT_FALSE (r1x.exists ("caches/images.json"));
        EXPECT_FALSE (fs::exists (r1x.current () / "StereoRotCam.calls.log"));
    }
}

// An image to stitch, so that the library is needed.
void one_image_to_stitch (const StitchProject& project) {
    project.stitch_data ("normal", {{"a", "caches/images/a.jpg"}}, {});
    project.picture ("src/a_1_0.png", 8, 4);
}

TEST (StereoRotRun, LibraryMissingFromTheCurrentDirectoryFailsToLoad) {
    const StitchProject r1x (false);
    one_image_to_stitch (r1x);
    // A copy in the project folder is not looked at.
    fs::copy_file (STANDIN, r1x.project () / "libStereoRotCam.so");
    const RunResult r2x = r1x.run ();
    EXPECT_EQ (r2x.mExitCode, 1);
    EXPECT_TRUE (r2x.logged_prefix ("ERROR", "Error = "));
    EXPECT_TRUE (r2x.logged ({"ERROR", "loading '" + r1x.current ().string () + "/libStereoRotCam.so' failed"}));
    EXPECT_FALSE (r2x.logged_prefix ("DEBUG", "return value = "));
    EXPECT_FALSE (r2x.logged ({"INFO", "ACT_mImageStitchHDR_mEnable"}));
    // Written before the library was needed.
    EXPECT_TRUE (r1x.exists ("caches/images.json"));
    EXPECT_FALSE (r1x.exists ("project.json"));
}

TEST (StereoRotRun, LibraryWithoutAnEntryFailsToLink) {
    const StitchProject r1x (false);
    one_image_to_stitch (r1x);
    r1x.copy_to_current (NO_VIDEO_CODE_STANDIN);
    const RunResult r2x = r1x.run ();
    EXPECT_EQ (r2x.mExitCode, 1);
    EXPECT_TRUE (r2x.logged ({"ERROR", "function : TROV_GetVideoStitchCode"}));
    EXPECT_FALSE (r2x.logged ({"INFO", "SUB_mOptFlowStitchHandle"}));
    EXPECT_EQ (r1x.calls (), (std::vector<Call>{{"unload", "0", "0"}}));
}

// Only the pass that needs a stitcher creates it; a null one is never
// destroyed.
TEST (StereoRotRun, NullStitcherEndsTheRunWithoutADestroy) {
    struct Case {
        std::string mControl;
        std::string mCreate;
        std::string mNode;
        std::string mJob;
    };
    for (const Case& i : {Case{"create_image=null", "TROV_CreateOptFlowStitchHandle", "SUB_mOptFlowStitchHandle",
                               "ACT_mImageStitchHDR_mEnable"},
                          Case{"create_video=null", "TROV_CreateVideoStitchHandle", "SUB_mVideoStitchHandle",
                               "ACT_mVideoStitch_mEnable"}}) {
        SCOPED_TRACE (i.mControl);
        const StitchProject r1x;
        r1x.stitch_data ("normal", {{"a", "caches/images/a.jpg"}},
                         {{"a", "caches/videos/a.mp4", "caches/videos/a.flv"}});
        r1x.picture ("src/a_1_0.png", 8, 4);
        // The image is there when only the video stitcher is tried.
        if (i.mCreate == "TROV_CreateVideoStitchHandle")
            r1x.write ("caches/images/a.jpg", "there");
        r1x.control (i.mControl + "\n");
        const RunResult r2x = r1x.run ();
        EXPECT_EQ (r2x.mExitCode, 1);
        EXPECT_NE (r2x.mStderr.find ("dynamic_assert failed : me.mP1 != nullptr : at "), std::string::npos)
            << r2x.mStderr;
        EXPECT_TRUE (r2x.logged ({"INFO", i.mNode}));
        EXPECT_FALSE (r2x.logged ({"INFO", i.mJob}));
        EXPECT_FALSE (r2x.logged ({"INFO", "all done"}));
        EXPECT_EQ (r1x.calls (), (std::vector<Call>{{i.mCreate, "#0", "main"}, {"unload", "0", "0"}}));
    }
}

// Codes and the script's exit code are printed as they come and the run
// goes on.
TEST (StereoRotRun, CodesAndExitCodeArePrintedSignedAndTheRunGoesOn) {
    const StitchProject r1x;
    r1x.stitch_data ("normal", {{"a", "caches/images/a.jpg"}}, {{"a", "caches/videos/a.mp4", "caches/videos/a.flv"}});
    r1x.picture ("src/a_1_0.png", 8, 4);
    r1x.control ("image_code=-7\nvideo_code=-2147483648\n");
    r1x.write ("caches/DataConverter.exit", "3");
    const RunResult r2x = r1x.run ();
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
    std::vector<std::string> r3x;
    for (const std::string& i : lines_at (r2x, "DEBUG")) {
        if (i.rfind ("return value = ", 0) == 0)
            r3x.push_back (i);
    }
    EXPECT_EQ (r3x, (std::vector<std::string>{"return value = -7", "return value = -7", "return value = 3",
                                              "return value = -2147483648"}));
    EXPECT_FALSE (r2x.logged ({"ERROR", "StereoRotStitchMainProcess error"}));
    EXPECT_TRUE (r2x.logged ({"INFO", "all done"}));
}

TEST (StereoRotRun, InvalidProjectJsonEndsTheRunAndStays) {
    const StitchProject r1x (false);
    r1x.write ("caches/stitch_data.json", "{}");
    r1x.write ("project.json", "{\"uuid\":");
    const RunResult r2x = r1x.run ();
    EXPECT_EQ (r2x.mExitCode, 1);
    EXPECT_NE (r2x.mStderr.find ("dynamic_assert failed : "), std::string::npos);
    EXPECT_EQ (r2x.last_lines (3),
               (std::vector<LogLine>{{"INFO", "CON_mProject"},
                                     {"PRINT", ""},
                                     {"ERROR", "not valid JSON : " + r1x.working_path () +
                                                   "project.json : line 1, column 9 : expected a value"}}));
    EXPECT_EQ (r1x.read ("project.json"), "{\"uuid\":");
    EXPECT_TRUE (r1x.exists ("caches/upload.part6.json"));
}

} // namespace
} // namespace stereo_rot_test
