// The overlay step on a project folder that came from outside: links and
// named pipes where it reads, writes or files, a region image that is a
// link, a results folder linked into the cache, a folder it may not write,
// names that are not UTF-8, and names too long for what they become. Each
// refusal names the file and the problem, and nothing outside the project
// is touched.

#include "video_roi_run.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace video_roi_test {
namespace {

// Each is refused before the region image is written or the script runs:
// the step reads, hands out or files nothing through a link that leaves
// the project, and never waits on a pipe.
TEST (VideoROIHostile, LinksAndPipesAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        std::string mName;
        std::function<void (const ProjectFolder&, const fs::path&)> mSetup;
        std::string mError;
    };
    for (const Case& i : std::vector<Case>{
             {"request linked outside", relative_link_setup ("extras/video-ROI.json", "request.json"),
              "outside the project : W/extras/video-ROI.json"},
             {"request a pipe", pipe_setup ("extras/video-ROI.json"), "not a regular file : W/extras/video-ROI.json"},
             {"panorama linked outside", relative_link_setup ("extras/p1.jpg", "image.jpg"),
              "outside the project : W/extras/p1.jpg"},
             {"panorama a pipe", pipe_setup ("extras/p1.jpg"), "not a regular file : W/extras/p1.jpg"},
             {"video linked outside", relative_link_setup ("extras/clip.webm", "secret.txt"),
              "outside the project : W/extras/clip.webm"},
             {"video a pipe", pipe_setup ("extras/clip.webm"), "not a regular file : W/extras/clip.webm"},
             {"output linked to a file outside", relative_link_setup ("caches/videos/clip.mp4", "secret.txt"),
              "not a regular file : W/caches/videos/clip.mp4"},
             // Nothing is there yet: the script would create the file outside
             // through it.
             {"output linked to nothing outside", relative_link_setup ("caches/videos/clip.flv", "created"),
              "not a regular file : W/caches/videos/clip.flv"},
             {"output folder linked outside", relative_link_setup ("caches/videos", ""),
              "outside the project : W/caches/videos"},
             {"results folder linked outside", relative_link_setup ("results/videos", ""),
              "outside the project : W/results/videos"},
         }) {
        SCOPED_TRACE (i.mName);
        const ProjectFolder r1x;
        r1x.prepare ();
        fs::create_directories (r1x.project () / "caches/videos");
        const Sentinel r2x = video_sentinel (r1x.root ());
        i.mSetup (r1x, r2x.folder ());
        const RunResult r3x = r1x.run ();
        expect_assertion_refused (r3x, "", {{"ERROR", i.mError}}, r1x.working_path ());
        EXPECT_FALSE (r3x.logged ({"INFO", "ACT_mSaveVideoROIImage"}));
        EXPECT_FALSE (fs::exists (r1x.overlay_log ()));
        EXPECT_FALSE (r1x.exists ("caches/videos/p1-ROI.jpg"));
        EXPECT_FALSE (r1x.exists ("caches/upload.part10.json"));
        r2x.expect_untouched ();
    }
}

// The video or the panorama is another name of an output that the run
// erases before the script writes it: it is refused before anything is
// erased or written.
TEST (VideoROIHostile, InputsThatAreOutputsOfTheRunAreRefused) {
    for (const auto& [input, output] : {std::pair<std::string, std::string> ("extras/clip.webm", "clip.mp4"),
                                        std::pair<std::string, std::string> ("extras/p1.jpg", "clip.flv")}) {
        SCOPED_TRACE (input);
        const ProjectFolder r1x;
        r1x.prepare ();
        r1x.write ("extras/clip.webm", "video");
        fs::create_directories (r1x.project () / "caches/videos");
        fs::create_hard_link (r1x.project () / input, r1x.project () / "caches/videos" / output);
        const RunResult r2x = r1x.run ();
        expect_refusal_last (r2x, "refused path : " + input + " in " + r1x.working_path () + "extras/video-ROI.json");
        EXPECT_FALSE (fs::exists (r1x.overlay_log ()));
        EXPECT_EQ (folder_names (r1x.project () / "caches/videos"), (std::vector<std::string>{output}));
        EXPECT_FALSE (r1x.exists ("caches/upload.part10.json"));
    }
}

// A request that is missing or no JSON is named, with the place where the
// text went wrong.
TEST (VideoROIHostile, RequestThatIsMissingOrNoJsonIsNamed) {
    for (const auto& [text, error] :
         {std::pair<std::string, std::string> ("", "missing file : W/extras/video-ROI.json"),
          std::pair<std::string, std::string> (
              "{\"name\":", "not valid JSON : W/extras/video-ROI.json : line 1, column 9 : expected a value")}) {
        SCOPED_TRACE (error);
        const ProjectFolder r1x;
        r1x.prepare ();
        fs::remove (r1x.project () / "extras/video-ROI.json");
        if (!text.empty ())
            r1x.write ("extras/video-ROI.json", text);
        const RunResult r2x = r1x.run ();
        EXPECT_EQ (r2x.mExitCode, 1);
        expect_last_lines (r2x, {{"INFO", "CON_mVideoROIJson"}, {"PRINT", ""}, {"ERROR", error}}, r1x.working_path ());
    }
}

// A panorama that is not there, or no image, is named before the read's
// own check fails.
TEST (VideoROIHostile, PanoramaThatCannotBeReadIsNamed) {
    for (const auto& [bytes, error] : {std::pair<std::string, std::string> ("", "missing file : "),
                                       std::pair<std::string, std::string> ("not an image", "not a valid image : ")}) {
        SCOPED_TRACE (error);
        const ProjectFolder r1x;
        r1x.prepare ();
        fs::remove (r1x.project () / "extras/p1.jpg");
        if (!bytes.empty ())
            r1x.write ("extras/p1.jpg", bytes);
        const RunResult r2x = r1x.run ();
        expect_assertion_refused (r2x, "!rax.empty () : at ",
                                  {{"INFO", "CON_mVideoROIImage"}, {"PRINT", ""}, {"ERROR", error + "W/extras/p1.jpg"}},
                                  r1x.working_path ());
    }
}

// Corners that enclose no pixel of the panorama are named with the size
// they would cut, before the rectangle's own check fails; nothing is cut,
// run or filed.
TEST (VideoROIHostile, RegionThatEnclosesNoAreaIsNamed) {
    struct Case {
        std::string mName;
        double mLeft;
        double mLower;
        double mRight;
        double mUpper;
        std::string mSize;
        std::string mCondition;
    };
    const std::string r1x = "mWidth[0] > 0 && mWidth[0] < r1x[0] : at ";
    const std::string r2x = "mWidth[1] > 0 && mWidth[1] < r1x[1] : at ";
    // On the 1000 x 500 panorama.
    for (const Case& i : std::vector<Case>{
             {"one row", 0.1, 0.4, 0.9, 0.4, "800 x 0", r2x},
             {"two fractions on one row", 0.1, 0.4, 0.9, 0.4001, "800 x 0", r2x},
             {"upper bound above the lower", 0.1, 0.6, 0.9, 0.2, "800 x -200", r2x},
             {"one column", 0.3, 0.2, 0.3, 0.6, "0 x 200", r1x},
             {"all zero", 0, 0, 0, 0, "0 x 0", r1x},
         }) {
        SCOPED_TRACE (i.mName);
        const ProjectFolder r3x;
        r3x.prepare ();
        r3x.request ("clip", "p1", i.mLeft, i.mLower, i.mRight, i.mUpper);
        const RunResult r4x = r3x.run ();
        expect_assertion_refused (
            r4x, i.mCondition,
            {{"INFO", "CON_mVideoROIRect"},
             {"PRINT", ""},
             {"ERROR", "refused value : rect = " + i.mSize + " pixels in W/extras/video-ROI.json"}},
            r3x.working_path ());
        EXPECT_FALSE (fs::exists (r3x.overlay_log ()));
        EXPECT_TRUE (folder_names (r3x.project () / "caches/videos").empty ());
        EXPECT_TRUE (folder_names (r3x.project () / "results/videos").empty ());
        EXPECT_FALSE (r3x.exists ("caches/upload.part10.json"));
    }
}

// A corner that reads as infinite is named with its member before the
// conversion to pixels refuses it; each member is named as the request
// spells it.
TEST (VideoROIHostile, CornerThatIsNotFiniteIsNamed) {
    struct Case {
        std::string mLeftBottom;
        std::string mRightTop;
        std::string mError;
    };
    for (const Case& i : std::vector<Case>{
             {"\"x\":\"inf\",\"y\":0.2", "\"x\":0.1,\"y\":0.6", "rect.leftBottom.x = +inf"},
             {"\"x\":0.9,\"y\":\"-INF\"", "\"x\":0.1,\"y\":0.6", "rect.leftBottom.y = -inf"},
             {"\"x\":0.9,\"y\":0.2", "\"x\":\"+inf\",\"y\":0.6", "rect.rightTop.x = +inf"},
             {"\"x\":0.9,\"y\":0.2", "\"x\":0.1,\"y\":\"-inf\"", "rect.rightTop.y = -inf"},
         }) {
        SCOPED_TRACE (i.mError);
        const ProjectFolder r1x;
        r1x.prepare ();
        r1x.write ("extras/video-ROI.json", "{\"name\":\"clip\",\"panoId\":\"p1\",\"rect\":{\"leftBottom\":{" +
                                                i.mLeftBottom + "},\"rightTop\":{" + i.mRightTop + "}}}");
        const RunResult r2x = r1x.run ();
        expect_assertion_refused (
            r2x, "std::isfinite (u) && std::isfinite (v) : at ",
            {{"INFO", "CON_mVideoROIRect"},
             {"PRINT", ""},
             {"ERROR", "refused value : " + i.mError + " in W/extras/video-ROI.json : not finite"}},
            r1x.working_path ());
        EXPECT_FALSE (fs::exists (r1x.overlay_log ()));
        EXPECT_TRUE (folder_names (r1x.project () / "caches/videos").empty ());
    }
}

// The step replaces its own region image, so a link there is replaced by
// the image, and what it pointed at stays as it was.
TEST (VideoROIHostile, RegionImageLinkIsReplacedNotFollowed) {
    const ProjectFolder r1x;
    r1x.prepare ();
    const Sentinel r2x = video_sentinel (r1x.root ());
    relative_link_at (r1x.project () / "caches/videos/p1-ROI.jpg", r2x.folder () / "secret.txt");
    const RunResult r3x = r1x.run ();
    ASSERT_EQ (r3x.mExitCode, 0) << r3x.mStderr;
    r2x.expect_untouched ();
    const fs::path r4x = r1x.project () / "caches/videos/p1-ROI.jpg";
    EXPECT_FALSE (fs::is_symlink (r4x));
    EXPECT_EQ (cv::imread (r4x.string (), cv::IMREAD_UNCHANGED).size (), cv::Size (200, 200));
}

// Filing into a results folder that is the cache itself links each video
// onto itself: it stays, and no temporary name is left beside it.
TEST (VideoROIHostile, ResultsFolderLinkedIntoTheCacheKeepsTheVideos) {
    const ProjectFolder r1x;
    r1x.prepare ();
    fs::create_directories (r1x.project () / "caches/videos");
    link_at (r1x.project () / "results/videos", "../caches/videos");
    const RunResult r2x = r1x.run ();
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
    EXPECT_EQ (folder_names (r1x.project () / "caches/videos"),
               (std::vector<std::string>{"clip.flv", "clip.mp4", "p1-ROI.jpg"}));
    EXPECT_EQ (r1x.read ("caches/videos/clip.mp4"), "stand-in video clip.mp4\n");
    EXPECT_EQ (r1x.read ("caches/videos/clip.flv"), "stand-in video clip.flv\n");
    EXPECT_EQ (r1x.read ("caches/upload.part10.json"), overlay_manifest ("clip.mp4", "clip.flv"));
}

// A user who may not write the output folder learns which file was not
// saved and why; the script never runs.
TEST (VideoROIHostile, UnwritableOutputFolderNamesTheRegionImage) {
    if (const std::string& r1x = unprivileged_run_blocked (); !r1x.empty ())
        GTEST_SKIP () << r1x;
    const ProjectFolder r1x;
    r1x.prepare ();
    fs::create_directories (r1x.project () / "caches/videos");
    fs::create_directories (r1x.project () / "results/videos");
    open_to_everyone (r1x.root ());
    if (!make_read_only (r1x.project () / "caches/videos"))
        GTEST_SKIP () << "this user writes a read-only folder all the same";
    const RunResult r2x = r1x.run ("both", "0", "", true);
    fs::permissions (r1x.project () / "caches/videos", fs::perms::all);
    EXPECT_EQ (r2x.mExitCode, 1);
    EXPECT_EQ (r2x.last_lines (2),
               (std::vector<LogLine>{{"INFO", "ACT_mSaveVideoROIImage"},
                                     {"ERROR", "file not saved : " + r1x.working_path () +
                                                   "caches/videos/p1-ROI.jpg : Permission denied"}}));
    EXPECT_FALSE (fs::exists (r1x.overlay_log ()));
    EXPECT_TRUE (folder_names (r1x.project () / "caches/videos").empty ());
}

// A name or panorama id that is not valid UTF-8 is refused with its bytes,
// never made another (or an empty) file name.
TEST (VideoROIHostile, NamesThatAreNotUtf8AreRefusedWithTheirBytes) {
    struct Case {
        std::string mName;
        std::string mPanoId;
        std::string mError;
    };
    for (const Case& i : std::vector<Case>{
             {"\xFF\xFE", "p1", "refused text : name = FF FE in W/extras/video-ROI.json"},
             {"clip", "\xFF\xFE", "refused text : panoId = FF FE in W/extras/video-ROI.json"},
             // A surrogate, and a sequence cut off at the end.
             {"\xED\xA0\x80", "p1", "refused text : name = ED A0 80 in W/extras/video-ROI.json"},
             {"clip", "caf\xC3", "refused text : panoId = 63 61 66 C3 in W/extras/video-ROI.json"},
         }) {
        SCOPED_TRACE (i.mError);
        const ProjectFolder r1x;
        r1x.prepare ();
        r1x.request (i.mName, i.mPanoId, 0.9, 0.2, 0.1, 0.6);
        const RunResult r2x = r1x.run ();
        expect_assertion_refused (r2x, "valid_utf8 : at ",
                                  {{"INFO", "CON_mVideoROIData"}, {"PRINT", ""}, {"ERROR", i.mError}},
                                  r1x.working_path ());
        EXPECT_FALSE (fs::exists (r1x.overlay_log ()));
        EXPECT_TRUE (folder_names (r1x.project () / "caches/videos").empty ());
    }
}

// A name too long for what it becomes ends the run where it did before,
// now after a line that names the request, the member and the problem.
TEST (VideoROIHostile, OverlongNamesAreNamedWhereTheRunEnds) {
    const ProjectFolder r0x;
    const std::string r1x = std::to_string (file_name_limit (r0x.project ()));
    struct Case {
        std::string mName;
        std::string mPanoId;
        // The log's last lines, the refusal's among them.
        std::vector<LogLine> mTail;
        std::string mCondition;
    };
    const std::string n300 (300, 'n');
    const std::string n5000 (5000, 'n');
    const std::string p250 (250, 'p');
    const std::string p5000 (5000, 'p');
    const std::string r2x = "refused value : name in W/extras/video-ROI.json : makes ";
    const std::string r3x = "refused value : panoId in W/extras/video-ROI.json : makes ";
    // The command's nine words joined by blanks; every project's working
    // path has the same length.
    const std::string w = r0x.working_path ();
    const std::string r4x = std::to_string (("overlay-ffmpeg -s " + w + "extras/" + n5000 + ".webm -p " + w +
                                             "caches/videos/p1-ROI.jpg -o " + w + "caches/videos -n " + n5000)
                                                .size ());
    for (const Case& i : std::vector<Case>{
             // The script writes nothing, so filing finds nothing.
             {n300,
              "p1",
              {{"PRINT", ""},
               {"ERROR", r2x + "a file name of 304 bytes, more than " + r1x},
               {"PRINT", ""},
               {"ERROR", "missing file : W/caches/videos/" + n300 + ".mp4"}},
              "false"},
             {n5000,
              "p1",
              {{"DEBUG", "bash overlay-ffmpeg"},
               {"PRINT", ""},
               {"ERROR", r2x + "an overlay command of " + r4x + " characters, more than 8194"}},
              "mWrite < mStream.size ()"},
             // No panorama can have that name.
             {"clip",
              p5000,
              {{"INFO", "CON_mVideoROIImage"},
               {"PRINT", ""},
               {"ERROR", r3x + "a file name of 5004 bytes, more than " + r1x}},
              "!rax.empty ()"},
             // The panorama's name fits, its region image's does not.
             {"clip",
              p250,
              {{"INFO", "ACT_mSaveVideoROIImage"},
               {"PRINT", ""},
               {"ERROR", r3x + "a file name of 258 bytes, more than " + r1x},
               {"ERROR", "file not saved : W/caches/videos/" + p250 + "-ROI.jpg : File name too long"}},
              ""},
         }) {
        SCOPED_TRACE (i.mTail.back ().mMessage.substr (0, 80));
        const ProjectFolder r5x;
        r5x.prepare (i.mName, i.mPanoId);
        const RunResult r6x = r5x.run ();
        EXPECT_EQ (r6x.mExitCode, 1);
        // The script's own complaints may come first.
        EXPECT_NE (r6x.mStderr.find ("dynamic_assert failed : " + i.mCondition), std::string::npos) << r6x.mStderr;
        expect_last_lines (r6x, i.mTail, r5x.working_path ());
    }
}

// An overlay killed midway, the shipped script with everything it started,
// leaves its temporaries in the output folder; the next run removes them,
// since nobody holds them any more, and delivers the videos. The script's
// ffmpeg here is the test's own, which tells that it runs and waits.
TEST (VideoROIHostile, TemporariesOfAKilledOverlayAreRemovedByTheNextRun) {
    const ProjectFolder r1x;
    r1x.prepare ();
    r1x.write ("extras/clip.webm", "video");
    const fs::path r2x = r1x.root () / "bin";
    const fs::path r3x = r1x.root () / "encoding";
    write_file (r2x / "ffmpeg", "#!/bin/sh\n: > '" + r3x.string () + "'\nexec sleep 60\n");
    fs::permissions (r2x / "ffmpeg", fs::perms (0755));
    RunOptions r4x;
    r4x.mCurrent = r1x.current ();
    r4x.mEnvironment = {{"PATH", r2x.string () + ":" + BIN_DIR.string () + ":/usr/bin:/bin"}};
    ASSERT_TRUE (run_step_killed_at ("VideoROIProcess", r1x.project (), r3x, r4x));
    std::vector<std::string> r5x;
    for (const std::string& i : folder_names (r1x.project () / "caches/videos")) {
        if (i.rfind (".overlay-", 0) == 0)
            r5x.push_back (i);
    }
    ASSERT_EQ (r5x.size (), 2u);
    const RunResult r6x = r1x.run ();
    ASSERT_EQ (r6x.mExitCode, 0) << r6x.mStderr;
    for (const std::string& i : r5x)
        EXPECT_FALSE (r1x.exists ("caches/videos/" + i)) << i;
    EXPECT_EQ (r1x.read ("results/videos/clip.mp4"), "stand-in video clip.mp4\n");
}

} // namespace
} // namespace video_roi_test
