// The three passes call the library from their one worker only: with every
// execute held up for a while, no two calls ever overlap. Under
// ThreadSanitizer the run itself is checked for races between the worker
// and the thread that plays the graph; the image decoder's own lock order,
// which it reports on the main thread alone, is left out by a suppression.

#include "stereo_rot_run.hpp"

#include <gtest/gtest.h>

namespace stereo_rot_test {
namespace {

TEST (StereoRotPassThreads, ExecutesRunOnOneWorkerOneAtATime) {
    const StitchProject project;
    project.stitch_data (
        "normal",
        {{"a", "caches/images/a.jpg", "config/a.json", 1, ",\"hdr\":true"},
         {"b", "caches/images/b.jpg"},
         {"c", "caches/images/c.jpg", "config/a.json", 1, ",\"hdr\":true"}},
        {{"a", "caches/videos/a.mp4", "caches/videos/a.flv"}, {"b", "caches/videos/b.mp4", "caches/videos/b.flv"}});
    project.sample_picture ("src/a_1_0.png");
    project.control ("execute_sleep_ms=20\nvideo.a.mp4=2 3\nvideo.b.mp4=4 5\n");
    const RunResult run = project.run_at (project.project ());
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    int executes = 0;
    for (const Call& i : project.calls ()) {
        EXPECT_NE (i.back (), "CONCURRENT") << i[0];
        if (i[0].rfind ("TROV_Execute", 0) == 0) {
            EXPECT_EQ (i.back (), "worker") << i[0];
            executes++;
        }
    }
    // Three images, one ISP (c: HDR without a video), two videos.
    EXPECT_EQ (executes, 6);
    const std::string hdr_json = project.read ("caches/videos/videos_hdr_param.json");
    EXPECT_NE (hdr_json.find ("\"name\":\"a\"\r\n,\t\t\t\"value\":2\r\n,\t\t\t\"fov\":3"), std::string::npos)
        << hdr_json;
    EXPECT_NE (hdr_json.find ("\"name\":\"b\"\r\n,\t\t\t\"value\":4\r\n,\t\t\t\"fov\":5"), std::string::npos)
        << hdr_json;
}

} // namespace
} // namespace stereo_rot_test
