// The image passes as the stand-in library sees them: one init per
// configuration that a required image uses, with its sizes; 6 or 18 sources
// in order; the gains, HDR count and has-video flag; ISP for HDR sets
// without a video; all executes on one worker, never two at once. Then the
// conversion script, and a second run that finds everything done.

#include "stereo_rot_run.hpp"

#include <gtest/gtest.h>

namespace stereo_rot_test {
namespace {

class StereoRotImagePass : public testing::Test {
protected:
    void SetUp () override {
        // Configuration a: first named by p0 ("resolution" 3), b by p1
        // ("resolution" 1); c only by an image that is done.
        mImages = {
            {"p0", "caches/images/p0.jpg", "config/a.json", 3},
            {"p1", "caches/images/p1.jpg", "config/b.json", 1,
             ",\"hdr\":true,\"hdrCnt\":3,\"gain\":[1.5,2,0.25],\"is_main\":true"},
            {"p2", "caches/images/p2.jpg", "config/a.json", 1, ",\"hdr\":true,\"hdrCnt\":1,\"gain\":[2]"},
            {"p3", "caches/images/p3.jpg", "config/c.json", 2},
            {"p4", "", "config/a.json", 2, ",\"hdr\":true"},
        };
        // p1 has a video, whose outputs are there.
        mProject.stitch_data ("high", mImages, {{"p1", "caches/videos/p1.mp4", "caches/videos/p1.flv"}});
        mProject.picture (mImages[0].source (1, 0), 64, 48);
        mProject.picture (mImages[1].source (1, 0), 32, 16);
        mProject.picture (mImages[3].source (1, 0), 8, 8);
        for (const std::string i : {"caches/images/p3.jpg", "caches/videos/p1.mp4", "caches/videos/p1.flv"})
            mProject.write (i, "there");
        mProject.write ("project.json",
                        "{\"uuid\":\"u-1\",\"sceneNum\":3,\"state\":{\"done\":true,\"expect_time\":60}}");
    }

    // The working path followed by each text.
    std::vector<std::string> paths (const std::vector<std::string>& relative) const {
        std::vector<std::string> ret;
        for (const std::string& i : relative)
            ret.push_back (mProject.wp () + i);
        return ret;
    }

    Call call (const std::string& entry, const std::vector<std::string>& fields, const std::string& thread) const {
        Call ret = {entry, "#1"};
        ret.insert (ret.end (), fields.begin (), fields.end ());
        ret.push_back (thread);
        return ret;
    }

    std::vector<std::string> sources_of (const Image& image, const bool& hdr) const {
        std::vector<std::string> ret;
        for (int k = 0; k < 6; k++) {
            for (int g = 1; g <= (hdr ? 3 : 1); g++)
                ret.push_back (image.source (g, k));
        }
        return paths (ret);
    }

    std::vector<Image> mImages;
    StitchProject mProject;
};

TEST_F (StereoRotImagePass, LibraryGetsEveryRequiredImageInOrderOnOneWorker) {
    const RunResult run = mProject.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    const std::string wp = mProject.wp ();
    std::vector<Call> expected_calls = {
        {"TROV_CreateOptFlowStitchHandle", "#1", "main"},
        call ("TROV_InitOptFlowStitchHandle", {wp + "config/a.json", wp + "caches/", "64", "48", "8192", "4096"},
              "main"),
        call ("TROV_InitOptFlowStitchHandle", {wp + "config/b.json", wp + "caches/", "32", "16", "16384", "8192"},
              "main"),
    };
    std::vector<std::string> p0_fields = {wp + "config/a.json"};
    for (const std::string& i : sources_of (mImages[0], false))
        p0_fields.push_back (i);
    p0_fields.insert (p0_fields.end (), {wp + "caches/images/p0.jpg", "1", "1", "1"});
    expected_calls.push_back (call ("TROV_ExecuteOptFlowStitchHandle", p0_fields, "worker"));
    std::vector<std::string> p1_fields = sources_of (mImages[1], true);
    p1_fields.insert (p1_fields.end (), {wp + "caches/images/p1.jpg", "1", "1.5", "2", "0.25", "3"});
    expected_calls.push_back (call ("TROV_ExecuteOptFlowStitchHDRHandle", p1_fields, "worker"));
    std::vector<std::string> p2_fields = sources_of (mImages[2], true);
    p2_fields.insert (p2_fields.end (), {wp + "caches/images/p2.jpg", "0", "2", "1", "1", "1"});
    expected_calls.push_back (call ("TROV_ExecuteOptFlowStitchHDRHandle", p2_fields, "worker"));
    expected_calls.push_back (call ("TROV_GetOptFlowStitchCode", {"0"}, "main"));
    // Only p2 is an HDR set without a video.
    expected_calls.push_back (call ("TROV_ExecuteISPHandle", {wp + "caches/images/p2.jpg"}, "worker"));
    expected_calls.push_back (call ("TROV_GetOptFlowStitchCode", {"0"}, "main"));
    expected_calls.push_back ({"TROV_DestroyOptFlowStitchHandle", "#1", "main"});
    expected_calls.push_back ({"unload", "0", "0"});
    EXPECT_EQ (mProject.calls (), expected_calls);

    const std::vector<std::string> debug_lines = lines_at (run, "DEBUG");
    EXPECT_EQ (debug_lines,
               (std::vector<std::string>{"initializing stitch", "image stitch : 2 config to go", "processing HDR",
                                         "async processing 3", "processing image [p0.jpg]", "processing image [p1.jpg]",
                                         "processing image [p2.jpg]", "return value = 0", "processing ISP",
                                         "async processing 3", "processing image [p0.jpg]", "processing image [p1.jpg]",
                                         "processing image [p2.jpg]", "return value = 0", "return value = 0"}));
    EXPECT_TRUE (played_in_order (run, {"ACT_mImagesJson", "ACT_mImageStitch", "CON_mStereoRotStitchHandle",
                                        "SUB_mOptFlowStitchHandle", "ACT_mImageStitchHDR_mEnable",
                                        "ACT_mImageStitchISP_mEnable", "ACT_mImageInpainting_mEnable",
                                        "ACT_mVideoStitch", "ACT_mVideosHDRParamsJson", "ACT_mProjectJson"}));
    EXPECT_EQ (std::count (run.mLog.begin (), run.mLog.end (), LogLine{"WARN", "already done"}), 2);

    // Written before the passes: "inpaint" marks the images of this run.
    std::vector<std::string> inpaint_lines;
    for (const std::string& i : split_lines (mProject.read ("caches/images.json"), "\r\n")) {
        if (i.find ("\"inpaint\"") != std::string::npos)
            inpaint_lines.push_back (i);
    }
    EXPECT_EQ (inpaint_lines, (std::vector<std::string>{",\t\t\t\"inpaint\":true", ",\t\t\t\"inpaint\":true",
                                                        ",\t\t\t\"inpaint\":true", ",\t\t\t\"inpaint\":false",
                                                        ",\t\t\t\"inpaint\":false"}));

    // The stand-in copies the first source; the script ran once, after
    // the images list was written.
    EXPECT_EQ (mProject.read ("caches/images/p0.jpg"), mProject.read (mImages[0].source (1, 0)));
    EXPECT_EQ (mProject.read ("caches/images/p1.jpg"), mProject.read (mImages[1].source (1, 0)));
    EXPECT_EQ (mProject.read ("caches/DataConverter.log"), "argc=2\narg=IMAGE\narg=" + wp + "\nimages.json=yes\n");
    EXPECT_EQ (mProject.read ("project.json"), project_json ("u-1", "3", "60"));

    // Now that every output is there, nothing is stitched again.
    const RunResult second_run = mProject.run ();
    ASSERT_EQ (second_run.mExitCode, 0) << second_run.mStderr;
    EXPECT_EQ (std::count (second_run.mLog.begin (), second_run.mLog.end (), LogLine{"WARN", "already done"}), 3);
    // Not even loaded: the log has no second "unload".
    EXPECT_EQ (mProject.calls (), expected_calls);
}

} // namespace
} // namespace stereo_rot_test
