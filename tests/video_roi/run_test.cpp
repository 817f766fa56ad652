// The video region overlay step end to end through zorv-run: the frame, the
// seam case with every output, names that a shell would split or run, the
// outputs the script may leave out, and what stops the run before the
// script.

#include "video_roi_run.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace video_roi_test {
namespace {

// Both stitch settings must take the skip path, which ends with exit code 0 and leaves no trace
// but console.log. The second half runs an enabled project to check how the project argument is
// spelt.
TEST (VideoROIRun, DisabledMakesNoFolderAndTrailingSeparatorIsDropped) {
    // An object without the step's entry and one whose entry is null both count as disabled.
    // Contrast enable (), where an empty object as the entry switches the step on.
    for (const std::string& i : {std::string ("{}"), std::string ("{\"VideoROIProcess\":null}")}) {
        SCOPED_TRACE (i);
        const ProjectFolder folder;
        folder.write ("caches/split_data.json", i);
        const RunResult run = folder.run ();
        EXPECT_EQ (run.mExitCode, 0) << run.mStderr;
        EXPECT_EQ (run.stable_log (), (std::vector<LogLine>{{"PRINT", ""},
                                                            {"INFO", "VideoROIProcess:"},
                                                            {"INFO", "BUILD-TIME = *"},
                                                            {"WARN", "in scan07 (" + folder.working_path () + ")"},
                                                            {"WARN", "skip VideoROIProcess"},
                                                            {"WARN", "total time costs : *"},
                                                            {"INFO", "all done"},
                                                            {"PRINT", ""}}));
        // The listing is compared whole, so a caches/videos or results folder made too early,
        // before the step knows whether it is enabled, would fail here.
        EXPECT_EQ (folder_names (folder.project ()), (std::vector<std::string>{"caches", "console.log"}));
        EXPECT_EQ (folder_names (folder.project () / "caches"), std::vector<std::string>{"split_data.json"});
    }
    // A folder named with a trailing separator, as a shell completes it, is
    // the folder itself.
    const ProjectFolder shell_folder;
    shell_folder.prepare ();
    RunOptions options;
    options.mCurrent = shell_folder.current ();
    options.mEnvironment = {{"PATH", STANDIN_DIR.string () + ":/usr/bin:/bin"},
                            {"OVERLAY_STANDIN_LOG", shell_folder.overlay_log ().string ()}};
    const RunResult run = run_step ("VideoROIProcess", shell_folder.project ().string () + "/", options);
    EXPECT_EQ (run.mExitCode, 0) << run.mStderr;
    EXPECT_TRUE (run.logged ({"WARN", "in scan07 (" + shell_folder.working_path () + ")"}));
    EXPECT_TRUE (shell_folder.exists ("results/videos/clip.mp4"));
}

// Panorama 1000 x 500, left 0.9 and right 0.1: a 200 x 200 region across the
// seam, rows 100 to 299. The script writes both videos and exits with 3,
// which is only shown.
TEST (VideoROIRun, RegionAcrossTheSeamIsOverlaidFiledAndListed) {
    const ProjectFolder folder;
    folder.prepare ();
    const RunResult run = folder.run ("both", "3");
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    const std::string working = folder.working_path ();
    // The whole log is compared because its order matters: the region image is saved before the
    // script, which gets its path after "-p", and the manifest comes after filing. The filing
    // lines after "return value = 3" show that a non-zero code does not end the run.
    EXPECT_EQ (run.stable_log (), (std::vector<LogLine>{
                                      {"PRINT", ""},
                                      {"INFO", "VideoROIProcess:"},
                                      {"INFO", "BUILD-TIME = *"},
                                      {"WARN", "in scan07 (" + working + ")"},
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
    EXPECT_EQ (folder.overlay_calls (), (std::vector<OverlayCall>{{folder.current ().string (),
                                                                   {"-s", working + "extras/clip.webm", "-p",
                                                                    working + "caches/videos/p1-ROI.jpg", "-o",
                                                                    working + "caches/videos", "-n", "clip"}}}));
    // Columns 900 to 999, then 0 to 99; the JPEG is not exact, and the
    // colours run into each other at the join.
    const cv::Mat region =
        cv::imread ((folder.project () / "caches/videos/p1-ROI.jpg").string (), cv::IMREAD_UNCHANGED);
    // The type and size must hold before the loop: at<cv::Vec3b> does not convert pixels, and
    // indexes past the image would read foreign memory.
    ASSERT_EQ (region.type (), CV_8UC3);
    // The width is 1000 - 900 columns up to the right edge plus 100 from the left edge. The height
    // is 0.6 * 500 - 0.2 * 500 = 300 - 100, with y counted down from the top row; counted from the
    // bottom, the region would start at row 200.
    ASSERT_EQ (region.size (), cv::Size (200, 200));
    const cv::Mat panorama = gradient_panorama (1000, 500);
    int worst = 0;
    for (int y = 0; y < 200; y++) {
        for (int x = 0; x < 200; x++) {
            // The join lies between columns 99 and 100, where red drops from 255 to 0 and blue
            // from 255 to 0. Columns 96 to 103 are the 8-pixel-wide JPEG block that holds it, so
            // they are left out.
            if (x >= 96 && x < 104)
                continue;
            // The remainder carries the column over the seam: x = 99 gives 999, x = 100 gives 1000
            // % 1000 = 0, and x = 199 gives 99.
            const cv::Vec3b expected = panorama.at<cv::Vec3b> (100 + y, (900 + x) % 1000);
            const cv::Vec3b got = region.at<cv::Vec3b> (y, x);
            for (int c = 0; c < 3; c++)
                worst = std::max (worst, std::abs (int (expected[c]) - int (got[c])));
        }
    }
    // This bounds the largest difference in a single channel, not an average. Swapped halves would
    // differ by 255 in red, so the tolerance for JPEG loss cannot hide a wrong column order.
    EXPECT_LE (worst, 8);
    EXPECT_EQ (folder_names (folder.project () / "results/videos"), (std::vector<std::string>{"clip.flv", "clip.mp4"}));
    // The same inode means that the result is a hard link to the cached video, not a copy with
    // equal bytes.
    for (const std::string& i : {std::string ("clip.mp4"), std::string ("clip.flv")})
        EXPECT_TRUE (same_inode (folder.project () / "caches/videos" / i, folder.project () / "results/videos" / i))
            << i;
    // The manifest is compared byte for byte, including CR LF line ends, "\/" for the slash, and
    // the mp4 ahead of the flv, unlike the sorted listing above.
    EXPECT_EQ (folder.read ("caches/upload.part10.json"), overlay_manifest ("clip.mp4", "clip.flv"));
}

// Each name reaches the script whole, after "-n" and inside the video's
// path, runs nothing, and is listed as its UTF-8 text.
TEST (VideoROIRun, NamesReachTheScriptWholeAndTheManifestAsJson) {
    struct Case {
        // The raw bytes, used for file names and for the expected arguments; mJson goes into the
        // request and the expected manifest.
        std::string mName;
        // As the name stands in a JSON string.
        std::string mJson;
    };
    // The names cover a blank, a single quote with a command substitution and a semicolon, double
    // quotes that JSON must escape, a name equal to the script's own option, and a two-byte UTF-8
    // character that stays unescaped in the manifest.
    for (const Case& i : std::vector<Case>{{"two words", "two words"},
                                           {"it's a $(touch HACKED);x", "it's a $(touch HACKED);x"},
                                           {"say \"hi\"", "say \\\"hi\\\""},
                                           {"-n", "-n"},
                                           {"caf\xC3\xA9", "caf\xC3\xA9"}}) {
        SCOPED_TRACE (i.mName);
        const ProjectFolder folder;
        folder.enable ();
        // The panorama id carries the name too, so the path after "-p" is put to the same test as
        // the one after "-s" and the value after "-n".
        folder.request (i.mJson, "pano " + i.mJson, 0.9, 0.2, 0.1, 0.6);
        folder.panorama ("pano " + i.mName, gradient_panorama (1000, 500));
        const RunResult run = folder.run ();
        ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
        const std::string working = folder.working_path ();
        EXPECT_EQ (folder.overlay_calls (),
                   (std::vector<OverlayCall>{{folder.current ().string (),
                                              {"-s", working + "extras/" + i.mName + ".webm", "-p",
                                               working + "caches/videos/pano " + i.mName + "-ROI.jpg", "-o",
                                               working + "caches/videos", "-n", i.mName}}}));
        EXPECT_TRUE (folder.exists ("caches/videos/pano " + i.mName + "-ROI.jpg"));
        // A shell that ran the substitution would create HACKED in its own current directory, so
        // each folder it might have been started in is checked.
        for (const fs::path& k : {folder.root (), folder.project (), folder.current ()})
            EXPECT_FALSE (fs::exists (k / "HACKED")) << k;
        EXPECT_TRUE (same_inode (folder.project () / "caches/videos" / (i.mName + ".flv"),
                                 folder.project () / "results/videos" / (i.mName + ".flv")));
        EXPECT_EQ (folder.read ("caches/upload.part10.json"), overlay_manifest (i.mJson + ".mp4", i.mJson + ".flv"));
    }
}

// A missing video is found only when filing, after every video before it
// has been linked; the manifest of an earlier run stays as it was.
TEST (VideoROIRun, MissingVideoEndsTheRunAtFiling) {
    struct Case {
        std::string mMode;
        // PATH holds no script at all.
        bool mNoScript;
        // The code as the log shows it. 127 is what a shell returns for a command it cannot find,
        // so a script that is absent goes the same way as one that fails.
        std::string mReturnValue;
        std::string mMissing;
    };
    // The mp4 is filed before the flv. With "mp4-only" the mp4 is therefore already linked when
    // the flv is found missing, while the other two cases stop at the mp4 with nothing linked.
    for (const Case& i : std::vector<Case>{{"mp4-only", false, "0", "clip.flv"},
                                           {"none", false, "0", "clip.mp4"},
                                           {"both", true, "127", "clip.mp4"}}) {
        SCOPED_TRACE (i.mMode + (i.mNoScript ? " without script" : ""));
        const ProjectFolder folder;
        folder.prepare ();
        folder.write ("caches/upload.part10.json", "old");
        // Left by an earlier run: never filed as this run's.
        folder.write ("caches/videos/clip.mp4", "old mp4");
        folder.write ("caches/videos/clip.flv", "old flv");
        fs::create_directories (folder.root () / "empty");
        const RunResult run = folder.run (i.mMode, "0", i.mNoScript ? (folder.root () / "empty").string () : "");
        EXPECT_EQ (run.mExitCode, 1);
        EXPECT_TRUE (run.logged ({"DEBUG", "return value = " + i.mReturnValue}));
        // Without two entries, size () - 2 would wrap around to a huge index in the next check.
        ASSERT_GE (run.mLog.size (), 2u);
        EXPECT_EQ (run.mLog[run.mLog.size () - 2], (LogLine{"PRINT", ""}));
        EXPECT_EQ (run.mLog.back (),
                   (LogLine{"ERROR", "missing file : " + folder.working_path () + "caches/videos/" + i.mMissing}));
        EXPECT_EQ (folder.read ("caches/upload.part10.json"), "old");
        EXPECT_EQ (folder_names (folder.project () / "results/videos"),
                   i.mMode == "mp4-only" ? std::vector<std::string>{"clip.mp4"} : std::vector<std::string>{});
        EXPECT_NE (folder.read ("caches/videos/clip.mp4"), "old mp4");
        // In none of the cases does the script write an flv, so the file can be gone only because
        // the step erased the old one itself.
        EXPECT_FALSE (folder.exists ("caches/videos/clip.flv"));
    }
}

// Refused names, an unreadable request and a region of no width end the run
// before the script runs; none writes a region image.
TEST (VideoROIRun, BadRequestStopsBeforeTheScript) {
    struct Case {
        // The whole text of the request file; an empty string means that the file is removed.
        std::string mRequest;
        // The last INFO line shows how far the run got, which tells a refusal at the intended step
        // from an earlier failure with the same exit code.
        std::string mLastInfo;
    };
    // A usable region that also closes the request object, so in the cases that append it only the
    // name or the panorama id can be the cause.
    const std::string rect_tail =
        ",\"rect\":{\"leftBottom\":{\"x\":0.1,\"y\":0.2},\"rightTop\":{\"x\":0.4,\"y\":0.6}}}";
    // Separators of either kind are refused in both names; "a\\\\b" here is a\\b in the file and
    // a\b once parsed. The last case has no region at all and gets further, past the names and the
    // loaded image.
    for (const Case& i : std::vector<Case>{
             {"{\"name\":\"a/b\",\"panoId\":\"p1\"" + rect_tail, "CON_mVideoROIDataFile"},
             {"{\"name\":\"a\\\\b\",\"panoId\":\"p1\"" + rect_tail, "CON_mVideoROIDataFile"},
             {"{\"name\":\"clip\",\"panoId\":\"../p1\"" + rect_tail, "CON_mVideoROIDataFile"},
             {"{\"name\":\"clip\",\"panoId\":\"p\\\\1\"" + rect_tail, "CON_mVideoROIDataFile"},
             {"", "CON_mVideoROIJson"},
             {"{\"name\":", "CON_mVideoROIJson"},
             {"{\"name\":\"clip\",\"panoId\":\"p1\"}", "CON_mVideoROIRect"},
         }) {
        SCOPED_TRACE (i.mRequest);
        const ProjectFolder folder;
        folder.prepare ();
        if (i.mRequest.empty ())
            fs::remove (folder.project () / "extras/video-ROI.json");
        else
            folder.write ("extras/video-ROI.json", i.mRequest);
        const RunResult run = folder.run ();
        EXPECT_EQ (run.mExitCode, 1);
        // Searching backwards from position 0 can match only at the start, so this checks a
        // prefix.
        EXPECT_EQ (run.mStderr.rfind ("dynamic_assert failed : ", 0), 0u) << run.mStderr;
        ASSERT_FALSE (run.info_lines ().empty ());
        EXPECT_EQ (run.info_lines ().back (), i.mLastInfo);
        EXPECT_TRUE (folder_names (folder.project () / "caches/videos").empty ());
        EXPECT_FALSE (fs::exists (folder.overlay_log ()));
    }
}

// The command, its nine words joined by blanks, must fit in 8194
// characters; a longer one is refused before the script runs, naming the
// request's name as the cause.
TEST (VideoROIRun, OverlongCommandRunsNothing) {
    const ProjectFolder folder;
    // Only the JSON text holds this name. The panorama stays p1.jpg, since a file name of 8200
    // characters could not be created on common file systems.
    const std::string long_name (8200, 'n');
    folder.prepare (long_name);
    const RunResult run = folder.run ();
    EXPECT_EQ (run.mExitCode, 1);
    EXPECT_EQ (run.mStderr.rfind ("dynamic_assert failed : mWrite < mStream.size () : at ", 0), 0u) << run.mStderr;
    const std::string w = folder.working_path ();
    // The name appears twice, in the "-s" path and after "-n", so the command has more than 16400
    // characters. The error line quotes its exact length, so every blank counts.
    const std::string command = "overlay-ffmpeg -s " + w + "extras/" + long_name + ".webm -p " + w +
                                "caches/videos/p1-ROI.jpg -o " + w + "caches/videos -n " + long_name;
    // No "return value" line follows the blank one, because the refusal comes before the command
    // is started.
    EXPECT_EQ (run.last_lines (3),
               (std::vector<LogLine>{{"DEBUG", "bash overlay-ffmpeg"},
                                     {"PRINT", ""},
                                     {"ERROR", "refused value : name in " + w +
                                                   "extras/video-ROI.json : makes an "
                                                   "overlay command of " +
                                                   std::to_string (command.size ()) + " characters, more than 8194"}}));
    EXPECT_FALSE (fs::exists (folder.overlay_log ()));
}

// Grey is repeated in all three channels. The fourth channel is dropped, not blended: its value of
// 7 must leave (10, 120, 230) as it is.
TEST (VideoROIRun, GreyAndFourChannelPanoramasGiveColourRegions) {
    const cv::Mat grey (500, 1000, CV_8UC1, cv::Scalar (90));
    const cv::Mat four_channel (500, 1000, CV_8UC4, cv::Scalar (10, 120, 230, 7));
    for (const auto& [panorama, colour] :
         {std::pair (grey, cv::Vec3b (90, 90, 90)), std::pair (four_channel, cv::Vec3b (10, 120, 230))}) {
        SCOPED_TRACE (panorama.channels ());
        const ProjectFolder folder;
        folder.prepare ();
        // This has to follow prepare (), which stores the gradient under the same id.
        folder.panorama ("p1", panorama);
        ASSERT_EQ (folder.run ().mExitCode, 0);
        const cv::Mat region =
            cv::imread ((folder.project () / "caches/videos/p1-ROI.jpg").string (), cv::IMREAD_UNCHANGED);
        ASSERT_EQ (region.type (), CV_8UC3);
        double worst = 0;
        // OpenCV evaluates cv::abs of a difference expression as an absolute difference, so 88
        // against 90 counts as 2. Stored in an 8-bit matrix first, 88 - 90 would saturate to 0 and
        // hide darker pixels. The reshape to one channel is needed because minMaxLoc takes no
        // multi-channel input for positions.
        cv::minMaxLoc (cv::abs (region.reshape (1) - cv::Mat (region.size (), CV_8UC3, colour).reshape (1)), nullptr,
                       &worst);
        EXPECT_LE (worst, 2);
    }
}

// A second run links its own videos anew; other results stay.
TEST (VideoROIRun, SecondRunRelinksAndLeavesOtherResults) {
    const ProjectFolder folder;
    folder.prepare ();
    ASSERT_EQ (folder.run ().mExitCode, 0);
    folder.write ("results/videos/other.mp4", "other");
    // A second link keeps the first run's video alive. Without it the file system could give the
    // freed inode number to the new video, and the comparison below would mean nothing.
    fs::create_hard_link (folder.project () / "results/videos/clip.mp4", folder.root () / "first.mp4");
    const RunResult run = folder.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    EXPECT_EQ (folder_names (folder.project () / "results/videos"),
               (std::vector<std::string>{"clip.flv", "clip.mp4", "other.mp4"}));
    EXPECT_TRUE (
        same_inode (folder.project () / "caches/videos/clip.mp4", folder.project () / "results/videos/clip.mp4"));
    // The result name must have moved to a new file; the first run's video, still held by
    // first.mp4, was not rewritten in place.
    EXPECT_FALSE (same_inode (folder.root () / "first.mp4", folder.project () / "results/videos/clip.mp4"));
    EXPECT_EQ (folder.read ("results/videos/other.mp4"), "other");
    // Both runs share one log, which holds one call from each.
    EXPECT_EQ (folder.overlay_calls ().size (), 2u);
}

} // namespace
} // namespace video_roi_test
