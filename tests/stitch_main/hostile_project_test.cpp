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
        const StitchProject project;
        project.stitch_data ({}, {video_record ("pano_02", "config/a.json", {{member, quoted (value)}})});
        project.write ("caches/videos/pano_02.mp4", "old video");
        const RunResult run = project.run ();
        expect_refused (project, run, "refused path : " + value + " in " + project.path ("caches/stitch_data.json"));
        EXPECT_FALSE (project.exists ("caches/images.json"));
        EXPECT_EQ (project.read ("caches/videos/pano_02.mp4"), "old video");
        EXPECT_TRUE (folder_names (project.project () / "results/videos").empty ());
    }
}

// The old ".mp4" is erased right before the library call, so a call that
// writes nothing leaves nothing to file: the run ends at the missing video
// and the manifest of the earlier run stays.
TEST (StitchMainHostile, VideoThatTheLibraryDoesNotWriteIsNeverFiledFromAnEarlierRun) {
    const StitchProject project;
    project.stitch_data ({image_record ("p0", "config/a.json")}, {video_record ("pano_02", "config/a.json")});
    project.source ("extras/p0/1_0.png");
    project.write ("caches/images/p0.jpg", "done");
    project.write ("caches/videos/pano_02.mp4", "old video");
    project.write ("caches/upload.part6.json", "earlier manifest");
    project.control ("fail_write=pano_02.mp4\n");
    const RunResult run = project.run ();
    EXPECT_EQ (run.mExitCode, 1);
    EXPECT_EQ (project.calls_of ("TROV_ExecuteVideoStitchHandle").size (), 1u);
    EXPECT_EQ (run.mLog.back (), (LogLine{"ERROR", "missing file : " + project.path ("caches/videos/pano_02.mp4")}));
    EXPECT_FALSE (project.exists ("caches/videos/pano_02.mp4"));
    EXPECT_FALSE (project.exists ("results/videos/pano_02.mp4"));
    EXPECT_EQ (project.read ("caches/upload.part6.json"), "earlier manifest");
}

// A run that stops after the video pass, here at a folder where the file it
// writes next should go, leaves its videos marked undelivered although
// their outputs stand. The next run stitches them again, files them, lists
// them and takes the mark away.
TEST (StitchMainHostile, VideosOfARunStoppedAfterTheVideoPassAreDeliveredByTheNextRun) {
    for (const std::string i :
         {"caches/videos/videos_hdr_param.json", "results/videos/v0.flv", "caches/upload.part6.json"}) {
        SCOPED_TRACE (i);
        const StitchProject project;
        one_of_each (project);
        project.write ("caches/images/p0.jpg", "done");
        fs::create_directories (project.project () / i);
        EXPECT_EQ (project.run ().mExitCode, 1);
        EXPECT_TRUE (project.exists ("caches/videos/v0.mp4"));
        EXPECT_TRUE (project.exists ("caches/videos/.videos-unfinished"));
        fs::remove (project.project () / i);
        fs::remove (project.current () / "stitch-standin.log");
        const RunResult run = project.run ();
        ASSERT_EQ (run.mExitCode, 0) << run.mStdout;
        EXPECT_EQ (project.calls_of ("TROV_ExecuteVideoStitchHandle").size (), 1u);
        const std::vector<std::string> filed = {"v0.mp4", "v0.flv", "videos_hdr_param.json"};
        for (const std::string& k : filed)
            EXPECT_TRUE (
                same_inode (project.project () / "caches/videos" / k, project.project () / "results/videos" / k))
                << k;
        EXPECT_EQ (project.read ("caches/upload.part6.json"), video_manifest (filed, 11));
        EXPECT_EQ (folder_names (project.project () / "caches/videos"),
                   (std::vector<std::string>{"v0.flv", "v0.mp4", "videos_hdr_param.json"}));
    }
}

// Without the mark a video whose outputs stand is done, even when its
// delivered copies are gone: a finished run is not redone.
TEST (StitchMainHostile, VideosOfAFinishedRunAreNotStitchedAgain) {
    const StitchProject project;
    one_of_each (project);
    project.write ("caches/images/p0.jpg", "done");
    ASSERT_EQ (project.run ().mExitCode, 0);
    for (const std::string& i : folder_names (project.project () / "results/videos"))
        fs::remove (project.project () / "results/videos" / i);
    fs::remove (project.current () / "stitch-standin.log");
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStdout;
    EXPECT_TRUE (project.calls ().empty ());
    EXPECT_TRUE (folder_names (project.project () / "results/videos").empty ());
    EXPECT_EQ (project.read ("caches/upload.part6.json"), video_manifest ({}, 11));
}

// A mark that an earlier run left while no record has a video to stitch
// any more delivers nothing and goes with the run's empty manifest.
TEST (StitchMainHostile, MarkLeftWithNoVideoToStitchIsTakenAway) {
    const StitchProject project;
    project.stitch_data ({}, {video_record ("v0", "config/a.json", {{"dst4", ""}})});
    project.write ("caches/videos/.videos-unfinished", "left by a stopped run");
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStdout;
    EXPECT_TRUE (project.calls ().empty ());
    EXPECT_FALSE (project.exists ("caches/videos/.videos-unfinished"));
    EXPECT_EQ (project.read ("caches/upload.part6.json"), video_manifest ({}, 11));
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
    const std::vector<Case> cases = {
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
    for (const Case& i : cases) {
        SCOPED_TRACE (i.mName);
        const StitchProject project;
        one_of_each (project, {}, {{i.mMember, quoted (json_text (i.mValue))}});
        project.write ("caches/images/p0.jpg", "done");
        project.write ("caches/videos/v0.mp4", "old video");
        if (i.mSetUp)
            i.mSetUp (project);
        expect_refused (project, project.run (),
                        "refused path : " + i.mValue + " in " + project.path ("caches/stitch_data.json"));
        EXPECT_EQ (project.read ("caches/videos/v0.mp4"), "old video");
        EXPECT_FALSE (project.exists ("caches/videos/.videos-unfinished"));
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
    std::vector<Case> cases;
    for (const std::string i : {"caches/images/./p0.jpg", "caches//images/p0.jpg", "caches/images/p0.jpg/"})
        cases.push_back (
            {{image_record ("p0", "config/a.json"), image_record ("p1", "config/a.json", {{"dst1", quoted (i)}})},
             {},
             i});
    // Either separator names a file of caches/videos/; in JSON the
    // backslash is escaped.
    cases.push_back ({{},
                      {video_record ("v0", "config/a.json"),
                       video_record ("v1", "config/a.json", {{"dst4", quoted ("caches\\\\videos\\\\v0.flv")}})},
                      "caches\\videos\\v0.flv"});
    for (const Case& i : cases) {
        SCOPED_TRACE (i.mSecond);
        const StitchProject project;
        project.stitch_data (i.mImages, i.mVideos);
        expect_refused (project, project.run (),
                        "refused duplicate output : " + i.mSecond + " in " + project.path ("caches/stitch_data.json"));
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
    const std::vector<Case> cases = {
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
    for (const Case& i : cases) {
        SCOPED_TRACE (i.mName);
        const StitchProject project;
        const Sentinel outside = outside_folder (project);
        one_of_each (project, i.mImage, i.mVideo);
        if (i.mImageDone)
            project.write ("caches/images/p0.jpg", "done");
        if (i.mSetUp)
            i.mSetUp (project, outside.folder ());
        const RunResult run = project.run ();
        expect_refused (project, run, with_working_path (i.mError, project.working_path ()));
        // The image list is written only after the image selection.
        EXPECT_EQ (project.exists ("caches/images.json"), i.mImageDone);
        outside.expect_untouched ();
    }
}

// The first source of a configuration is decoded to learn its size: one
// that is missing or does not decode is named before the decoder's own
// check fails, and nothing is stitched.
TEST (StitchMainHostile, SizingSourceThatDoesNotDecodeIsNamed) {
    const std::string sizing_source = "W/extras/p0/1_0.png";
    for (const auto& [name, error] : std::vector<std::pair<std::string, std::string>>{
             {"cut to 40 bytes", "not a valid image : " + sizing_source},
             {"no image", "not a valid image : " + sizing_source},
             {"empty", "not a valid image : " + sizing_source},
             {"missing", "missing file : " + sizing_source},
         }) {
        SCOPED_TRACE (name);
        const StitchProject project;
        one_of_each (project);
        const fs::path source_file = project.project () / "extras/p0/1_0.png";
        if (name == "cut to 40 bytes")
            fs::resize_file (source_file, 40);
        if (name == "no image")
            write_file (source_file, "not an image");
        if (name == "empty")
            write_file (source_file, "");
        if (name == "missing")
            fs::remove (source_file);
        const RunResult run = project.run ();
        EXPECT_EQ (run.mExitCode, 1);
        // The image codec may complain first.
        EXPECT_NE (run.mStderr.find ("dynamic_assert failed : !rax.empty () : at "), std::string::npos) << run.mStderr;
        expect_last_lines (run, {{"PRINT", ""}, {"ERROR", error}}, project.working_path ());
        // The stitcher's handle is made before the sizes are learnt; nothing
        // is initialised or stitched.
        std::vector<std::string> entries;
        for (const Call& k : project.calls ())
            entries.push_back (k.at (0));
        EXPECT_EQ (entries,
                   (std::vector<std::string>{"TROV_CreateOptFlowStitchHandle", "TROV_DestroyOptFlowStitchHandle"}));
        EXPECT_FALSE (project.exists ("caches/upload.part6.json"));
        EXPECT_TRUE (folder_names (project.project () / "caches/images").empty ());
        EXPECT_TRUE (folder_names (project.project () / "results/videos").empty ());
    }
}

// The three files the step replaces are links to files outside: each link
// is replaced by the new file and its target stays as it was.
TEST (StitchMainHostile, WrittenFilesReplaceALinkAndLeaveItsTarget) {
    const StitchProject project;
    const Sentinel outside = outside_folder (project);
    one_of_each (project);
    for (const auto& [file, target] :
         std::vector<std::pair<std::string, std::string>>{{"caches/images.json", "images.json"},
                                                          {"caches/videos/videos_hdr_param.json", "hdr.json"},
                                                          {"caches/upload.part6.json", "upload.json"}})
        link_at (project.project () / file, outside.folder () / target);
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    outside.expect_untouched ();
    for (const std::string i :
         {"caches/images.json", "caches/videos/videos_hdr_param.json", "caches/upload.part6.json"}) {
        EXPECT_TRUE (fs::is_regular_file (fs::symlink_status (project.project () / i))) << i;
        EXPECT_EQ (project.read (i).substr (0, 3), "{\r\n") << i;
    }
    EXPECT_NE (project.read ("caches/upload.part6.json").find ("videos\\/v0.mp4"), std::string::npos);
    EXPECT_TRUE (same_inode (project.project () / "caches/videos/videos_hdr_param.json",
                             project.project () / "results/videos/videos_hdr_param.json"));
}

// Links that stay inside the project are ordinary folders and files.
TEST (StitchMainHostile, LinksInsideTheProjectAreFollowed) {
    const StitchProject project;
    one_of_each (project);
    fs::create_directories (project.project () / "store/panoramas");
    link_at (project.project () / "caches/images", "../store/panoramas");
    project.source ("raw/p0.png", 24, 16);
    link_at (project.project () / "extras/p0/1_0.png", "../../raw/p0.png");
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    EXPECT_EQ (project.calls_of ("TROV_InitOptFlowStitchHandle").begin ()->at (4), "24");
    EXPECT_EQ (project.calls_of ("TROV_ExecuteOptFlowStitchHandle").begin ()->at (7),
               project.path ("caches/images/p0.jpg"));
    EXPECT_EQ (folder_names (project.project () / "store/panoramas"), (std::vector<std::string>{"p0.jpg"}));
}

// results/videos is the video cache itself: filing finds every result
// already in place, removes nothing and leaves no temporary name.
TEST (StitchMainHostile, FilingIntoResultsThatAreTheCacheKeepsTheVideos) {
    const StitchProject project;
    one_of_each (project);
    project.write ("caches/images/p0.jpg", "done");
    link_at (project.project () / "results/videos", "../caches/videos");
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    EXPECT_EQ (folder_names (project.project () / "caches/videos"),
               (std::vector<std::string>{"v0.flv", "v0.mp4", "videos_hdr_param.json"}));
    EXPECT_EQ (project.read ("caches/videos/v0.mp4"),
               "written by the stitching stand-in's TROV_ExecuteVideoStitchHandle\n");
    EXPECT_TRUE (fs::is_symlink (project.project () / "results/videos"));
    EXPECT_NE (project.read ("caches/upload.part6.json").find ("videos\\/v0.flv"), std::string::npos);
}

// A name that is not UTF-8 is refused with its bytes, never read as an
// empty name.
TEST (StitchMainHostile, NamesThatAreNotUtf8AreRefusedWithTheirBytes) {
    for (const bool video : {false, true}) {
        SCOPED_TRACE (video);
        const StitchProject project;
        const Members bad_name = {{"name", quoted ("A\xFF\xC3")}};
        one_of_each (project, video ? Members{} : bad_name, video ? bad_name : Members{});
        const RunResult run = project.run ();
        expect_refused (project, run, "refused text : name = 41 FF C3 in " + project.path ("caches/stitch_data.json"));
        EXPECT_FALSE (project.exists ("caches/images.json"));
    }
}

// A user who may not write the video cache: the run ends naming the first
// file that could not be saved there, the mark written before the video
// job, which is never run.
TEST (StitchMainHostile, UnwritableVideoFolderNamesTheFile) {
    if (const std::string& blocked = unprivileged_run_blocked (); !blocked.empty ())
        GTEST_SKIP () << blocked;
    const StitchProject project;
    project.stitch_data ({}, {video_record ("v0", "config/a.json")});
    project.write ("caches/videos/kept.txt", "kept");
    open_to_everyone (project.root ());
    if (!make_read_only (project.project () / "caches/videos"))
        GTEST_SKIP () << "this user writes into a read-only folder";
    RunOptions options;
    options.mUnprivileged = true;
    const RunResult run = project.run (options);
    fs::permissions (project.project () / "caches/videos", fs::perms::all);
    EXPECT_EQ (run.mExitCode, 1);
    EXPECT_TRUE (
        run.logged_prefix ("ERROR", "file not saved : " + project.path ("caches/videos/.videos-unfinished") + " : "))
        << run.mStdout;
    EXPECT_TRUE (project.calls ().empty ());
    EXPECT_EQ (project.read ("caches/videos/kept.txt"), "kept");
    EXPECT_FALSE (project.exists ("caches/upload.part6.json"));
}

} // namespace
} // namespace stitch_test
