// The video pass: the library's arguments, the values it hands back written
// per video into the HDR parameters file, the results linked into
// results/videos and listed for upload; a record without both outputs is
// never stitched and never filed; a failed video job is reported and the
// filing then finds the output missing.

#include "stereo_rot_run.hpp"

#include <gtest/gtest.h>

namespace stereo_rot_test {
namespace {

// v0's outputs are there, v1's are not, so both are stitched again; v2 has
// no second output. The image that names the configuration is done.
void three_videos (const StitchProject& project, const std::string& con) {
    project.stitch_data ("normal", {{"a0", "caches/images/a0.jpg", "config/a.json", 2}},
                         {{"v0", "caches/videos/v0.mp4", "caches/videos/v0.flv", con},
                          {"v1", "caches/videos/v1.mp4", "caches/videos/v1.flv", con},
                          {"v2", "caches/videos/v2.mp4", "", con}});
    project.picture ("src/a0_1_0.png", 20, 10);
    for (const std::string i : {"caches/images/a0.jpg", "caches/videos/v0.mp4", "caches/videos/v0.flv"})
        project.write (i, "old");
}

TEST (StereoRotVideoPass, VideosAreStitchedTogetherAndFiledWithTheirValues) {
    const StitchProject project;
    three_videos (project, "config/a.json");
    // v1's values are not finite; v2 is never handed to the library.
    project.control ("video.v0.mp4=1.5 0.25\nvideo.v1.mp4=inf nan\nvideo.v2.mp4=3 3\n");
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    const std::string wp = project.wp ();
    const auto execute = [&] (const std::string& name) {
        return Call{"TROV_ExecuteVideoStitchHandle",
                    "#1",
                    wp + "in/" + name + "_3.mp4",
                    wp + "in/" + name + "_1.mp4",
                    wp + "caches/videos/" + name + ".mp4",
                    wp + "caches/videos/" + name + ".flv",
                    wp + "caches/videos/" + name + ".flv",
                    "1",
                    "7",
                    "worker"};
    };
    EXPECT_EQ (project.calls (), (std::vector<Call>{{"TROV_CreateVideoStitchHandle", "#1", "main"},
                                                    {"TROV_InitVideoStitchHandle", "#1", wp + "config/a.json",
                                                     wp + "caches/", "20", "10", "4096", "2048", "main"},
                                                    execute ("v0"),
                                                    execute ("v1"),
                                                    {"TROV_GetVideoStitchCode", "#1", "0", "main"},
                                                    {"TROV_DestroyVideoStitchHandle", "#1", "main"},
                                                    {"unload", "0", "0"}}));
    const std::vector<std::string> debug_lines = lines_at (run, "DEBUG");
    EXPECT_EQ (debug_lines, (std::vector<std::string>{"initializing stitch", "video stitch : 1 config to go",
                                                      "async processing 2", "processing image [v0.mp4]",
                                                      "TROV_ExecuteVideoStitchHandle", "processing image [v1.mp4]",
                                                      "TROV_ExecuteVideoStitchHandle", "return value = 0"}));
    EXPECT_TRUE (played_in_order (run, {"ACT_mImageStitch", "ACT_mVideoStitch", "CON_mImageStitchConfigProprety",
                                        "ACT_mVideoStitch_mEnable", "ACT_mVideosHDRParamsJson",
                                        "ACT_mVideosHDRParamsJson_mEnable", "ACT_mResultsVideoFile"}));

    EXPECT_EQ (project.read ("caches/videos/videos_hdr_param.json"), crlf ({
                                                                         "{",
                                                                         "\t\"hdr_param\":[",
                                                                         "\t\t{",
                                                                         "\t\t\t\"name\":\"v0\"",
                                                                         ",\t\t\t\"value\":1.5",
                                                                         ",\t\t\t\"fov\":0.25",
                                                                         "\t\t}",
                                                                         ",\t\t{",
                                                                         "\t\t\t\"name\":\"v1\"",
                                                                         ",\t\t\t\"value\":null",
                                                                         ",\t\t\t\"fov\":null",
                                                                         "\t\t}",
                                                                         ",\t\t{",
                                                                         "\t\t\t\"name\":\"v2\"",
                                                                         ",\t\t\t\"value\":1",
                                                                         ",\t\t\t\"fov\":7",
                                                                         "\t\t}",
                                                                         "\t]",
                                                                         "}",
                                                                     }));
    const std::vector<std::string> filed = {"v0.mp4", "v0.flv", "v1.mp4", "v1.flv", "videos_hdr_param.json"};
    std::vector<std::string> upload_lines;
    for (const std::string& i : filed) {
        EXPECT_TRUE (same_inode (project.project () / "caches/videos" / i, project.project () / "results/videos" / i))
            << i;
        upload_lines.insert (upload_lines.end (),
                             {i == filed[0] ? "\t\t{" : ",\t\t{", "\t\t\t\"file\":\"videos\\/" + i + "\"",
                              ",\t\t\t\"clazz\":11", "\t\t}"});
    }
    EXPECT_EQ (folder_names (project.project () / "results/videos"),
               (std::vector<std::string>{"v0.flv", "v0.mp4", "v1.flv", "v1.mp4", "videos_hdr_param.json"}));
    upload_lines.insert (upload_lines.begin (), {"{", "\t\"upload\":["});
    upload_lines.insert (upload_lines.end (), {"\t]", "}"});
    EXPECT_EQ (project.read ("caches/upload.part6.json"), crlf (upload_lines));
    EXPECT_EQ (project.read ("caches/videos/v0.mp4"), "stand-in video from " + wp + "in/v0_1.mp4\n");

    // Everything is there now: nothing is stitched and nothing is filed,
    // and the links stay.
    const RunResult second_run = project.run ();
    ASSERT_EQ (second_run.mExitCode, 0) << second_run.mStderr;
    EXPECT_EQ (std::count (second_run.mLog.begin (), second_run.mLog.end (), LogLine{"WARN", "already done"}), 3);
    EXPECT_EQ (project.read ("caches/upload.part6.json"), crlf ({"{", "\t\"upload\":[", "\t]", "}"}));
    EXPECT_TRUE (
        same_inode (project.project () / "caches/videos/v1.flv", project.project () / "results/videos/v1.flv"));
}

// A configuration that no image names fails the job before any video; the
// HDR file is still written, and the filing then finds no video.
TEST (StereoRotVideoPass, UnknownConfigurationFailsTheJobThenTheFiling) {
    const StitchProject project;
    three_videos (project, "config/none.json");
    const RunResult run = project.run ();
    EXPECT_EQ (run.mExitCode, 1);
    const std::vector<LogLine> log = run.mLog;
    const auto error_line = std::find (log.begin (), log.end (), LogLine{"ERROR", "StereoRotStitchMainProcess error"});
    ASSERT_NE (error_line, log.end ());
    EXPECT_EQ (*(error_line - 1), (LogLine{"PRINT", ""}));
    EXPECT_EQ (*(error_line + 1), (LogLine{"DEBUG", "return value = -1"}));
    EXPECT_FALSE (run.logged_prefix ("DEBUG", "video stitch : "));
    EXPECT_NE (project.read ("caches/videos/videos_hdr_param.json").find ("\"name\":\"v1\"\r\n,\t\t\t\"value\":1\r\n"),
               std::string::npos);
    ASSERT_FALSE (log.empty ());
    // The pass erased the earlier run's v0 before it failed: no old video is
    // filed as this run's.
    EXPECT_EQ (log.back (), (LogLine{"ERROR", "missing file : " + project.wp () + "caches/videos/v0.mp4"}));
    EXPECT_FALSE (project.exists ("results/videos/v0.mp4"));
    EXPECT_TRUE (run.logged ({"INFO", "ACT_mResultsVideoFile"}));
    EXPECT_EQ (project.entries (),
               (std::vector<std::string>{"TROV_CreateVideoStitchHandle", "TROV_DestroyVideoStitchHandle", "unload"}));
}

} // namespace
} // namespace stereo_rot_test
