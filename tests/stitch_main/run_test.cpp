// The stitching step end to end: the enable decision, the "already done"
// short cuts, the image list, the image and video jobs with their library
// calls, the files the step writes and links, and its refusals.

#include "stitch_run.hpp"

namespace stitch_test {
namespace {

// Lines joined by CR LF, none after the last.
std::string crlf (const std::vector<std::string>& lines) {
    std::string ret;
    for (std::size_t i = 0; i < lines.size (); i++)
        ret += (i == 0 ? "" : "\r\n") + lines[i];
    return ret;
}

const std::string EMPTY_MANIFEST = crlf ({"{", "\t\"upload\":[", "\t]", "}"});

TEST (StitchMainRun, SplitDataMemberDecidesWhetherTheStepRuns) {
    const std::vector<std::pair<std::string, bool>> r1x = {
        {"", false},
        {"\"StitchMainProcess\":null", false},
        {"\"StitchMainProcess\":\"yes\"", true},
    };
    for (const auto& [members, enabled] : r1x) {
        SCOPED_TRACE (members);
        const StitchProject r2x;
        r2x.split_data (members);
        r2x.stitch_data ({});
        const RunResult r3x = r2x.run ();
        ASSERT_EQ (r3x.mExitCode, 0) << r3x.mStderr;
        const std::vector<LogLine> r4x = r3x.stable_log ();
        ASSERT_GE (r4x.size (), 8u);
        EXPECT_EQ (std::vector<LogLine> (r4x.begin (), r4x.begin () + 4),
                   (std::vector<LogLine>{{"PRINT", ""},
                                         {"INFO", "StitchMainProcess:"},
                                         {"INFO", "BUILD-TIME = *"},
                                         {"WARN", "in scan07 (" + r2x.working_path () + ")"}}));
        EXPECT_EQ (std::vector<LogLine> (r4x.end () - 3, r4x.end ()),
                   (std::vector<LogLine>{{"WARN", "total time costs : *"}, {"INFO", "all done"}, {"PRINT", ""}}));
        EXPECT_EQ (r3x.logged ({"WARN", "skip StitchMainProcess"}), !enabled);
        EXPECT_EQ (r3x.logged ({"INFO", "ACT_mWorkingPath"}), enabled);
        EXPECT_EQ (r2x.exists ("results/videos"), enabled);
        EXPECT_EQ (r2x.exists ("caches/images.json"), enabled);
    }
}

// Every panorama and video is there: the step writes its lists and needs
// neither the library nor the distortion table nor the script.
TEST (StitchMainRun, NothingToStitchIsAlreadyDoneWithoutTheLibrary) {
    const StitchProject r1x ("");
    r1x.stitch_data ({image_record ("p1", "config/a.json")}, {video_record ("v1", "config/a.json")});
    r1x.source ("extras/p1/1_0.png");
    r1x.write ("caches/images/p1.jpg", "done");
    r1x.write ("caches/videos/v1.mp4", "done");
    r1x.write ("caches/videos/v1.flv", "done");
    r1x.write ("caches/videos/videos_hdr_param.json", "earlier parameters");
    r1x.write ("caches/upload.part6.json", "earlier manifest");
    const HostFolder r2x;
    RunOptions r5x;
    r5x.mHost = r2x.host ();
    const RunResult r3x = r1x.run (r5x);
    ASSERT_EQ (r3x.mExitCode, 0) << r3x.mStderr;
    const std::vector<LogLine> r4x = stable_nodes (r3x);
    ASSERT_GT (r4x.size (), 4u);
    EXPECT_EQ (std::vector<LogLine> (r4x.begin () + 4, r4x.end ()), (std::vector<LogLine>{
                                                                        {"INFO", "ACT_mWorkingPath"},
                                                                        {"INFO", "CON_mStitchDataJson"},
                                                                        {"INFO", "CON_mAlwaysInpaint"},
                                                                        {"INFO", "CON_mSettingXml"},
                                                                        {"INFO", "CON_mStitchData"},
                                                                        {"INFO", "CON_mImageStitchRequiredFile"},
                                                                        {"INFO", "CON_mSetting"},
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
                                                                        {"WARN", "total time costs : *"},
                                                                        {"INFO", "all done"},
                                                                        {"PRINT", ""},
                                                                    }));
    EXPECT_EQ (r1x.read ("caches/upload.part6.json"), EMPTY_MANIFEST);
    EXPECT_EQ (EMPTY_MANIFEST.size (), 21u);
    EXPECT_EQ (r1x.read ("caches/videos/videos_hdr_param.json"), "earlier parameters");
    EXPECT_NE (r1x.read ("caches/images.json").find ("\"inpaint\":false"), std::string::npos);
    EXPECT_TRUE (folder_names (r1x.project () / "results/videos").empty ());
}

// The image list is written before the library is loaded, so it stands even
// when the load fails; the library is looked for in the current directory
// only.
TEST (StitchMainRun, ImageListIsWrittenThenTheMissingLibraryEndsTheRun) {
    const StitchProject r1x ("");
    r1x.stitch_data ({"{\"name\":\"a/b\\\"c\",\"raw1\":\"raw/1.dng\",\"raw2\":\"\",\"dst1\":\"caches/images/a.jpg\","
                      "\"src1_0\":\"extras/a.png\",\"resolution\":1,\"is_main\":true}",
                      "{\"name\":\"d\",\"raw1\":\"r\xC3\xA4w\",\"dst1\":\"caches/images/d.jpg\",\"resolution\":2}"});
    r1x.source ("extras/a.png");
    r1x.write ("caches/images/a.jpg", "done");
    r1x.write ("caches/images.json", "earlier list, longer than the new one " + std::string (500, 'x'));
    fs::copy_file (BIN_DIR / "libStitch.so", r1x.project () / "libStitch.so");
    const RunResult r2x = r1x.run ();
    EXPECT_EQ (r2x.mExitCode, 1);
    EXPECT_EQ (r1x.read ("caches/images.json"), crlf ({"{",
                                                       "\t\"images\":[",
                                                       "\t\t{",
                                                       "\t\t\t\"id\":0",
                                                       ",\t\t\t\"uuid\":\"a\\/b\\\"c\"",
                                                       ",\t\t\t\"raw1_image\":\"raw\\/1.dng\"",
                                                       ",\t\t\t\"raw2_image\":\"\"",
                                                       ",\t\t\t\"is_main\":true",
                                                       ",\t\t\t\"inpaint\":false",
                                                       ",\t\t\t\"remove_people\":false",
                                                       "\t\t}",
                                                       ",\t\t{",
                                                       "\t\t\t\"id\":1",
                                                       ",\t\t\t\"uuid\":\"d\"",
                                                       ",\t\t\t\"raw1_image\":\"r\xC3\xA4w\"",
                                                       ",\t\t\t\"raw2_image\":\"\"",
                                                       ",\t\t\t\"is_main\":false",
                                                       ",\t\t\t\"inpaint\":true",
                                                       ",\t\t\t\"remove_people\":false",
                                                       "\t\t}",
                                                       "\t]",
                                                       "}"}));
    EXPECT_TRUE (r2x.logged ({"ERROR", "loading '" + r1x.current ().string () + "/libStitch.so' failed"}));
    EXPECT_TRUE (r2x.logged_prefix ("ERROR", "Error = "));
    EXPECT_FALSE (r2x.logged ({"INFO", "ACT_mImageStitch_mEnable"}));
    EXPECT_FALSE (r2x.logged ({"ERROR", "StitchMainProcess error"}));
    EXPECT_NE (r2x.mStderr.find ("dynamic_assert failed : "), std::string::npos);
}

// Two configurations, each initialised once with the size of its first
// image's first source; the second image of a configuration is not decoded.
TEST (StitchMainRun, ImageJobInitialisesEachConfigurationAndStitchesEverySelectedImage) {
    const StitchProject r1x;
    r1x.stitch_data (
        {
            image_record ("p0", "config/a.json"),
            image_record ("p1", "config/b.json", {{"hdr", "true"}, {"resolution", "2"}}),
            image_record ("p2", "config/a.json", {{"hdr", "true"}}),
        },
        {video_record ("p1", "config/b.json")}, "high");
    r1x.source ("extras/p0/1_0.png", 40, 30);
    r1x.source ("extras/p1/1_0.png", 24, 16);
    r1x.write ("extras/p2/1_0.png", "not an image");
    // The video is there already: only the images are stitched.
    r1x.write ("caches/videos/p1.mp4", "done");
    r1x.write ("caches/videos/p1.flv", "done");
    // The library leaves one panorama unwritten.
    r1x.control ("image_code=3\nfail_write=p2.jpg\n");
    r1x.write ("caches/DataConverter.exit", "1");
    const RunResult r2x = r1x.run ();
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
    const std::string r3x = (BIN_DIR / "asset/distortion.txt").string ();
    EXPECT_EQ (r1x.calls_of ("TROV_InitOptFlowStitchHandle"),
               (std::multiset<Call>{
                   {"TROV_InitOptFlowStitchHandle", "#1", r1x.path ("config/a.json"), r3x, "40", "30", "8192", "4096",
                    "8", "main"},
                   {"TROV_InitOptFlowStitchHandle", "#1", r1x.path ("config/b.json"), r3x, "24", "16", "4096", "2048",
                    "8", "main"},
               }));
    const auto r4x = [&] (const std::string& name, const std::string& set, const int& k) {
        return r1x.path ("extras/" + name + "/" + set + "_" + std::to_string (k) + ".png");
    };
    EXPECT_EQ (r1x.calls_of ("TROV_ExecuteOptFlowStitchHandle"),
               (std::multiset<Call>{{"TROV_ExecuteOptFlowStitchHandle", "#1", r1x.path ("config/a.json"),
                                     r4x ("p0", "1", 0), r4x ("p0", "1", 1), r4x ("p0", "1", 2), r4x ("p0", "1", 3),
                                     r1x.path ("caches/images/p0.jpg"), "worker"}}));
    std::multiset<Call> r5x;
    for (const auto& [name, config, video] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"p1", "config/b.json", "true"}, {"p2", "config/a.json", "false"}}) {
        Call r6x = {"TROV_ExecuteOptFlowStitchHDRHandle", "#1", r1x.path (config)};
        for (int k = 0; k < 4; k++) {
            r6x.push_back (r4x (name, "1", k));
            r6x.push_back (r4x (name, "2", k));
        }
        r6x.insert (r6x.end (), {r1x.path ("caches/images/" + name + ".jpg"), video, "worker"});
        r5x.insert (r6x);
    }
    EXPECT_EQ (r1x.calls_of ("TROV_ExecuteOptFlowStitchHDRHandle"), r5x);
    EXPECT_TRUE (r2x.logged ({"DEBUG", "image stitch : 2 config to go"}));
    EXPECT_TRUE (r2x.logged ({"DEBUG", "async processing 3"}));
    for (const std::string i : {"p0", "p1", "p2"})
        EXPECT_TRUE (r2x.logged ({"DEBUG", "processing image [" + i + ".jpg]"})) << i;
    EXPECT_TRUE (r2x.logged ({"PRINT", "stitch stand-in: TROV_GetOptFlowStitchCode gives 3"}));
    // The library's code, then the script's exit code: both only printed.
    const std::vector<LogLine> r7x = r2x.mLog;
    const auto r8x = std::find (r7x.begin (), r7x.end (), LogLine{"DEBUG", "return value = 3"});
    const auto r9x = std::find (r7x.begin (), r7x.end (), LogLine{"INFO", "ACT_mImageInpainting_mEnable"});
    const auto r10x = std::find (r7x.begin (), r7x.end (), LogLine{"DEBUG", "return value = 1"});
    EXPECT_TRUE (r8x < r9x && r9x < r10x && r10x != r7x.end ());
    EXPECT_FALSE (r2x.logged_prefix ("ERROR", ""));
    EXPECT_EQ (r1x.read ("caches/DataConverter.log"),
               "argc=2\narg=IMAGE\narg=" + r1x.working_path () + "\nimages.json=yes\n");
    EXPECT_FALSE (r2x.logged ({"INFO", "SUB_mVideoStitchHandle"}));
    // The unwritten panorama is stitched again, and then all are there.
    EXPECT_FALSE (r1x.exists ("caches/images/p2.jpg"));
    fs::remove (r1x.current () / "stitch-standin.log");
    r1x.control ("");
    const RunResult r11x = r1x.run ();
    ASSERT_EQ (r11x.mExitCode, 0) << r11x.mStderr;
    EXPECT_TRUE (r11x.logged ({"DEBUG", "async processing 1"}));
    EXPECT_EQ (r1x.calls_of ("TROV_ExecuteOptFlowStitchHDRHandle").size (), 1u);
    EXPECT_TRUE (r1x.calls_of ("TROV_ExecuteOptFlowStitchHandle").empty ());
    fs::remove (r1x.current () / "stitch-standin.log");
    const RunResult r12x = r1x.run ();
    ASSERT_EQ (r12x.mExitCode, 0) << r12x.mStderr;
    EXPECT_FALSE (r12x.logged ({"INFO", "CON_mStitchHandle"}));
    EXPECT_TRUE (r1x.calls ().empty ());
}

TEST (StitchMainRun, AlwaysInpaintRedoesTheConversionAndStillStitchesTheVideos) {
    for (const std::string i : {"\"TRUE\"", "true"}) {
        SCOPED_TRACE (i);
        const StitchProject r1x;
        r1x.split_data ("\"StitchMainProcess\":{\"always_inpaint\":" + i + "}");
        // The second image's configuration is named by no video: it is
        // never built, so its unreadable source does no harm.
        r1x.stitch_data ({image_record ("p0", "config/a.json"), image_record ("p1", "config/d.json")},
                         {video_record ("v0", "config/a.json")});
        r1x.source ("extras/p0/1_0.png", 40, 30);
        r1x.write ("extras/p1/1_0.png", "not an image");
        r1x.write ("caches/images/p0.jpg", "done");
        const RunResult r2x = r1x.run ();
        ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
        EXPECT_TRUE (r2x.logged ({"DEBUG", "image stitch : 0 config to go"}));
        EXPECT_TRUE (r2x.logged ({"DEBUG", "async processing 2"}));
        EXPECT_TRUE (r2x.logged ({"DEBUG", "processing image [p0.jpg]"}));
        EXPECT_TRUE (r2x.logged ({"DEBUG", "processing image [p1.jpg]"}));
        const std::vector<std::string> r5x = r1x.entries ();
        EXPECT_EQ (std::multiset<std::string> (r5x.begin (), r5x.end ()), (std::multiset<std::string>{
                                                                              "TROV_CreateOptFlowStitchHandle",
                                                                              "TROV_GetOptFlowStitchCode",
                                                                              "TROV_DestroyOptFlowStitchHandle",
                                                                              "TROV_CreateVideoStitchHandle",
                                                                              "TROV_InitVideoStitchHandle",
                                                                              "TROV_ExecuteVideoStitchHandle",
                                                                              "TROV_GetVideoStitchCode",
                                                                              "TROV_DestroyVideoStitchHandle",
                                                                          }));
        EXPECT_EQ (r1x.calls_of ("TROV_InitVideoStitchHandle").begin ()->at (2), r1x.path ("config/a.json"));
        EXPECT_TRUE (r1x.exists ("caches/DataConverter.log"));
        EXPECT_EQ (r1x.read ("caches/images/p0.jpg"), "done");
        EXPECT_FALSE (r2x.logged_prefix ("ERROR", ""));
        EXPECT_TRUE (same_inode (r1x.project () / "caches/videos/v0.mp4", r1x.project () / "results/videos/v0.mp4"));
    }
    // Only those two spellings count.
    const StitchProject r3x ("");
    r3x.split_data ("\"StitchMainProcess\":{\"always_inpaint\":\"True\"}");
    r3x.stitch_data ({image_record ("p0", "config/a.json")});
    r3x.write ("caches/images/p0.jpg", "done");
    const RunResult r4x = r3x.run ();
    ASSERT_EQ (r4x.mExitCode, 0) << r4x.mStderr;
    EXPECT_FALSE (r4x.logged ({"INFO", "CON_mStitchHandle"}));
}

// Both videos share one configuration; the library's HDR value and field
// of view come back into the parameter file, non-finite ones as null.
TEST (StitchMainRun, VideoJobStitchesAllVideosAndFilesTheResults) {
    const StitchProject r1x;
    // The second video's name needs escaping.
    r1x.stitch_data (
        {image_record ("p0", "config/a.json")},
        {video_record ("v0", "config/a.json"), video_record ("v1", "config/a.json", {{"name", quoted ("v/\\\"1")}})});
    r1x.source ("extras/p0/1_0.png", 40, 30);
    r1x.write ("caches/images/p0.jpg", "done");
    // One output of the first video is there already: both are stitched.
    r1x.write ("caches/videos/v0.mp4", "earlier");
    r1x.write ("results/videos/v0.mp4", "stale link");
    r1x.control ("video_out.v0.mp4=0.5,90\nvideo_out.v1.mp4=nan,inf\nvideo_code=2\n");
    const RunResult r2x = r1x.run ();
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
    const std::string r3x = (BIN_DIR / "asset/distortion.txt").string ();
    EXPECT_EQ (r1x.calls_of ("TROV_InitVideoStitchHandle"),
               (std::multiset<Call>{{"TROV_InitVideoStitchHandle", "#1", r1x.path ("config/a.json"), r3x, "40", "30",
                                     "4096", "2048", "main"}}));
    EXPECT_EQ (r1x.calls_of ("TROV_ExecuteVideoStitchHandle"),
               (std::multiset<Call>{
                   {"TROV_ExecuteVideoStitchHandle", "#1", r1x.path ("extras/videos/v0_3.mp4"),
                    r1x.path ("extras/videos/v0_1.mp4"), r1x.path ("extras/videos/v0_2.mp4"),
                    r1x.path ("caches/videos/v0.mp4"), r1x.path ("caches/videos/v0.flv"),
                    r1x.path ("caches/videos/v0.flv"), "1", "7", "->", "0.5", "90", "worker"},
                   {"TROV_ExecuteVideoStitchHandle", "#1", r1x.path ("extras/videos/v1_3.mp4"),
                    r1x.path ("extras/videos/v1_1.mp4"), r1x.path ("extras/videos/v1_2.mp4"),
                    r1x.path ("caches/videos/v1.mp4"), r1x.path ("caches/videos/v1.flv"),
                    r1x.path ("caches/videos/v1.flv"), "1", "7", "->", "nan", "inf", "worker"},
               }));
    EXPECT_TRUE (r2x.logged ({"DEBUG", "video stitch : 1 config to go"}));
    EXPECT_TRUE (r2x.logged ({"DEBUG", "async processing 2"}));
    EXPECT_TRUE (r2x.logged ({"DEBUG", "return value = 2"}));
    EXPECT_EQ (r1x.read ("caches/videos/videos_hdr_param.json"), crlf ({
                                                                     "{",
                                                                     "\t\"hdr_param\":[",
                                                                     "\t\t{",
                                                                     "\t\t\t\"name\":\"v0\"",
                                                                     ",\t\t\t\"value\":0.5",
                                                                     ",\t\t\t\"fov\":90",
                                                                     "\t\t}",
                                                                     ",\t\t{",
                                                                     "\t\t\t\"name\":\"v\\/\\\"1\"",
                                                                     ",\t\t\t\"value\":null",
                                                                     ",\t\t\t\"fov\":null",
                                                                     "\t\t}",
                                                                     "\t]",
                                                                     "}",
                                                                 }));
    const std::vector<std::string> r4x = {"v0.mp4", "v0.flv", "v1.mp4", "v1.flv", "videos_hdr_param.json"};
    EXPECT_EQ (r1x.read ("caches/upload.part6.json"), video_manifest (r4x, 11));
    EXPECT_EQ (folder_names (r1x.project () / "results/videos"),
               (std::vector<std::string>{"v0.flv", "v0.mp4", "v1.flv", "v1.mp4", "videos_hdr_param.json"}));
    for (const std::string& i : r4x)
        EXPECT_TRUE (same_inode (r1x.project () / "caches/videos" / i, r1x.project () / "results/videos" / i)) << i;
}

// The configuration that a video names is missing: its job fails before any
// library call, the parameters keep their start values, and the missing
// result ends the run before the manifest is written.
TEST (StitchMainRun, UnknownVideoConfigurationFailsTheJobAndThenTheFiling) {
    const StitchProject r1x;
    r1x.stitch_data ({}, {video_record ("v0", "config/none.json")});
    r1x.write ("caches/upload.part6.json", "earlier manifest");
    const RunResult r2x = r1x.run ();
    EXPECT_EQ (r2x.mExitCode, 1);
    const std::vector<LogLine>& r3x = r2x.mLog;
    const auto r4x = std::find (r3x.begin (), r3x.end (), LogLine{"ERROR", "StitchMainProcess error"});
    ASSERT_NE (r4x, r3x.end ());
    EXPECT_EQ (*(r4x + 1), (LogLine{"DEBUG", "return value = -1"}));
    EXPECT_EQ (r1x.entries (),
               (std::vector<std::string>{"TROV_CreateVideoStitchHandle", "TROV_DestroyVideoStitchHandle"}));
    EXPECT_EQ (r1x.read ("caches/videos/videos_hdr_param.json"),
               crlf ({"{", "\t\"hdr_param\":[", "\t\t{", "\t\t\t\"name\":\"v0\"", ",\t\t\t\"value\":1",
                      ",\t\t\t\"fov\":7", "\t\t}", "\t]", "}"}));
    EXPECT_EQ (r3x.back (), (LogLine{"ERROR", "missing file : " + r1x.path ("caches/videos/v0.mp4")}));
    EXPECT_EQ (r1x.read ("caches/upload.part6.json"), "earlier manifest");
}

// The sample project as a user gets it: images and a video in one run, one
// library load and one stitcher of each kind, made and destroyed once.
TEST (StitchMainRun, SampleProjectStitchesImagesAndVideoInOneRun) {
    const StitchProject r1x;
    fs::remove_all (r1x.project ());
    fs::copy (fs::path (ZORV_TEST_SOURCE_DIR) / "examples/sample-project", r1x.project (), fs::copy_options::recursive);
    ASSERT_NE (r1x.read ("caches/split_data.json").find ("\"StitchMainProcess\""), std::string::npos);
    const RunResult r2x = r1x.run ();
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
    EXPECT_FALSE (r2x.logged_prefix ("ERROR", ""));
    const std::vector<std::string> r3x = r2x.info_lines ();
    EXPECT_EQ (std::count (r3x.begin (), r3x.end (), "CON_mStitchHandle"), 1);
    EXPECT_EQ (r1x.calls_of ("TROV_CreateOptFlowStitchHandle"),
               (std::multiset<Call>{{"TROV_CreateOptFlowStitchHandle", "#1", "main"}}));
    EXPECT_EQ (r1x.calls_of ("TROV_DestroyOptFlowStitchHandle"),
               (std::multiset<Call>{{"TROV_DestroyOptFlowStitchHandle", "#1", "main"}}));
    EXPECT_EQ (r1x.calls_of ("TROV_CreateVideoStitchHandle"),
               (std::multiset<Call>{{"TROV_CreateVideoStitchHandle", "#2", "main"}}));
    EXPECT_EQ (r1x.calls_of ("TROV_DestroyVideoStitchHandle"),
               (std::multiset<Call>{{"TROV_DestroyVideoStitchHandle", "#2", "main"}}));
    EXPECT_EQ (r1x.calls_of ("TROV_ExecuteOptFlowStitchHandle").size (), 1u);
    EXPECT_EQ (r1x.calls_of ("TROV_ExecuteOptFlowStitchHDRHandle").size (), 1u);
    EXPECT_EQ (r1x.calls_of ("TROV_ExecuteVideoStitchHandle").size (), 1u);
    EXPECT_EQ (folder_names (r1x.project () / "results/videos"),
               (std::vector<std::string>{"pano_02.flv", "pano_02.mp4", "videos_hdr_param.json"}));
}

// All eleven entries are resolved when the library is loaded, also those
// that the run will not call.
TEST (StitchMainRun, LibraryWithoutTheVideoCodeEntryFailsOnAnImageRun) {
    const StitchProject r1x (NO_VIDEO_CODE_DIR / "libStitch.so");
    r1x.stitch_data ({image_record ("p0", "config/a.json")});
    r1x.source ("extras/p0/1_0.png");
    const RunResult r2x = r1x.run ();
    EXPECT_EQ (r2x.mExitCode, 1);
    EXPECT_TRUE (r2x.logged ({"ERROR", "function : TROV_GetVideoStitchCode"}));
    EXPECT_FALSE (r2x.logged ({"INFO", "SUB_mOptFlowStitchHandle"}));
    EXPECT_TRUE (r1x.calls ().empty ());
}

// The table comes from the current directory, else from beside the
// executable; without it the image job never starts.
TEST (StitchMainRun, DistortionTableIsLookedUpInTheCurrentDirectoryThenBesideTheExecutable) {
    enum class TABLE { CURRENT, EXECUTABLE, NONE };
    for (const TABLE i : {TABLE::CURRENT, TABLE::EXECUTABLE, TABLE::NONE}) {
        SCOPED_TRACE (int (i));
        const StitchProject r1x;
        r1x.stitch_data ({image_record ("p0", "config/a.json")});
        r1x.source ("extras/p0/1_0.png");
        const HostFolder r2x;
        r2x.add_script ();
        r2x.add_table ();
        if (i == TABLE::CURRENT)
            write_file (r1x.current () / "asset/distortion.txt", "table of the current directory\n");
        if (i == TABLE::NONE)
            fs::remove_all (r2x.path () / "asset");
        RunOptions r5x;
        r5x.mHost = r2x.host ();
        const RunResult r3x = r1x.run (r5x);
        if (i == TABLE::NONE) {
            EXPECT_EQ (r3x.mExitCode, 1);
            EXPECT_NE (r3x.mStderr.find ("dynamic_assert failed : !ret.empty () : at "), std::string::npos)
                << r3x.mStderr;
            EXPECT_FALSE (r3x.logged ({"INFO", "ACT_mImageStitch_mEnable"}));
            EXPECT_FALSE (r1x.exists ("caches/DataConverter.log"));
            continue;
        }
        ASSERT_EQ (r3x.mExitCode, 0) << r3x.mStderr;
        const fs::path r4x = (i == TABLE::CURRENT ? r1x.current () : r2x.path ()) / "asset/distortion.txt";
        EXPECT_EQ (r1x.calls_of ("TROV_InitOptFlowStitchHandle").begin ()->at (3), r4x.string ());
        // The script comes from beside the executable too.
        EXPECT_TRUE (r1x.exists ("caches/DataConverter.log"));
    }
}

// A library that hands out no stitcher ends the run; nothing is destroyed.
TEST (StitchMainRun, NullStitcherEndsTheRun) {
    for (const std::string i : {"image", "video"}) {
        SCOPED_TRACE (i);
        const StitchProject r1x;
        if (i == "image")
            r1x.stitch_data ({image_record ("p0", "config/a.json")});
        else
            r1x.stitch_data ({}, {video_record ("v0", "config/a.json")});
        r1x.source ("extras/p0/1_0.png");
        r1x.control ("null_create=" + i + "\n");
        const RunResult r2x = r1x.run ();
        EXPECT_EQ (r2x.mExitCode, 1);
        EXPECT_NE (r2x.mStderr.find ("dynamic_assert failed : me.mP1 != nullptr : at "), std::string::npos)
            << r2x.mStderr;
        EXPECT_EQ (r1x.entries ().size (), 1u);
        EXPECT_FALSE (r2x.logged ({"ERROR", "StitchMainProcess error"}));
    }
}

// "resolution" must be 1, 2 or 3, the text "3" included; keys the step does
// not read change nothing; "hdr" counts only as true or TRUE; an unknown
// preset gives 0 x 0 panoramas.
TEST (StitchMainRun, RecordRulesOfTheStitchData) {
    const StitchProject r1x;
    r1x.stitch_data ({image_record ("p0", "config/a.json", {{"resolution", "0"}})});
    const RunResult r2x = r1x.run ();
    EXPECT_EQ (r2x.mExitCode, 1);
    EXPECT_NE (r2x.mStderr.find ("dynamic_assert failed : false : at "), std::string::npos) << r2x.mStderr;
    EXPECT_EQ (r2x.last_lines (2),
               (std::vector<LogLine>{
                   {"PRINT", ""},
                   {"ERROR", "refused value : resolution = 0 in " + r1x.working_path () + "caches/stitch_data.json"}}));

    const StitchProject r3x;
    r3x.stitch_data (
        {image_record ("p0", "config/a.json",
                       {{"resolution", quoted ("3")},
                        {"hdr", "1"},
                        {"src1_4", quoted ("x/../../y")},
                        {"src3_0", quoted ("/abs")},
                        {"gain", "[2,2,2]"},
                        {"hdrCnt", "3"},
                        {"src1_2", quoted ("extras/p0/two.png")}})},
        {video_record ("v0", "config/a.json", {{"hdr", "true"}, {"src4", quoted ("/abs")}, {"dst3", quoted ("../x")}})},
        "High");
    r3x.source ("extras/p0/1_0.png", 40, 30);
    const RunResult r4x = r3x.run ();
    ASSERT_EQ (r4x.mExitCode, 0) << r4x.mStderr;
    EXPECT_EQ (r3x.calls_of ("TROV_InitOptFlowStitchHandle").begin ()->at (6), "0");
    EXPECT_EQ (r3x.calls_of ("TROV_InitVideoStitchHandle").begin ()->at (7), "0");
    EXPECT_TRUE (r3x.calls_of ("TROV_ExecuteOptFlowStitchHDRHandle").empty ());
    const std::multiset<Call> r5x = r3x.calls_of ("TROV_ExecuteOptFlowStitchHandle");
    ASSERT_EQ (r5x.size (), 1u);
    EXPECT_EQ (r5x.begin ()->at (5), r3x.path ("extras/p0/two.png"));
    EXPECT_EQ (r5x.begin ()->size (), 9u);
}

// Two workers never write one file, and no path of the stitch data leaves
// the project: both are refused before any library is loaded.
TEST (StitchMainRun, SharedOutputsAndOutsidePathsAreRefused) {
    const std::vector<std::tuple<std::vector<std::string>, std::vector<std::string>, std::string>> r1x = {
        {{image_record ("p0", "config/a.json"),
          image_record ("p1", "config/a.json", {{"dst1", quoted ("caches/images/p0.jpg")}})},
         {},
         "refused duplicate output : caches/images/p0.jpg in "},
        {{},
         {video_record ("v0", "config/a.json"),
          video_record ("v1", "config/a.json", {{"dst1", quoted ("caches/videos/v0.flv")}})},
         "refused duplicate output : caches/videos/v0.flv in "},
        {{image_record ("p0", "config/../../a.json")}, {}, "refused path : config/../../a.json in "},
        {{},
         {video_record ("v0", "config/a.json", {{"src3", quoted ("/etc/passwd")}})},
         "refused path : /etc/passwd in "},
    };
    for (const auto& [images, videos, message] : r1x) {
        SCOPED_TRACE (message);
        const StitchProject r2x;
        r2x.stitch_data (images, videos);
        const RunResult r3x = r2x.run ();
        EXPECT_EQ (r3x.mExitCode, 1);
        ASSERT_GE (r3x.mLog.size (), 2u);
        EXPECT_EQ (r3x.mLog.back (), (LogLine{"ERROR", message + r2x.path ("caches/stitch_data.json")}));
        EXPECT_EQ (*(r3x.mLog.end () - 2), (LogLine{"PRINT", ""}));
        EXPECT_FALSE (r3x.logged ({"INFO", "CON_mStitchHandle"}));
        EXPECT_TRUE (r2x.calls ().empty ());
    }
}

} // namespace
} // namespace stitch_test
