// The stitching step on a project folder that came from outside: video
// outputs that would file an old video as new, outputs spelt two ways,
// links and special files where the library reads or writes, files the step
// replaces that are links, results filed into a folder that is the cache
// itself, names that are not UTF-8 and a folder it may not write. Each
// refusal ends the run before the job it concerns, naming the file, and
// nothing outside the project is touched.

#include "stitch_run.hpp"
#include "support/hostile_project.hpp"

#include <functional>

namespace stitch_test {
namespace {

// A folder beside the project that a hostile project points into; it must
// look the same after the run. Its picture is a real PNG, so that a source
// read through a link would be read, not refused as no image.
Sentinel outside_folder (const StitchProject& project) {
    Sentinel ret (project.root (), {{"a.json", "{\"outside\":1}"},
                                    {"hdr.json", "outside parameters"},
                                    {"images.json", "outside list"},
                                    {"upload.json", "outside manifest"}});
    write_png (ret.folder () / "s.png", 40, 30);
    ret.remember ();
    return ret;
}

// Panorama p0 and video v0 on "config/a.json"; p0's first source sizes the
// configuration.
void one_of_each (const StitchProject& project, const Members& image = {}, const Members& video = {}) {
    project.stitch_data ({image_record ("p0", "config/a.json", image)}, {video_record ("v0", "config/a.json", video)});
    project.source ("extras/p0/1_0.png");
}

// The run ended with error as its last line and no library call.
void expect_refused (const StitchProject& project, const RunResult& run, const std::string& error) {
    expect_refusal_last (run, error);
    EXPECT_TRUE (project.calls ().empty ());
    EXPECT_FALSE (project.exists ("caches/upload.part6.json"));
}

// A video is filed from caches/videos/ by its file name, so an output named
// anywhere else would file whatever an earlier run left there; the mark of
// undelivered videos there is the step's own and never a video.
TEST (StitchMainHostile, VideoOutputsThatCannotBeFiledAreRefusedAsTheRecordIsRead) {
    for (const auto& [member, value] : std::vector<std::pair<std::string, std::string>>{
             {"dst1", "caches/other/pano_02.mp4"},
             {"dst1", "results/videos/pano_02.mp4"},
             {"dst4", "caches/videos/2024/pano_02.flv"},
             {"dst4", "caches/videos/"},
             {"dst1", "caches/videos/.."},
             {"dst4", "caches/videos/.videos-unfinished"},
         }) {
        SCOPED_TRACE (value);
        const StitchProject r1x;
        r1x.stitch_data ({}, {video_record ("pano_02", "config/a.json", {{member, quoted (value)}})});
        r1x.write ("caches/videos/pano_02.mp4", "old video");
        const RunResult r2x = r1x.run ();
        expect_refused (r1x, r2x, "refused path : " + value + " in " + r1x.path ("caches/stitch_data.json"));
        EXPECT_FALSE (r1x.exists ("caches/images.json"));
        EXPECT_EQ (r1x.read ("caches/videos/pano_02.mp4"), "old video");
        EXPECT_TRUE (folder_names (r1x.project () / "results/videos").empty ());
    }
}

// The old ".mp4" is erased right before the library call, so a call that
// writes nothing leaves nothing to file: the run ends at the missing video
// and the manifest of the earlier run stays.
TEST (StitchMainHostile, VideoThatTheLibraryDoesNotWriteIsNeverFiledFromAnEarlierRun) {
    const StitchProject r1x;
    r1x.stitch_data ({image_record ("p0", "config/a.json")}, {video_record ("pano_02", "config/a.json")});
    r1x.source ("extras/p0/1_0.png");
    r1x.write ("caches/images/p0.jpg", "done");
    r1x.write ("caches/videos/pano_02.mp4", "old video");
    r1x.write ("caches/upload.part6.json", "earlier manifest");
    r1x.control ("fail_write=pano_02.mp4\n");
    const RunResult r2x = r1x.run ();
    EXPECT_EQ (r2x.mExitCode, 1);
    EXPECT_EQ (r1x.calls_of ("TROV_ExecuteVideoStitchHandle").size (), 1u);
    EXPECT_EQ (r2x.mLog.back (), (LogLine{"ERROR", "missing file : " + r1x.path ("caches/videos/pano_02.mp4")}));
    EXPECT_FALSE (r1x.exists ("caches/videos/pano_02.mp4"));
    EXPECT_FALSE (r1x.exists ("results/videos/pano_02.mp4"));
    EXPECT_EQ (r1x.read ("caches/upload.part6.json"), "earlier manifest");
}

// A run that stops after the video pass, here at a folder where the file it
// writes next should go, leaves its videos marked undelivered although
// their outputs stand. The next run stitches them again, files them, lists
// them and takes the mark away.
TEST (StitchMainHostile, VideosOfARunStoppedAfterTheVideoPassAreDeliveredByTheNextRun) {
    for (const std::string i :
         {"caches/videos/videos_hdr_param.json", "results/videos/v0.flv", "caches/upload.part6.json"}) {
        SCOPED_TRACE (i);
        const StitchProject r1x;
        one_of_each (r1x);
        r1x.write ("caches/images/p0.jpg", "done");
        fs::create_directories (r1x.project () / i);
        EXPECT_EQ (r1x.run ().mExitCode, 1);
        EXPECT_TRUE (r1x.exists ("caches/videos/v0.mp4"));
        EXPECT_TRUE (r1x.exists ("caches/videos/.videos-unfinished"));
        fs::remove (r1x.project () / i);
        fs::remove (r1x.current () / "stitch-standin.log");
        const RunResult r2x = r1x.run ();
        ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStdout;
        EXPECT_EQ (r1x.calls_of ("TROV_ExecuteVideoStitchHandle").size (), 1u);
        const std::vector<std::string> r3x = {"v0.mp4", "v0.flv", "videos_hdr_param.json"};
        for (const std::string& k : r3x)
            EXPECT_TRUE (same_inode (r1x.project () / "caches/videos" / k, r1x.project () / "results/videos" / k)) << k;
        EXPECT_EQ (r1x.read ("caches/upload.part6.json"), video_manifest (r3x, 11));
        EXPECT_EQ (folder_names (r1x.project () / "caches/videos"),
                   (std::vector<std::string>{"v0.flv", "v0.mp4", "videos_hdr_param.json"}));
    }
}

// Without the mark a video whose outputs stand is done, even when its
// delivered copies are gone: a finished run is not redone.
TEST (StitchMainHostile, VideosOfAFinishedRunAreNotStitchedAgain) {
    const StitchProject r1x;
    one_of_each (r1x);
    r1x.write ("caches/images/p0.jpg", "done");
    ASSERT_EQ (r1x.run ().mExitCode, 0);
    for (const std::string& i : folder_names (r1x.project () / "results/videos"))
        fs::remove (r1x.project () / "results/videos" / i);
    fs::remove (r1x.current () / "stitch-standin.log");
    const RunResult r2x = r1x.run ();
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStdout;
    EXPECT_TRUE (r1x.calls ().empty ());
    EXPECT_TRUE (folder_names (r1x.project () / "results/videos").empty ());
    EXPECT_EQ (r1x.read ("caches/upload.part6.json"), video_manifest ({}, 11));
}

// A mark that an earlier run left while no record has a video to stitch
// any more delivers nothing and goes with the run's empty manifest.
TEST (StitchMainHostile, MarkLeftWithNoVideoToStitchIsTakenAway) {
    const StitchProject r1x;
    r1x.stitch_data ({}, {video_record ("v0", "config/a.json", {{"dst4", ""}})});
    r1x.write ("caches/videos/.videos-unfinished", "left by a stopped run");
    const RunResult r2x = r1x.run ();
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStdout;
    EXPECT_TRUE (r1x.calls ().empty ());
    EXPECT_FALSE (r1x.exists ("caches/videos/.videos-unfinished"));
    EXPECT_EQ (r1x.read ("caches/upload.part6.json"), video_manifest ({}, 11));
}

// An input of a video that names an output of the run, spelt as it is or
// otherwise, or another name of one of those files, would be erased before
// the library reads it: it is refused before anything is erased.
TEST (StitchMainHostile, VideoInputsThatAreOutputsOfTheRunAreRefused) {
    struct Case {
        std::string mName;
        std::string mMember;
        std::string mValue;
        std::function<void (const StitchProject&)> mSetUp;
    };
    const auto hard_link = [] (const std::string& input, const std::string& output) {
        return [input, output] (const StitchProject& p) {
            fs::create_directories ((p.project () / input).parent_path ());
            fs::create_hard_link (p.project () / output, p.project () / input);
        };
    };
    const std::vector<Case> r1x = {
        {"its own output", "src1", "caches/videos/v0.mp4", {}},
        {"spelt another way", "src2", "caches/videos/./v0.flv", {}},
        {"with the other separator", "src3", "caches\\videos\\v0.mp4", {}},
        {"the mark", "src1", "caches/videos/.videos-unfinished", {}},
        {"a hard link", "src3", "extras/videos/v0_3.mp4", hard_link ("extras/videos/v0_3.mp4", "caches/videos/v0.mp4")},
        {"a link inside the project", "src1", "extras/videos/v0_1.mp4",
         [] (const StitchProject& p) {
             link_at (p.project () / "extras/videos/v0_1.mp4", "../../caches/videos/v0.mp4");
         }},
    };
    for (const Case& i : r1x) {
        SCOPED_TRACE (i.mName);
        const StitchProject r2x;
        one_of_each (r2x, {}, {{i.mMember, quoted (json_text (i.mValue))}});
        r2x.write ("caches/images/p0.jpg", "done");
        r2x.write ("caches/videos/v0.mp4", "old video");
        if (i.mSetUp)
            i.mSetUp (r2x);
        expect_refused (r2x, r2x.run (), "refused path : " + i.mValue + " in " + r2x.path ("caches/stitch_data.json"));
        EXPECT_EQ (r2x.read ("caches/videos/v0.mp4"), "old video");
        EXPECT_FALSE (r2x.exists ("caches/videos/.videos-unfinished"));
    }
}

// Two selected records whose outputs are one file, however it is spelt, are
// refused before any library call.
TEST (StitchMainHostile, OutputsSpeltTwoWaysAreOneOutput) {
    struct Case {
        std::vector<std::string> mImages;
        std::vector<std::string> mVideos;
        std::string mSecond;
    };
    std::vector<Case> r1x;
    for (const std::string i : {"caches/images/./p0.jpg", "caches//images/p0.jpg", "caches/images/p0.jpg/"})
        r1x.push_back (
            {{image_record ("p0", "config/a.json"), image_record ("p1", "config/a.json", {{"dst1", quoted (i)}})},
             {},
             i});
    // Either separator names a file of caches/videos/; in JSON the
    // backslash is escaped.
    r1x.push_back ({{},
                    {video_record ("v0", "config/a.json"),
                     video_record ("v1", "config/a.json", {{"dst4", quoted ("caches\\\\videos\\\\v0.flv")}})},
                    "caches\\videos\\v0.flv"});
    for (const Case& i : r1x) {
        SCOPED_TRACE (i.mSecond);
        const StitchProject r2x;
        r2x.stitch_data (i.mImages, i.mVideos);
        expect_refused (r2x, r2x.run (),
                        "refused duplicate output : " + i.mSecond + " in " + r2x.path ("caches/stitch_data.json"));
    }
}

// Every path the library gets, checked as the records are selected: the
// step's folders, the outputs, the sources and the configuration. A pipe
// never hangs the run.
TEST (StitchMainHostile, LinksAndSpecialFilesAreRefusedBeforeTheJobs) {
    struct Case {
        std::string mName;
        Members mImage;
        Members mVideo;
        // Whether the image is stitched already, so that the video job is
        // the one that would use the path.
        bool mImageDone;
        std::function<void (const StitchProject&, const fs::path&)> mSetUp;
        std::string mError;
    };
    const std::vector<Case> r1x = {
        {"images folder outside",
         {},
         {},
         false,
         link_setup ("caches/images", ""),
         "outside the project : W/caches/images"},
        {"results folder outside",
         {},
         {},
         false,
         link_setup ("results/videos", ""),
         "outside the project : W/results/videos"},
        {"dangling link at the panorama",
         {},
         {},
         false,
         link_setup ("caches/images/p0.jpg", "new.jpg"),
         "not a regular file : W/caches/images/p0.jpg"},
        {"sizing source outside",
         {},
         {},
         false,
         link_setup ("extras/p0/1_0.png", "s.png"),
         "outside the project : W/extras/p0/1_0.png"},
        {"source a folder", {{"src1_3", quoted ("extras")}}, {}, false, {}, "not a regular file : W/extras"},
        {"HDR source a pipe",
         {{"hdr", "true"}},
         {},
         false,
         pipe_setup ("extras/p0/2_3.png"),
         "not a regular file : W/extras/p0/2_3.png"},
        {"configuration outside",
         {},
         {},
         false,
         link_setup ("config/a.json", "a.json"),
         "outside the project : W/config/a.json"},
        {"dangling link at a video",
         {},
         {},
         true,
         link_setup ("caches/videos/v0.flv", "new.flv"),
         "not a regular file : W/caches/videos/v0.flv"},
        {"video source a pipe",
         {},
         {},
         true,
         pipe_setup ("extras/videos/v0_2.mp4"),
         "not a regular file : W/extras/videos/v0_2.mp4"},
        {"video source outside",
         {},
         {},
         true,
         link_setup ("extras/videos/v0_3.mp4", "a.json"),
         "outside the project : W/extras/videos/v0_3.mp4"},
        {"stitch data missing",
         {},
         {},
         false,
         [] (const StitchProject& p, const fs::path&) { fs::remove (p.project () / "caches/stitch_data.json"); },
         "missing file : W/caches/stitch_data.json"},
    };
    for (const Case& i : r1x) {
        SCOPED_TRACE (i.mName);
        const StitchProject r2x;
        const Sentinel r3x = outside_folder (r2x);
        one_of_each (r2x, i.mImage, i.mVideo);
        if (i.mImageDone)
            r2x.write ("caches/images/p0.jpg", "done");
        if (i.mSetUp)
            i.mSetUp (r2x, r3x.folder ());
        const RunResult r4x = r2x.run ();
        expect_refused (r2x, r4x, with_working_path (i.mError, r2x.working_path ()));
        // The image list is written only after the image selection.
        EXPECT_EQ (r2x.exists ("caches/images.json"), i.mImageDone);
        r3x.expect_untouched ();
    }
}

// The first source of a configuration is decoded to learn its size: one
// that is missing or does not decode is named before the decoder's own
// check fails, and nothing is stitched.
TEST (StitchMainHostile, SizingSourceThatDoesNotDecodeIsNamed) {
    const std::string r1x = "W/extras/p0/1_0.png";
    for (const auto& [name, error] : std::vector<std::pair<std::string, std::string>>{
             {"cut to 40 bytes", "not a valid image : " + r1x},
             {"no image", "not a valid image : " + r1x},
             {"empty", "not a valid image : " + r1x},
             {"missing", "missing file : " + r1x},
         }) {
        SCOPED_TRACE (name);
        const StitchProject r2x;
        one_of_each (r2x);
        const fs::path r3x = r2x.project () / "extras/p0/1_0.png";
        if (name == "cut to 40 bytes")
            fs::resize_file (r3x, 40);
        if (name == "no image")
            write_file (r3x, "not an image");
        if (name == "empty")
            write_file (r3x, "");
        if (name == "missing")
            fs::remove (r3x);
        const RunResult r4x = r2x.run ();
        EXPECT_EQ (r4x.mExitCode, 1);
        // The image codec may complain first.
        EXPECT_NE (r4x.mStderr.find ("dynamic_assert failed : !rax.empty () : at "), std::string::npos) << r4x.mStderr;
        expect_last_lines (r4x, {{"PRINT", ""}, {"ERROR", error}}, r2x.working_path ());
        // The stitcher's handle is made before the sizes are learnt; nothing
        // is initialised or stitched.
        std::vector<std::string> r5x;
        for (const Call& k : r2x.calls ())
            r5x.push_back (k.at (0));
        EXPECT_EQ (r5x,
                   (std::vector<std::string>{"TROV_CreateOptFlowStitchHandle", "TROV_DestroyOptFlowStitchHandle"}));
        EXPECT_FALSE (r2x.exists ("caches/upload.part6.json"));
        EXPECT_TRUE (folder_names (r2x.project () / "caches/images").empty ());
        EXPECT_TRUE (folder_names (r2x.project () / "results/videos").empty ());
    }
}

// The three files the step replaces are links to files outside: each link
// is replaced by the new file and its target stays as it was.
TEST (StitchMainHostile, WrittenFilesReplaceALinkAndLeaveItsTarget) {
    const StitchProject r1x;
    const Sentinel r2x = outside_folder (r1x);
    one_of_each (r1x);
    for (const auto& [file, target] :
         std::vector<std::pair<std::string, std::string>>{{"caches/images.json", "images.json"},
                                                          {"caches/videos/videos_hdr_param.json", "hdr.json"},
                                                          {"caches/upload.part6.json", "upload.json"}})
        link_at (r1x.project () / file, r2x.folder () / target);
    const RunResult r3x = r1x.run ();
    ASSERT_EQ (r3x.mExitCode, 0) << r3x.mStderr;
    r2x.expect_untouched ();
    for (const std::string i :
         {"caches/images.json", "caches/videos/videos_hdr_param.json", "caches/upload.part6.json"}) {
        EXPECT_TRUE (fs::is_regular_file (fs::symlink_status (r1x.project () / i))) << i;
        EXPECT_EQ (r1x.read (i).substr (0, 3), "{\r\n") << i;
    }
    EXPECT_NE (r1x.read ("caches/upload.part6.json").find ("videos\\/v0.mp4"), std::string::npos);
    EXPECT_TRUE (same_inode (r1x.project () / "caches/videos/videos_hdr_param.json",
                             r1x.project () / "results/videos/videos_hdr_param.json"));
}

// Links that stay inside the project are ordinary folders and files.
TEST (StitchMainHostile, LinksInsideTheProjectAreFollowed) {
    const StitchProject r1x;
    one_of_each (r1x);
    fs::create_directories (r1x.project () / "store/panoramas");
    link_at (r1x.project () / "caches/images", "../store/panoramas");
    r1x.source ("raw/p0.png", 24, 16);
    link_at (r1x.project () / "extras/p0/1_0.png", "../../raw/p0.png");
    const RunResult r2x = r1x.run ();
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
    EXPECT_EQ (r1x.calls_of ("TROV_InitOptFlowStitchHandle").begin ()->at (4), "24");
    EXPECT_EQ (r1x.calls_of ("TROV_ExecuteOptFlowStitchHandle").begin ()->at (7), r1x.path ("caches/images/p0.jpg"));
    EXPECT_EQ (folder_names (r1x.project () / "store/panoramas"), (std::vector<std::string>{"p0.jpg"}));
}

// results/videos is the video cache itself: filing finds every result
// already in place, removes nothing and leaves no temporary name.
TEST (StitchMainHostile, FilingIntoResultsThatAreTheCacheKeepsTheVideos) {
    const StitchProject r1x;
    one_of_each (r1x);
    r1x.write ("caches/images/p0.jpg", "done");
    link_at (r1x.project () / "results/videos", "../caches/videos");
    const RunResult r2x = r1x.run ();
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
    EXPECT_EQ (folder_names (r1x.project () / "caches/videos"),
               (std::vector<std::string>{"v0.flv", "v0.mp4", "videos_hdr_param.json"}));
    EXPECT_EQ (r1x.read ("caches/videos/v0.mp4"),
               "written by the stitching stand-in's TROV_ExecuteVideoStitchHandle\n");
    EXPECT_TRUE (fs::is_symlink (r1x.project () / "results/videos"));
    EXPECT_NE (r1x.read ("caches/upload.part6.json").find ("videos\\/v0.flv"), std::string::npos);
}

// A name that is not UTF-8 is refused with its bytes, never read as an
// empty name.
TEST (StitchMainHostile, NamesThatAreNotUtf8AreRefusedWithTheirBytes) {
    for (const bool video : {false, true}) {
        SCOPED_TRACE (video);
        const StitchProject r1x;
        const Members r2x = {{"name", quoted ("A\xFF\xC3")}};
        one_of_each (r1x, video ? Members{} : r2x, video ? r2x : Members{});
        const RunResult r3x = r1x.run ();
        expect_refused (r1x, r3x, "refused text : name = 41 FF C3 in " + r1x.path ("caches/stitch_data.json"));
        EXPECT_FALSE (r1x.exists ("caches/images.json"));
    }
}

// A user who may not write the video cache: the run ends naming the first
// file that could not be saved there, the mark written before the video
// job, which is never run.
TEST (StitchMainHostile, UnwritableVideoFolderNamesTheFile) {
    if (const std::string& r1x = unprivileged_run_blocked (); !r1x.empty ())
        GTEST_SKIP () << r1x;
    const StitchProject r1x;
    r1x.stitch_data ({}, {video_record ("v0", "config/a.json")});
    r1x.write ("caches/videos/kept.txt", "kept");
    open_to_everyone (r1x.root ());
    if (!make_read_only (r1x.project () / "caches/videos"))
        GTEST_SKIP () << "this user writes into a read-only folder";
    RunOptions r2x;
    r2x.mUnprivileged = true;
    const RunResult r3x = r1x.run (r2x);
    fs::permissions (r1x.project () / "caches/videos", fs::perms::all);
    EXPECT_EQ (r3x.mExitCode, 1);
    EXPECT_TRUE (
        r3x.logged_prefix ("ERROR", "file not saved : " + r1x.path ("caches/videos/.videos-unfinished") + " : "))
        << r3x.mStdout;
    EXPECT_TRUE (r1x.calls ().empty ());
    EXPECT_EQ (r1x.read ("caches/videos/kept.txt"), "kept");
    EXPECT_FALSE (r1x.exists ("caches/upload.part6.json"));
}

} // namespace
} // namespace stitch_test
