// The stereo-rotation step on a project folder that came from outside:
// video outputs that would file an old video as new, links and special files
// where the library reads or writes, files the step replaces that are links,
// results filed into a folder that is the cache itself, and names that are
// not UTF-8. Each refusal ends the run before the pass it concerns, naming
// the file, and nothing outside the project is touched.

#include "stereo_rot_run.hpp"
#include "support/hostile_project.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace stereo_rot_test {
namespace {

// A folder beside the project that a hostile project points into; it must
// look the same after the run.
Sentinel outside_folder (const StitchProject& project) {
    return Sentinel (project.root (), {{"a.json", "{\"outside\":1}"},
                                       {"hdr.json", "outside parameters"},
                                       {"images.json", "outside list"},
                                       {"s.png", "outside picture"},
                                       {"upload.json", "outside manifest"}});
}

// Panorama a and video v on "config/a.json"; a's first source sizes the
// configuration.
void one_of_each (const StitchProject& project, const std::string& more = "",
                  const std::string& video_dst1 = "caches/videos/v.mp4") {
    project.stitch_data ("normal", {{"a", "caches/images/a.jpg", "config/a.json", 1, more}},
                         {{"v", video_dst1, "caches/videos/v.flv"}});
    project.picture ("src/a_1_0.png", 8, 4);
}

// The run ended with error as its last line, the library never loaded.
void expect_refused (const StitchProject& project, const RunResult& run, const std::string& error) {
    expect_refusal_last (run, error);
    EXPECT_FALSE (fs::exists (project.current () / "StereoRotCam.calls.log"));
    EXPECT_FALSE (project.exists ("caches/upload.part6.json"));
    EXPECT_FALSE (project.exists ("project.json"));
}

// A video is filed from caches/videos/ by its file name, so an output named
// anywhere else would file whatever an earlier run left there; the mark of
// undelivered videos there is the step's own and never a video.
TEST (StereoRotHostile, VideoOutputsThatCannotBeFiledAreRefusedAsTheRecordIsRead) {
    for (const std::string i : {"caches/other/v.mp4", "results/videos/v.mp4", "caches/videos/old/v.mp4", "v.mp4",
                                "caches/videos/.videos-unfinished"}) {
        SCOPED_TRACE (i);
        const StitchProject project;
        one_of_each (project, "", i);
        project.write ("caches/videos/v.mp4", "old video");
        const RunResult run = project.run ();
        expect_refused (project, run, "refused path : " + i + " in " + project.wp () + "caches/stitch_data.json");
        EXPECT_FALSE (project.exists ("caches/images.json"));
        EXPECT_EQ (project.read ("caches/videos/v.mp4"), "old video");
        EXPECT_TRUE (folder_names (project.project () / "results/videos").empty ());
    }
}

// The old ".mp4" is erased right before the library call, so a call that
// writes nothing leaves nothing to file: the run ends at the missing video
// and the manifest of the earlier run stays.
TEST (StereoRotHostile, VideoThatTheLibraryDoesNotWriteIsNeverFiledFromAnEarlierRun) {
    const StitchProject project;
    one_of_each (project);
    project.write ("caches/images/a.jpg", "done");
    project.write ("caches/videos/v.mp4", "old video");
    project.write ("caches/upload.part6.json", "earlier manifest");
    project.control ("outputs=none\n");
    const RunResult run = project.run ();
    EXPECT_EQ (run.mExitCode, 1);
    EXPECT_EQ (calls_to (project.calls (), "TROV_ExecuteVideoStitchHandle").size (), 1u);
    EXPECT_EQ (run.mLog.back (), (LogLine{"ERROR", "missing file : " + project.wp () + "caches/videos/v.mp4"}));
    EXPECT_FALSE (project.exists ("caches/videos/v.mp4"));
    EXPECT_FALSE (project.exists ("results/videos/v.mp4"));
    EXPECT_EQ (project.read ("caches/upload.part6.json"), "earlier manifest");
}

// A run that stops after the video pass, here at a folder where the file it
// writes next should go, leaves its videos marked undelivered although
// their outputs stand. The next run stitches them again, files them, lists
// them and takes the mark away.
TEST (StereoRotHostile, VideosOfARunStoppedAfterTheVideoPassAreDeliveredByTheNextRun) {
    for (const std::string i :
         {"caches/videos/videos_hdr_param.json", "results/videos/v.flv", "caches/upload.part6.json"}) {
        SCOPED_TRACE (i);
        const StitchProject project;
        one_of_each (project);
        project.write ("caches/images/a.jpg", "done");
        fs::create_directories (project.project () / i);
        EXPECT_EQ (project.run ().mExitCode, 1);
        EXPECT_TRUE (project.exists ("caches/videos/v.mp4"));
        EXPECT_TRUE (project.exists ("caches/videos/.videos-unfinished"));
        fs::remove (project.project () / i);
        fs::remove (project.current () / "StereoRotCam.calls.log");
        const RunResult run = project.run ();
        ASSERT_EQ (run.mExitCode, 0) << run.mStdout;
        EXPECT_EQ (calls_to (project.calls (), "TROV_ExecuteVideoStitchHandle").size (), 1u);
        const std::vector<std::string> filed = {"v.mp4", "v.flv", "videos_hdr_param.json"};
        for (const std::string& k : filed)
            EXPECT_TRUE (
                same_inode (project.project () / "caches/videos" / k, project.project () / "results/videos" / k))
                << k;
        EXPECT_EQ (project.read ("caches/upload.part6.json"), video_manifest (filed, 11));
        EXPECT_EQ (folder_names (project.project () / "caches/videos"),
                   (std::vector<std::string>{"v.flv", "v.mp4", "videos_hdr_param.json"}));
    }
}

// Without the mark a video whose outputs stand is done, even when its
// delivered copies are gone: a finished run is not redone.
TEST (StereoRotHostile, VideosOfAFinishedRunAreNotStitchedAgain) {
    const StitchProject project;
    one_of_each (project);
    project.write ("caches/images/a.jpg", "done");
    ASSERT_EQ (project.run ().mExitCode, 0);
    for (const std::string& i : folder_names (project.project () / "results/videos"))
        fs::remove (project.project () / "results/videos" / i);
    fs::remove (project.current () / "StereoRotCam.calls.log");
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStdout;
    EXPECT_TRUE (calls_to (project.calls (), "TROV_ExecuteVideoStitchHandle").empty ());
    EXPECT_TRUE (folder_names (project.project () / "results/videos").empty ());
    EXPECT_EQ (project.read ("caches/upload.part6.json"), video_manifest ({}, 11));
}

// An input of a video that names an output of the run (its own or another
// video's, spelt as it is or otherwise), or another name of one of those
// files, would be erased before the library reads it: it is refused before
// anything is erased.
TEST (StereoRotHostile, VideoInputsThatAreOutputsOfTheRunAreRefused) {
    struct Case {
        std::string mName;
        // The first video's sources.
        std::map<std::string, std::string> mSources;
        std::string mValue;
        std::function<void (const StitchProject&)> mSetUp;
    };
    const std::vector<Case> cases = {
        {"its own output", {{"src1", "caches/videos/v.mp4"}}, "caches/videos/v.mp4", {}},
        {"spelt another way", {{"src3", "caches/videos/./v.mp4"}}, "caches/videos/./v.mp4", {}},
        {"the other video's output", {{"src1", "caches//videos/w.flv"}}, "caches//videos/w.flv", {}},
        {"a hard link",
         {},
         "in/v_3.mp4",
         [] (const StitchProject& p) {
             fs::create_directories (p.project () / "in");
             fs::create_hard_link (p.project () / "caches/videos/v.mp4", p.project () / "in/v_3.mp4");
         }},
    };
    for (const Case& i : cases) {
        SCOPED_TRACE (i.mName);
        const StitchProject project;
        project.stitch_data ("normal", {{"a", "caches/images/a.jpg"}},
                             {{"v", "caches/videos/v.mp4", "caches/videos/v.flv", "config/a.json", i.mSources},
                              {"w", "caches/videos/w.mp4", "caches/videos/w.flv"}});
        project.picture ("src/a_1_0.png", 8, 4);
        project.write ("caches/images/a.jpg", "done");
        project.write ("caches/videos/v.mp4", "old video");
        if (i.mSetUp)
            i.mSetUp (project);
        expect_refused (project, project.run (),
                        "refused path : " + i.mValue + " in " + project.wp () + "caches/stitch_data.json");
        EXPECT_EQ (project.read ("caches/videos/v.mp4"), "old video");
        EXPECT_FALSE (project.exists ("caches/videos/.videos-unfinished"));
    }
}

// Every path the library gets, checked as the items to stitch are chosen:
// the step's folders, the outputs, the sources and the configuration. A
// pipe never hangs the run.
TEST (StereoRotHostile, LinksAndSpecialFilesAreRefusedBeforeThePasses) {
    struct Case {
        std::string mName;
        std::string mMore;
        // Whether the panorama is there already, so that the video pass is
        // the one that would use the path.
        bool mImageDone;
        std::function<void (const StitchProject&, const fs::path&)> mSetUp;
        std::string mError;
    };
    const std::vector<Case> cases = {
        {"images folder outside", "", false, link_setup ("caches/images", ""), "outside the project : W/caches/images"},
        {"results folder outside", "", false, link_setup ("results/videos", ""),
         "outside the project : W/results/videos"},
        {"dangling link at the panorama", "", false, link_setup ("caches/images/a.jpg", "new.jpg"),
         "not a regular file : W/caches/images/a.jpg"},
        {"sizing source outside", "", false, link_setup ("src/a_1_0.png", "s.png"),
         "outside the project : W/src/a_1_0.png"},
        {"HDR source a pipe", ",\"hdr\":true", false, pipe_setup ("src/a_3_5.png"),
         "not a regular file : W/src/a_3_5.png"},
        {"configuration outside", "", false, link_setup ("config/a.json", "a.json"),
         "outside the project : W/config/a.json"},
        {"dangling link at a video", "", true, link_setup ("caches/videos/v.flv", "new.flv"),
         "not a regular file : W/caches/videos/v.flv"},
        {"video source a pipe", "", true, pipe_setup ("in/v_3.mp4"), "not a regular file : W/in/v_3.mp4"},
        {"stitch data missing", "", false,
         [] (const StitchProject& p, const fs::path&) { fs::remove (p.project () / "caches/stitch_data.json"); },
         "missing file : W/caches/stitch_data.json"},
    };
    for (const Case& i : cases) {
        SCOPED_TRACE (i.mName);
        const StitchProject project;
        const Sentinel outside = outside_folder (project);
        one_of_each (project, i.mMore);
        if (i.mImageDone)
            project.write ("caches/images/a.jpg", "done");
        i.mSetUp (project, outside.folder ());
        const RunResult run = project.run ();
        expect_refused (project, run, with_working_path (i.mError, project.wp ()));
        // The image list is written only after the image selection.
        EXPECT_EQ (project.exists ("caches/images.json"), i.mImageDone);
        outside.expect_untouched ();
    }
}

// The three files the step replaces are links to files outside: each link
// is replaced by the new file and its target stays as it was.
TEST (StereoRotHostile, WrittenFilesReplaceALinkAndLeaveItsTarget) {
    const StitchProject project;
    const Sentinel outside = outside_folder (project);
    one_of_each (project);
    const std::vector<std::pair<std::string, std::string>> links = {{"caches/images.json", "images.json"},
                                                                    {"caches/videos/videos_hdr_param.json", "hdr.json"},
                                                                    {"caches/upload.part6.json", "upload.json"}};
    for (const auto& [file, target] : links)
        link_at (project.project () / file, outside.folder () / target);
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    outside.expect_untouched ();
    for (const auto& [file, target] : links) {
        EXPECT_TRUE (fs::is_regular_file (fs::symlink_status (project.project () / file))) << file;
        EXPECT_EQ (project.read (file).substr (0, 3), "{\r\n") << file;
    }
    EXPECT_NE (project.read ("caches/upload.part6.json").find ("videos\\/v.mp4"), std::string::npos);
}

// Links that stay inside the project are ordinary folders and files.
TEST (StereoRotHostile, LinksInsideTheProjectAreFollowed) {
    const StitchProject project;
    one_of_each (project);
    fs::create_directories (project.project () / "store/panoramas");
    link_at (project.project () / "caches/images", "../store/panoramas");
    project.picture ("raw/a.png", 12, 6);
    link_at (project.project () / "src/a_1_0.png", "../raw/a.png");
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    const std::vector<Call> inits = calls_to (project.calls (), "TROV_InitOptFlowStitchHandle");
    ASSERT_EQ (inits.size (), 1u);
    EXPECT_EQ (Call (inits[0].begin () + 2, inits[0].begin () + 6),
               (Call{project.wp () + "config/a.json", project.wp () + "caches/", "12", "6"}));
    EXPECT_EQ (folder_names (project.project () / "store/panoramas"), (std::vector<std::string>{"a.jpg"}));
}

// results/videos is the video cache itself: filing finds every result
// already in place, removes nothing and leaves no temporary name.
TEST (StereoRotHostile, FilingIntoResultsThatAreTheCacheKeepsTheVideos) {
    const StitchProject project;
    one_of_each (project);
    project.write ("caches/images/a.jpg", "done");
    link_at (project.project () / "results/videos", "../caches/videos");
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    EXPECT_EQ (folder_names (project.project () / "caches/videos"),
               (std::vector<std::string>{"v.flv", "v.mp4", "videos_hdr_param.json"}));
    EXPECT_EQ (project.read ("caches/videos/v.mp4"), "stand-in video from " + project.wp () + "in/v_1.mp4\n");
    EXPECT_TRUE (fs::is_symlink (project.project () / "results/videos"));
    EXPECT_NE (project.read ("caches/upload.part6.json").find ("videos\\/v.flv"), std::string::npos);
}

// A name that is not UTF-8 is refused with its bytes, never read as an
// empty name.
TEST (StereoRotHostile, NamesThatAreNotUtf8AreRefusedWithTheirBytes) {
    const std::string bad_name = "A\xFF\xC3";
    for (const bool video : {false, true}) {
        SCOPED_TRACE (video);
        const StitchProject project;
        project.stitch_data ("normal", {{video ? "a" : bad_name, "caches/images/a.jpg"}},
                             {{video ? bad_name : "v", "caches/videos/v.mp4", "caches/videos/v.flv"}});
        expect_refused (project, project.run (),
                        "refused text : name = 41 FF C3 in " + project.wp () + "caches/stitch_data.json");
        EXPECT_FALSE (project.exists ("caches/images.json"));
    }
}

} // namespace
} // namespace stereo_rot_test
