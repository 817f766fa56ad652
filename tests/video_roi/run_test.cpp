// The video region overlay step end to end through zorv-run: the frame, the
// seam case with every output, names that a shell would split or run, the
// outputs the script may leave out, and what stops the run before the
// script.

#include "video_roi_run.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace video_roi_test {
namespace {

TEST (VideoROIRun, DisabledMakesNoFolderAndTrailingSeparatorIsDropped) {
    for (const std::string& i : {std::string ("{}"), std::string ("{\"VideoROIProcess\":null}")}) {
        SCOPED_TRACE (i);
        const ProjectFolder r1x;
        r1x.write ("caches/split_data.json", i);
        const RunResult r2x = r1x.run ();
        EXPECT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
        EXPECT_EQ (r2x.stable_log (), (std::vector<LogLine>{{"PRINT", ""},
                                                            {"INFO", "VideoROIProcess:"},
                                                            {"INFO", "BUILD-TIME = *"},
                                                            {"WARN", "in scan07 (" + r1x.working_path () + ")"},
                                                            {"WARN", "skip VideoROIProcess"},
                                                            {"WARN", "total time costs : *"},
                                                            {"INFO", "all done"},
                                                            {"PRINT", ""}}));
        EXPECT_EQ (folder_names (r1x.project ()), (std::vector<std::string>{"caches", "console.log"}));
        EXPECT_EQ (folder_names (r1x.project () / "caches"), std::vector<std::string>{"split_data.json"});
    }
    // A folder named with a trailing separator, as a shell completes it, is
    // the folder itself.
    const ProjectFolder r3x;
    r3x.prepare ();
    RunOptions r4x;
    r4x.mCurrent = r3x.current ();
    r4x.mEnvironment = {{"PATH", STANDIN_DIR.string () + ":/usr/bin:/bin"},
                        {"OVERLAY_STANDIN_LOG", r3x.overlay_log ().string ()}};
    const RunResult r5x = run_step ("VideoROIProcess", r3x.project ().string () + "/", r4x);
    EXPECT_EQ (r5x.mExitCode, 0) << r5x.mStderr;
    EXPECT_TRUE (r5x.logged ({"WARN", "in scan07 (" + r3x.working_path () + ")"}));
    EXPECT_TRUE (r3x.exists ("results/videos/clip.mp4"));
}

// Panorama 1000 x 500, left 0.9 and right 0.1: a 200 x 200 region across the
// seam, rows 100 to 299. The script writes both videos and exits with 3,
// which is only shown.
TEST (VideoROIRun, RegionAcrossTheSeamIsOverlaidFiledAndListed) {
    const ProjectFolder r1x;
    r1x.prepare ();
    const RunResult r2x = r1x.run ("both", "3");
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
    const std::string r3x = r1x.working_path ();
    EXPECT_EQ (r2x.stable_log (), (std::vector<LogLine>{
                                      {"PRINT", ""},
                                      {"INFO", "VideoROIProcess:"},
                                      {"INFO", "BUILD-TIME = *"},
                                      {"WARN", "in scan07 (" + r3x + ")"},
                                      {"INFO", "ACT_mWorkingPath"},
                                      {"INFO", "CON_mVideoROIJson"},
                                      {"INFO", "CON_mVideoROIData"},
                                      {"INFO", "CON_mVideoROIDataFile"},
                                      {"INFO", "CON_mVideoROIImage"},
                                      {"INFO", "CON_mVideoROIRect"},
                                      {"INFO", "ACT_mSaveVideoROIImage"},
                                      {"INFO", "ACT_mVideoROI"},
                                      {"DEBUG", "bash overlay-ffmpeg"},
                                      {"PRINT", ""},
                                      {"PRINT", ""},
                                      {"DEBUG", "return value = 3"},
                                      {"INFO", "CON_mEnumVideoStitchFile"},
                                      {"INFO", "ACT_mResultsVideosDire"},
                                      {"INFO", "CON_mSettingXml"},
                                      {"INFO", "CON_mSetting"},
                                      {"INFO", "ACT_mUploadPart10Json"},
                                      {"WARN", "total time costs : *"},
                                      {"INFO", "all done"},
                                      {"PRINT", ""},
                                  }));
    // Run in the host's current directory, every value one argument.
    EXPECT_EQ (r1x.overlay_calls (),
               (std::vector<OverlayCall>{{r1x.current ().string (),
                                          {"-s", r3x + "extras/clip.webm", "-p", r3x + "caches/videos/p1-ROI.jpg", "-o",
                                           r3x + "caches/videos", "-n", "clip"}}}));
    // Columns 900 to 999, then 0 to 99; the JPEG is not exact, and the
    // colours run into each other at the join.
    const cv::Mat r4x = cv::imread ((r1x.project () / "caches/videos/p1-ROI.jpg").string (), cv::IMREAD_UNCHANGED);
    ASSERT_EQ (r4x.type (), CV_8UC3);
    ASSERT_EQ (r4x.size (), cv::Size (200, 200));
    const cv::Mat r5x = gradient_panorama (1000, 500);
    int r6x = 0;
    for (int y = 0; y < 200; y++) {
        for (int x = 0; x < 200; x++) {
            if (x >= 96 && x < 104)
                continue;
            const cv::Vec3b r7x = r5x.at<cv::Vec3b> (100 + y, (900 + x) % 1000);
            const cv::Vec3b r8x = r4x.at<cv::Vec3b> (y, x);
            for (int c = 0; c < 3; c++)
                r6x = std::max (r6x, std::abs (int (r7x[c]) - int (r8x[c])));
        }
    }
    EXPECT_LE (r6x, 8);
    EXPECT_EQ (folder_names (r1x.project () / "results/videos"), (std::vector<std::string>{"clip.flv", "clip.mp4"}));
    for (const std::string& i : {std::string ("clip.mp4"), std::string ("clip.flv")})
        EXPECT_TRUE (same_inode (r1x.project () / "caches/videos" / i, r1x.project () / "results/videos" / i)) << i;
    EXPECT_EQ (r1x.read ("caches/upload.part10.json"), overlay_manifest ("clip.mp4", "clip.flv"));
}

// Each name reaches the script whole, after "-n" and inside the video's
// path, runs nothing, and is listed as its UTF-8 text.
TEST (VideoROIRun, NamesReachTheScriptWholeAndTheManifestAsJson) {
    struct Case {
        std::string mName;
        // As the name stands in a JSON string.
        std::string mJson;
    };
    for (const Case& i : std::vector<Case>{{"two words", "two words"},
                                           {"it's a $(touch HACKED);x", "it's a $(touch HACKED);x"},
                                           {"say \"hi\"", "say \\\"hi\\\""},
                                           {"-n", "-n"},
                                           {"caf\xC3\xA9", "caf\xC3\xA9"}}) {
        SCOPED_TRACE (i.mName);
        const ProjectFolder r1x;
        r1x.enable ();
        r1x.request (i.mJson, "pano " + i.mJson, 0.9, 0.2, 0.1, 0.6);
        r1x.panorama ("pano " + i.mName, gradient_panorama (1000, 500));
        const RunResult r2x = r1x.run ();
        ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
        const std::string r3x = r1x.working_path ();
        EXPECT_EQ (r1x.overlay_calls (), (std::vector<OverlayCall>{{r1x.current ().string (),
                                                                    {"-s", r3x + "extras/" + i.mName + ".webm", "-p",
                                                                     r3x + "caches/videos/pano " + i.mName + "-ROI.jpg",
                                                                     "-o", r3x + "caches/videos", "-n", i.mName}}}));
        EXPECT_TRUE (r1x.exists ("caches/videos/pano " + i.mName + "-ROI.jpg"));
        for (const fs::path& k : {r1x.root (), r1x.project (), r1x.current ()})
            EXPECT_FALSE (fs::exists (k / "HACKED")) << k;
        EXPECT_TRUE (same_inode (r1x.project () / "caches/videos" / (i.mName + ".flv"),
                                 r1x.project () / "results/videos" / (i.mName + ".flv")));
        EXPECT_EQ (r1x.read ("caches/upload.part10.json"), overlay_manifest (i.mJson + ".mp4", i.mJson + ".flv"));
    }
}

// A missing video is found only when filing, after every video before it
// has been linked; the manifest of an earlier run stays as it was.
TEST (VideoROIRun, MissingVideoEndsTheRunAtFiling) {
    struct Case {
        std::string mMode;
        // PATH holds no script at all.
        bool mNoScript;
        std::string mReturnValue;
        std::string mMissing;
    };
    for (const Case& i : std::vector<Case>{{"mp4-only", false, "0", "clip.flv"},
                                           {"none", false, "0", "clip.mp4"},
                                           {"both", true, "127", "clip.mp4"}}) {
        SCOPED_TRACE (i.mMode + (i.mNoScript ? " without script" : ""));
        const ProjectFolder r1x;
        r1x.prepare ();
        r1x.write ("caches/upload.part10.json", "old");
        // Left by an earlier run: never filed as this run's.
        r1x.write ("caches/videos/clip.mp4", "old mp4");
        r1x.write ("caches/videos/clip.flv", "old flv");
        fs::create_directories (r1x.root () / "empty");
        const RunResult r2x = r1x.run (i.mMode, "0", i.mNoScript ? (r1x.root () / "empty").string () : "");
        EXPECT_EQ (r2x.mExitCode, 1);
        EXPECT_TRUE (r2x.logged ({"DEBUG", "return value = " + i.mReturnValue}));
        ASSERT_GE (r2x.mLog.size (), 2u);
        EXPECT_EQ (r2x.mLog[r2x.mLog.size () - 2], (LogLine{"PRINT", ""}));
        EXPECT_EQ (r2x.mLog.back (),
                   (LogLine{"ERROR", "missing file : " + r1x.working_path () + "caches/videos/" + i.mMissing}));
        EXPECT_EQ (r1x.read ("caches/upload.part10.json"), "old");
        EXPECT_EQ (folder_names (r1x.project () / "results/videos"),
                   i.mMode == "mp4-only" ? std::vector<std::string>{"clip.mp4"} : std::vector<std::string>{});
        EXPECT_NE (r1x.read ("caches/videos/clip.mp4"), "old mp4");
        EXPECT_FALSE (r1x.exists ("caches/videos/clip.flv"));
    }
}

// Refused names, an unreadable request and a region of no width end the run
// before the script runs; none writes a region image.
TEST (VideoROIRun, BadRequestStopsBeforeTheScript) {
    struct Case {
        std::string mRequest;
        std::string mLastInfo;
    };
    const std::string r1x = ",\"rect\":{\"leftBottom\":{\"x\":0.1,\"y\":0.2},\"rightTop\":{\"x\":0.4,\"y\":0.6}}}";
    for (const Case& i : std::vector<Case>{
             {"{\"name\":\"a/b\",\"panoId\":\"p1\"" + r1x, "CON_mVideoROIDataFile"},
             {"{\"name\":\"a\\\\b\",\"panoId\":\"p1\"" + r1x, "CON_mVideoROIDataFile"},
             {"{\"name\":\"clip\",\"panoId\":\"../p1\"" + r1x, "CON_mVideoROIDataFile"},
             {"{\"name\":\"clip\",\"panoId\":\"p\\\\1\"" + r1x, "CON_mVideoROIDataFile"},
             {"", "CON_mVideoROIJson"},
             {"{\"name\":", "CON_mVideoROIJson"},
             {"{\"name\":\"clip\",\"panoId\":\"p1\"}", "CON_mVideoROIRect"},
         }) {
        SCOPED_TRACE (i.mRequest);
        const ProjectFolder r2x;
        r2x.prepare ();
        if (i.mRequest.empty ())
            fs::remove (r2x.project () / "extras/video-ROI.json");
        else
            r2x.write ("extras/video-ROI.json", i.mRequest);
        const RunResult r3x = r2x.run ();
        EXPECT_EQ (r3x.mExitCode, 1);
        EXPECT_EQ (r3x.mStderr.rfind ("dynamic_assert failed : ", 0), 0u) << r3x.mStderr;
        ASSERT_FALSE (r3x.info_lines ().empty ());
        EXPECT_EQ (r3x.info_lines ().back (), i.mLastInfo);
        EXPECT_TRUE (folder_names (r2x.project () / "caches/videos").empty ());
        EXPECT_FALSE (fs::exists (r2x.overlay_log ()));
    }
}

// The command, its nine words joined by blanks, must fit in 8194
// characters; a longer one is refused before the script runs, naming the
// request's name as the cause.
TEST (VideoROIRun, OverlongCommandRunsNothing) {
    const ProjectFolder r1x;
    const std::string r3x (8200, 'n');
    r1x.prepare (r3x);
    const RunResult r2x = r1x.run ();
    EXPECT_EQ (r2x.mExitCode, 1);
    EXPECT_EQ (r2x.mStderr.rfind ("dynamic_assert failed : mWrite < mStream.size () : at ", 0), 0u) << r2x.mStderr;
    const std::string w = r1x.working_path ();
    const std::string r4x = "overlay-ffmpeg -s " + w + "extras/" + r3x + ".webm -p " + w +
                            "caches/videos/p1-ROI.jpg -o " + w + "caches/videos -n " + r3x;
    EXPECT_EQ (r2x.last_lines (3),
               (std::vector<LogLine>{{"DEBUG", "bash overlay-ffmpeg"},
                                     {"PRINT", ""},
                                     {"ERROR", "refused value : name in " + w +
                                                   "extras/video-ROI.json : makes an "
                                                   "overlay command of " +
                                                   std::to_string (r4x.size ()) + " characters, more than 8194"}}));
    EXPECT_FALSE (fs::exists (r1x.overlay_log ()));
}

TEST (VideoROIRun, GreyAndFourChannelPanoramasGiveColourRegions) {
    const cv::Mat r1x (500, 1000, CV_8UC1, cv::Scalar (90));
    const cv::Mat r2x (500, 1000, CV_8UC4, cv::Scalar (10, 120, 230, 7));
    for (const auto& [panorama, colour] :
         {std::pair (r1x, cv::Vec3b (90, 90, 90)), std::pair (r2x, cv::Vec3b (10, 120, 230))}) {
        SCOPED_TRACE (panorama.channels ());
        const ProjectFolder r3x;
        r3x.prepare ();
        r3x.panorama ("p1", panorama);
        ASSERT_EQ (r3x.run ().mExitCode, 0);
        const cv::Mat r4x = cv::imread ((r3x.project () / "caches/videos/p1-ROI.jpg").string (), cv::IMREAD_UNCHANGED);
        ASSERT_EQ (r4x.type (), CV_8UC3);
        double r5x = 0;
        cv::minMaxLoc (cv::abs (r4x.reshape (1) - cv::Mat (r4x.size (), CV_8UC3, colour).reshape (1)), nullptr, &r5x);
        EXPECT_LE (r5x, 2);
    }
}

// A second run links its own videos anew; other results stay.
TEST (VideoROIRun, SecondRunRelinksAndLeavesOtherResults) {
    const ProjectFolder r1x;
    r1x.prepare ();
    ASSERT_EQ (r1x.run ().mExitCode, 0);
    r1x.write ("results/videos/other.mp4", "other");
    fs::create_hard_link (r1x.project () / "results/videos/clip.mp4", r1x.root () / "first.mp4");
    const RunResult r2x = r1x.run ();
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
    EXPECT_EQ (folder_names (r1x.project () / "results/videos"),
               (std::vector<std::string>{"clip.flv", "clip.mp4", "other.mp4"}));
    EXPECT_TRUE (same_inode (r1x.project () / "caches/videos/clip.mp4", r1x.project () / "results/videos/clip.mp4"));
    EXPECT_FALSE (same_inode (r1x.root () / "first.mp4", r1x.project () / "results/videos/clip.mp4"));
    EXPECT_EQ (r1x.read ("results/videos/other.mp4"), "other");
    EXPECT_EQ (r1x.overlay_calls ().size (), 2u);
}

} // namespace
} // namespace video_roi_test
