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
        const ProjectFolder folder;
        folder.prepare ();
        fs::create_directories (folder.project () / "caches/videos");
        const Sentinel sentinel = video_sentinel (folder.root ());
        i.mSetup (folder, sentinel.folder ());
        const RunResult run = folder.run ();
        expect_assertion_refused (run, "", {{"ERROR", i.mError}}, folder.working_path ());
        EXPECT_FALSE (run.logged ({"INFO", "ACT_mSaveVideoROIImage"}));
        EXPECT_FALSE (fs::exists (folder.overlay_log ()));
        EXPECT_FALSE (folder.exists ("caches/videos/p1-ROI.jpg"));
        EXPECT_FALSE (folder.exists ("caches/upload.part10.json"));
        sentinel.expect_untouched ();
    }
}

// The video or the panorama is another name of an output that the run
// erases before the script writes it: it is refused before anything is
// erased or written.
TEST (VideoROIHostile, InputsThatAreOutputsOfTheRunAreRefused) {
    for (const auto& [input, output] : {std::pair<std::string, std::string> ("extras/clip.webm", "clip.mp4"),
                                        std::pair<std::string, std::string> ("extras/p1.jpg", "clip.flv")}) {
        SCOPED_TRACE (input);
        const ProjectFolder folder;
        folder.prepare ();
        folder.write ("extras/clip.webm", "video");
        fs::create_directories (folder.project () / "caches/videos");
        fs::create_hard_link (folder.project () / input, folder.project () / "caches/videos" / output);
        const RunResult run = folder.run ();
        expect_refusal_last (run,
                             "refused path : " + input + " in " + folder.working_path () + "extras/video-ROI.json");
        EXPECT_FALSE (fs::exists (folder.overlay_log ()));
        EXPECT_EQ (folder_names (folder.project () / "caches/videos"), (std::vector<std::string>{output}));
        EXPECT_FALSE (folder.exists ("caches/upload.part10.json"));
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
        const ProjectFolder folder;
        folder.prepare ();
        fs::remove (folder.project () / "extras/video-ROI.json");
        if (!text.empty ())
            folder.write ("extras/video-ROI.json", text);
        const RunResult run = folder.run ();
        EXPECT_EQ (run.mExitCode, 1);
        expect_last_lines (run, {{"INFO", "CON_mVideoROIJson"}, {"PRINT", ""}, {"ERROR", error}},
                           folder.working_path ());
    }
}

// A panorama that is not there, or no image, is named before the read's
// own check fails.
TEST (VideoROIHostile, PanoramaThatCannotBeReadIsNamed) {
    for (const auto& [bytes, error] : {std::pair<std::string, std::string> ("", "missing file : "),
                                       std::pair<std::string, std::string> ("not an image", "not a valid image : ")}) {
        SCOPED_TRACE (error);
        const ProjectFolder folder;
        folder.prepare ();
        fs::remove (folder.project () / "extras/p1.jpg");
        if (!bytes.empty ())
            folder.write ("extras/p1.jpg", bytes);
        const RunResult run = folder.run ();
        expect_assertion_refused (run, "!rax.empty () : at ",
                                  {{"INFO", "CON_mVideoROIImage"}, {"PRINT", ""}, {"ERROR", error + "W/extras/p1.jpg"}},
                                  folder.working_path ());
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
    const std::string width_refused = "mWidth[0] > 0 && mWidth[0] < r1x[0] : at ";
    const std::string height_refused = "mWidth[1] > 0 && mWidth[1] < r1x[1] : at ";
    // On the 1000 x 500 panorama.
    for (const Case& i : std::vector<Case>{
             {"one row", 0.1, 0.4, 0.9, 0.4, "800 x 0", height_refused},
             {"two fractions on one row", 0.1, 0.4, 0.9, 0.4001, "800 x 0", height_refused},
             {"upper bound above the lower", 0.1, 0.6, 0.9, 0.2, "800 x -200", height_refused},
             {"one column", 0.3, 0.2, 0.3, 0.6, "0 x 200", width_refused},
             {"all zero", 0, 0, 0, 0, "0 x 0", width_refused},
         }) {
        SCOPED_TRACE (i.mName);
        const ProjectFolder folder;
        folder.prepare ();
        folder.request ("clip", "p1", i.mLeft, i.mLower, i.mRight, i.mUpper);
        const RunResult run = folder.run ();
        expect_assertion_refused (
            run, i.mCondition,
            {{"INFO", "CON_mVideoROIRect"},
             {"PRINT", ""},
             {"ERROR", "refused value : rect = " + i.mSize + " pixels in W/extras/video-ROI.json"}},
            folder.working_path ());
        EXPECT_FALSE (fs::exists (folder.overlay_log ()));
        EXPECT_TRUE (folder_names (folder.project () / "caches/videos").empty ());
        EXPECT_TRUE (folder_names (folder.project () / "results/videos").empty ());
        EXPECT_FALSE (folder.exists ("caches/upload.part10.json"));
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
        const ProjectFolder folder;
        folder.prepare ();
        folder.write ("extras/video-ROI.json", "{\"name\":\"clip\",\"panoId\":\"p1\",\"rect\":{\"leftBottom\":{" +
                                                   i.mLeftBottom + "},\"rightTop\":{" + i.mRightTop + "}}}");
        const RunResult run = folder.run ();
        expect_assertion_refused (
            run, "std::isfinite (u) && std::isfinite (v) : at ",
            {{"INFO", "CON_mVideoROIRect"},
             {"PRINT", ""},
             {"ERROR", "refused value : " + i.mError + " in W/extras/video-ROI.json : not finite"}},
            folder.working_path ());
        EXPECT_FALSE (fs::exists (folder.overlay_log ()));
        EXPECT_TRUE (folder_names (folder.project () / "caches/videos").empty ());
    }
}

// The step replaces its own region image, so a link there is replaced by
// the image, and what it pointed at stays as it was.
TEST (VideoROIHostile, RegionImageLinkIsReplacedNotFollowed) {
    const ProjectFolder folder;
    folder.prepare ();
    const Sentinel sentinel = video_sentinel (folder.root ());
    relative_link_at (folder.project () / "caches/videos/p1-ROI.jpg", sentinel.folder () / "secret.txt");
    const RunResult run = folder.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    sentinel.expect_untouched ();
    const fs::path region_image = folder.project () / "caches/videos/p1-ROI.jpg";
    EXPECT_FALSE (fs::is_symlink (region_image));
    EXPECT_EQ (cv::imread (region_image.string (), cv::IMREAD_UNCHANGED).size (), cv::Size (200, 200));
}

// Filing into a results folder that is the cache itself links each video
// onto itself: it stays, and no temporary name is left beside it.
TEST (VideoROIHostile, ResultsFolderLinkedIntoTheCacheKeepsTheVideos) {
    const ProjectFolder folder;
    folder.prepare ();
    fs::create_directories (folder.project () / "caches/videos");
    link_at (folder.project () / "results/videos", "../caches/videos");
    const RunResult run = folder.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    EXPECT_EQ (folder_names (folder.project () / "caches/videos"),
               (std::vector<std::string>{"clip.flv", "clip.mp4", "p1-ROI.jpg"}));
    EXPECT_EQ (folder.read ("caches/videos/clip.mp4"), "stand-in video clip.mp4\n");
    EXPECT_EQ (folder.read ("caches/videos/clip.flv"), "stand-in video clip.flv\n");
    EXPECT_EQ (folder.read ("caches/upload.part10.json"), overlay_manifest ("clip.mp4", "clip.flv"));
}

// A user who may not write the output folder learns which file was not
// saved and why; the script never runs.
TEST (VideoROIHostile, UnwritableOutputFolderNamesTheRegionImage) {
    if (const std::string& blocked = unprivileged_run_blocked (); !blocked.empty ())
        GTEST_SKIP () << blocked;
    const ProjectFolder folder;
    folder.prepare ();
    fs::create_directories (folder.project () / "caches/videos");
    fs::create_directories (folder.project () / "results/videos");
    open_to_everyone (folder.root ());
    if (!make_read_only (folder.project () / "caches/videos"))
        GTEST_SKIP () << "this user writes a read-only folder all the same";
    const RunResult run = folder.run ("both", "0", "", true);
    fs::permissions (folder.project () / "caches/videos", fs::perms::all);
    EXPECT_EQ (run.mExitCode, 1);
    EXPECT_EQ (run.last_lines (2),
               (std::vector<LogLine>{{"INFO", "ACT_mSaveVideoROIImage"},
                                     {"ERROR", "file not saved : " + folder.working_path () +
                                                   "caches/videos/p1-ROI.jpg : Permission denied"}}));
    EXPECT_FALSE (fs::exists (folder.overlay_log ()));
    EXPECT_TRUE (folder_names (folder.project () / "caches/videos").empty ());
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
        const ProjectFolder folder;
        folder.prepare ();
        folder.request (i.mName, i.mPanoId, 0.9, 0.2, 0.1, 0.6);
        const RunResult run = folder.run ();
        expect_assertion_refused (run, "valid_utf8 : at ",
                                  {{"INFO", "CON_mVideoROIData"}, {"PRINT", ""}, {"ERROR", i.mError}},
                                  folder.working_path ());
        EXPECT_FALSE (fs::exists (folder.overlay_log ()));
        EXPECT_TRUE (folder_names (folder.project () / "caches/videos").empty ());
    }
}

// A name too long for what it becomes ends the run where it did before,
// now after a line that names the request, the member and the problem.
TEST (VideoROIHostile, OverlongNamesAreNamedWhereTheRunEnds) {
    const ProjectFolder reference;
    const std::string limit = std::to_string (file_name_limit (reference.project ()));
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
    const std::string name_refused = "refused value : name in W/extras/video-ROI.json : makes ";
    const std::string pano_refused = "refused value : panoId in W/extras/video-ROI.json : makes ";
    // The command's nine words joined by blanks; every project's working
    // path has the same length.
    const std::string w = reference.working_path ();
    const std::string command_length =
        std::to_string (("overlay-ffmpeg -s " + w + "extras/" + n5000 + ".webm -p " + w +
                         "caches/videos/p1-ROI.jpg -o " + w + "caches/videos -n " + n5000)
                            .size ());
    for (const Case& i : std::vector<Case>{
             // The script writes nothing, so filing finds nothing.
             {n300,
              "p1",
              {{"PRINT", ""},
               {"ERROR", name_refused + "a file name of 304 bytes, more than " + limit},
               {"PRINT", ""},
               {"ERROR", "missing file : W/caches/videos/" + n300 + ".mp4"}},
              "false"},
             {n5000,
              "p1",
              {{"DEBUG", "bash overlay-ffmpeg"},
               {"PRINT", ""},
               {"ERROR", name_refused + "an overlay command of " + command_length + " characters, more than 8194"}},
              "mWrite < mStream.size ()"},
             // No panorama can have that name.
             {"clip",
              p5000,
              {{"INFO", "CON_mVideoROIImage"},
               {"PRINT", ""},
               {"ERROR", pano_refused + "a file name of 5004 bytes, more than " + limit}},
              "!rax.empty ()"},
             // The panorama's name fits, its region image's does not.
             {"clip",
              p250,
              {{"INFO", "ACT_mSaveVideoROIImage"},
               {"PRINT", ""},
               {"ERROR", pano_refused + "a file name of 258 bytes, more than " + limit},
               {"ERROR", "file not saved : W/caches/videos/" + p250 + "-ROI.jpg : File name too long"}},
              ""},
         }) {
        SCOPED_TRACE (i.mTail.back ().mMessage.substr (0, 80));
        const ProjectFolder folder;
        folder.prepare (i.mName, i.mPanoId);
        const RunResult run = folder.run ();
        EXPECT_EQ (run.mExitCode, 1);
        // The script's own complaints may come first.
        EXPECT_NE (run.mStderr.find ("dynamic_assert failed : " + i.mCondition), std::string::npos) << run.mStderr;
        expect_last_lines (run, i.mTail, folder.working_path ());
    }
}

// An overlay killed midway, the shipped script with everything it started,
// leaves its temporaries in the output folder; the next run removes them,
// since nobody holds them any more, and delivers the videos. The script's
// ffmpeg here is the test's own, which tells that it runs and waits.
TEST (VideoROIHostile, TemporariesOfAKilledOverlayAreRemovedByTheNextRun) {
    const ProjectFolder folder;
    folder.prepare ();
    folder.write ("extras/clip.webm", "video");
    const fs::path bin = folder.root () / "bin";
    const fs::path encoding = folder.root () / "encoding";
    write_file (bin / "ffmpeg", "#!/bin/sh\n: > '" + encoding.string () + "'\nexec sleep 60\n");
    fs::permissions (bin / "ffmpeg", fs::perms (0755));
    RunOptions options;
    options.mCurrent = folder.current ();
    options.mEnvironment = {{"PATH", bin.string () + ":" + BIN_DIR.string () + ":/usr/bin:/bin"}};
    ASSERT_TRUE (run_step_killed_at ("VideoROIProcess", folder.project (), encoding, options));
    std::vector<std::string> temporaries;
    for (const std::string& i : folder_names (folder.project () / "caches/videos")) {
        if (i.rfind (".overlay-", 0) == 0)
            temporaries.push_back (i);
    }
    ASSERT_EQ (temporaries.size (), 2u);
    const RunResult run = folder.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    for (const std::string& i : temporaries)
        EXPECT_FALSE (folder.exists ("caches/videos/" + i)) << i;
    EXPECT_EQ (folder.read ("results/videos/clip.mp4"), "stand-in video clip.mp4\n");
}

} // namespace
} // namespace video_roi_test
