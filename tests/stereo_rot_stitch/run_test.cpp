// The step's frame and its failures: a disabled step, a run with nothing to
// stitch, stitch data that is refused, the library's load, entry and create
// failures, and the codes that are only printed.

#include "stereo_rot_run.hpp"

#include <gtest/gtest.h>

namespace stereo_rot_test {
namespace {

// An upload list with no entries. crlf joins the lines with CR LF and puts none after the last, so
// the exact comparisons below would fail on a trailing line break.
const std::string EMPTY_UPLOAD = crlf ({"{", "\t\"upload\":[", "\t]", "}"});

// The StitchProject constructor enables the step by giving it an empty object in the split data.
// This test writes that file again before the run, so the library is present but the step is off.
TEST (StereoRotRun, DisabledStepPrintsItsFrameAndTouchesNothing) {
    // A missing member and a null one both count as disabled. The empty object the constructor
    // writes counts as enabled.
    for (const std::string& i : {std::string ("{}"), std::string ("{\"StereoRotStitchMainProcess\":null}")}) {
        SCOPED_TRACE (i);
        const StitchProject project;
        project.write ("caches/split_data.json", i);
        const RunResult run = project.run ();
        EXPECT_EQ (run.mExitCode, 0) << run.mStderr;
        // The whole log is compared, so one extra line fails the test. A * takes the place of the
        // build time and the duration, which differ from run to run.
        EXPECT_EQ (run.stable_log (), (std::vector<LogLine>{
                                          {"PRINT", ""},
                                          {"INFO", "StereoRotStitchMainProcess:"},
                                          {"INFO", "BUILD-TIME = *"},
                                          {"WARN", "in scan07 (" + project.wp () + ")"},
                                          {"WARN", "skip StereoRotStitchMainProcess"},
                                          {"WARN", "total time costs : *"},
                                          {"INFO", "all done"},
                                          {"PRINT", ""},
                                      }));
        // Even a skipped run leaves its console.log, but it creates no results folder and no
        // project.json.
        EXPECT_EQ (folder_names (project.project ()), (std::vector<std::string>{"caches", "console.log"}));
        EXPECT_EQ (folder_names (project.project () / "caches"), std::vector<std::string>{"split_data.json"});
        // Not even loaded: a loaded stand-in logs its unload.
        EXPECT_EQ (folder_names (project.current ()), std::vector<std::string>{"libStereoRotCam.so"});
    }
}

// Every output there already: the library is not needed (none is in the
// current directory), the filing lists nothing, the stitch tables go and
// the project state is written.
TEST (StereoRotRun, NothingToStitchFilesNothingAndLeavesTheHdrFile) {
    // With no library to find, an attempt to load it would end the run with exit code 1, as
    // LibraryMissingFromTheCurrentDirectoryFailsToLoad shows. The exit code 0 asserted below
    // therefore also proves that no load was tried.
    const StitchProject project (false);
    project.stitch_data ("normal", {{"a", "caches/images/a.jpg"}},
                         {{"a", "caches/videos/a.mp4", "caches/videos/a.flv"}});
    // These are the image's dst1 and the video's dst1 and dst4, followed by the two tables. The
    // outputs hold plain text instead of real media, so being there is enough for the step to
    // count them as done.
    for (const std::string i : {"caches/images/a.jpg", "caches/videos/a.mp4", "caches/videos/a.flv",
                                "caches/table_Up.bin", "caches/table_Down.bin"})
        project.write (i, "there");
    project.write ("caches/videos/videos_hdr_param.json", "old");
    // Both older files start with marked contents so that the checks can tell them apart: this
    // list must be replaced, while the HDR file above must keep its text.
    project.write ("caches/upload.part6.json", "old list");
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    // The comparison below goes line by line, so the two pairs named here are settled first. Each
    // pair is given in the order in which the expected list holds it.
    const std::vector<LogLine> log = order_tie (order_tie (run.stable_log (), "CON_mStitchData", "CON_mSettingXml"),
                                                "CON_mSetting", "CON_mImageStitchRequiredFile");
    // The four lines skipped are the opening of the frame: the empty PRINT, the step's name, the
    // build time and the working path. The test of the disabled step checks them.
    EXPECT_EQ (std::vector<LogLine> (log.begin () + 4, log.end ()), (std::vector<LogLine>{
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
    // images.json is written even when no image has to be stitched.
    EXPECT_NE (project.read ("caches/images.json").find ("\"inpaint\":false"), std::string::npos);
    EXPECT_EQ (project.read ("caches/upload.part6.json"), EMPTY_UPLOAD);
    EXPECT_EQ (project.read ("caches/videos/videos_hdr_param.json"), "old");
    EXPECT_FALSE (project.exists ("caches/table_Up.bin"));
    EXPECT_FALSE (project.exists ("caches/table_Down.bin"));
    EXPECT_FALSE (project.exists ("caches/DataConverter.log"));
    EXPECT_TRUE (folder_names (project.project () / "results/videos").empty ());
    // No project.json existed before the run, so the uuid and the scene number come out empty.
    // With nothing stitched, the expected time is 0.
    EXPECT_EQ (project.read ("project.json"), project_json ("", "", "0"));
}

// Missing image and video lists are read as empty ones and are no error. The run succeeds without
// the library, still writes both list files and creates the output folders.
TEST (StereoRotRun, StitchDataWithoutMembersWritesEmptyLists) {
    const StitchProject project (false);
    project.write ("caches/stitch_data.json", "{}");
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    EXPECT_EQ (project.read ("caches/images.json"), crlf ({"{", "\t\"images\":[", "\t]", "}"}));
    EXPECT_EQ (project.read ("caches/upload.part6.json"), EMPTY_UPLOAD);
    for (const std::string i : {"caches/images", "caches/videos", "results/videos"})
        EXPECT_TRUE (fs::is_directory (project.project () / i)) << i;
}

// The check comes while the records are read: nothing is written and the
// library is not loaded.
TEST (StereoRotRun, ResolutionOtherThanOneToThreeEndsTheRun) {
    // Each pair holds the records and the resolution the step reads from them. 0 and 4 lie just
    // outside the range of 1 to 3. A record without the member, and one that is a number instead
    // of an object, both read as 0 and are refused in the same way.
    for (const auto& [records, read] : std::vector<std::pair<std::string, std::string>>{{"[{\"resolution\":0}]", "0"},
                                                                                        {"[{\"resolution\":4}]", "4"},
                                                                                        {"[{\"dst1\":\"a.jpg\"}]", "0"},
                                                                                        {"[5]", "0"}}) {
        SCOPED_TRACE (records);
        const StitchProject project;
        // The JSON is spelled out because Image::json always writes an object with a resolution,
        // so stitch_data could not produce the last two cases.
        project.write ("caches/stitch_data.json", "{\"image_file\":" + records + "}");
        const RunResult run = project.run ();
        EXPECT_EQ (run.mExitCode, 1);
        EXPECT_NE (run.mStderr.find ("dynamic_assert failed : false : at "), std::string::npos) << run.mStderr;
        // The refusal names the file and the value, right before the check.
        EXPECT_EQ (run.last_lines (3),
                   (std::vector<LogLine>{{"INFO", "CON_mStitchData"},
                                         {"PRINT", ""},
                                         {"ERROR", "refused value : resolution = " + read + " in " +
                                                       project.working_path () + "caches/stitch_data.json"}}));
        EXPECT_FALSE (project.exists ("caches/images.json"));
        // The library is in the current directory here, and loading it would leave at least an
        // unload line in this log. A missing log therefore means that it was never opened.
        EXPECT_FALSE (fs::exists (project.current () / "StereoRotCam.calls.log"));
    }
}

// An image to stitch, so that the library is needed.
void one_image_to_stitch (const StitchProject& project) {
    // The output a.jpg is named but never created, which is what makes the step stitch.
    project.stitch_data ("normal", {{"a", "caches/images/a.jpg"}}, {});
    // The path must match Image::source for group 1, index 0. It is the only one of the record's
    // 18 sources that exists.
    project.picture ("src/a_1_0.png", 8, 4);
}

TEST (StereoRotRun, LibraryMissingFromTheCurrentDirectoryFailsToLoad) {
    const StitchProject project (false);
    one_image_to_stitch (project);
    // A copy in the project folder is not looked at.
    fs::copy_file (STANDIN, project.project () / "libStereoRotCam.so");
    const RunResult run = project.run ();
    EXPECT_EQ (run.mExitCode, 1);
    // Only the prefix is checked, because the text after it is not fixed by this test.
    EXPECT_TRUE (run.logged_prefix ("ERROR", "Error = "));
    EXPECT_TRUE (run.logged ({"ERROR", "loading '" + project.current ().string () + "/libStereoRotCam.so' failed"}));
    EXPECT_FALSE (run.logged_prefix ("DEBUG", "return value = "));
    EXPECT_FALSE (run.logged ({"INFO", "ACT_mImageStitchHDR_mEnable"}));
    // Written before the library was needed.
    EXPECT_TRUE (project.exists ("caches/images.json"));
    // The project state is written at the end of a run, so a run that fails earlier leaves none
    // behind.
    EXPECT_FALSE (project.exists ("project.json"));
}

// Only an image needs stitching, yet a missing video entry still ends the run. The entries are
// looked up before any stitcher is created, so the call log holds nothing but the unload.
TEST (StereoRotRun, LibraryWithoutAnEntryFailsToLink) {
    const StitchProject project (false);
    one_image_to_stitch (project);
    project.copy_to_current (NO_VIDEO_CODE_STANDIN);
    const RunResult run = project.run ();
    EXPECT_EQ (run.mExitCode, 1);
    EXPECT_TRUE (run.logged ({"ERROR", "function : TROV_GetVideoStitchCode"}));
    EXPECT_FALSE (run.logged ({"INFO", "SUB_mOptFlowStitchHandle"}));
    EXPECT_EQ (project.calls (), (std::vector<Call>{{"unload", "0", "0"}}));
}

// Only the pass that needs a stitcher creates it; a null one is never
// destroyed.
TEST (StereoRotRun, NullStitcherEndsTheRunWithoutADestroy) {
    // mControl is the line for the control file and mCreate the entry that has to return null.
    // mNode is the INFO line expected before the failure, and mJob the one that must not follow
    // it.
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
        const StitchProject project;
        // Both records lack their outputs at first. Unless the image is filled in below, the image
        // pass comes first and fails before the video pass is reached.
        project.stitch_data ("normal", {{"a", "caches/images/a.jpg"}},
                             {{"a", "caches/videos/a.mp4", "caches/videos/a.flv"}});
        project.picture ("src/a_1_0.png", 8, 4);
        // The image is there when only the video stitcher is tried.
        if (i.mCreate == "TROV_CreateVideoStitchHandle")
            project.write ("caches/images/a.jpg", "there");
        project.control (i.mControl + "\n");
        const RunResult run = project.run ();
        EXPECT_EQ (run.mExitCode, 1);
        EXPECT_NE (run.mStderr.find ("dynamic_assert failed : me.mP1 != nullptr : at "), std::string::npos)
            << run.mStderr;
        // The node's name is logged before its handle is checked, so it appears even though the
        // create fails.
        EXPECT_TRUE (run.logged ({"INFO", i.mNode}));
        EXPECT_FALSE (run.logged ({"INFO", i.mJob}));
        EXPECT_FALSE (run.logged ({"INFO", "all done"}));
        // The exact list also shows that a null image stitcher stops the run before the video
        // stitcher is created, although the video still has to be made.
        EXPECT_EQ (project.calls (), (std::vector<Call>{{i.mCreate, "#0", "main"}, {"unload", "0", "0"}}));
    }
}

// Codes and the script's exit code are printed as they come and the run
// goes on.
TEST (StereoRotRun, CodesAndExitCodeArePrintedSignedAndTheRunGoesOn) {
    const StitchProject project;
    project.stitch_data ("normal", {{"a", "caches/images/a.jpg"}},
                         {{"a", "caches/videos/a.mp4", "caches/videos/a.flv"}});
    project.picture ("src/a_1_0.png", 8, 4);
    // Negative values show whether the sign survives. Printed as unsigned 32-bit numbers, -7 would
    // read 4294967289 and the lowest value would read 2147483648.
    project.control ("image_code=-7\nvideo_code=-2147483648\n");
    project.write ("caches/DataConverter.exit", "3");
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    std::vector<std::string> codes;
    for (const std::string& i : lines_at (run, "DEBUG")) {
        // rfind with position 0 matches only at the start of the message, so other DEBUG lines are
        // left out.
        if (i.rfind ("return value = ", 0) == 0)
            codes.push_back (i);
    }
    // The order counts as well: the image code is printed twice for the one image, then the
    // script's exit code 3, then the video code.
    EXPECT_EQ (codes, (std::vector<std::string>{"return value = -7", "return value = -7", "return value = 3",
                                                "return value = -2147483648"}));
    EXPECT_FALSE (run.logged ({"ERROR", "StereoRotStitchMainProcess error"}));
    EXPECT_TRUE (run.logged ({"INFO", "all done"}));
}

TEST (StereoRotRun, InvalidProjectJsonEndsTheRunAndStays) {
    const StitchProject project (false);
    // With nothing to stitch, the run gets as far as the project state without needing the
    // library.
    project.write ("caches/stitch_data.json", "{}");
    // The text stops after 8 characters, right behind the colon, so the parser misses its value at
    // column 9, as the message below says.
    project.write ("project.json", "{\"uuid\":");
    const RunResult run = project.run ();
    EXPECT_EQ (run.mExitCode, 1);
    EXPECT_NE (run.mStderr.find ("dynamic_assert failed : "), std::string::npos);
    EXPECT_EQ (run.last_lines (3),
               (std::vector<LogLine>{{"INFO", "CON_mProject"},
                                     {"PRINT", ""},
                                     {"ERROR", "not valid JSON : " + project.working_path () +
                                                   "project.json : line 1, column 9 : expected a value"}}));
    // The old file is parsed before the new one is written, so a refusal leaves it as it was.
    EXPECT_EQ (project.read ("project.json"), "{\"uuid\":");
    // The upload list comes before the project state, so it is already on disk when the run fails.
    EXPECT_TRUE (project.exists ("caches/upload.part6.json"));
}

} // namespace
} // namespace stereo_rot_test
