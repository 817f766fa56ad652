// The worker pools of the stitching step: the configured count, never fewer
// than one worker; several executes at once on one stitcher; a library that
// throws on a worker. Under ThreadSanitizer the step itself runs
// instrumented in the child; this program copies its sources rather than
// encode them, as the image codecs take their locks in an order that the
// sanitizer reports.

#include "stitch_run.hpp"

#include <thread>

namespace stitch_test {
namespace {

// Four images of one configuration, each execute pausing so that workers
// overlap when there are several.
void slow_images (const StitchProject& project, const std::string& thread_concurrency, const int& pause_ms,
                  const std::string& more_control = "") {
    project.stitch_data ({image_record ("p0", "config/a.json"), image_record ("p1", "config/a.json"),
                          image_record ("p2", "config/a.json"), image_record ("p3", "config/a.json")});
    project.sample_source ("extras/p0/1_0.png");
    project.write ("setting.xml", "<?xml version=\"1.0\"?><_Quorlane><StitchMainProcess><mThreadConcurrency value=\"" +
                                      thread_concurrency + "\"/></StitchMainProcess></_Quorlane>");
    project.control ("exec_sleep_ms=" + std::to_string (pause_ms) + "\n" + more_control);
}

// The most executes in flight at once, as the code entry reports it.
std::string peak_of (const StitchProject& project) {
    const std::multiset<Call> r1x = project.calls_of ("TROV_GetOptFlowStitchCode");
    return r1x.size () == 1 && r1x.begin ()->size () == 5 ? r1x.begin ()->at (3) : "no code call";
}

TEST (StitchMainPool, WorkerCountComesFromTheSettingAndIsNeverBelowOne) {
    const bool r1x = std::thread::hardware_concurrency () > 1;
    std::multiset<Call> r2x;
    for (const std::string i : {"1", "0", "-3", "12abc"}) {
        SCOPED_TRACE (i);
        const StitchProject r3x;
        // Where many workers run, two executes wait for each other, so they
        // overlap however late a busy machine starts the second.
        slow_images (r3x, i, 30, i == "12abc" && r1x ? "exec_rendezvous=2\n" : "");
        const RunResult r4x = r3x.run ();
        ASSERT_EQ (r4x.mExitCode, 0) << r4x.mStderr;
        EXPECT_FALSE (r4x.logged_prefix ("ERROR", ""));
        // A value that is no integer gives the default, many workers.
        if (i == "12abc") {
            if (r1x) {
                EXPECT_NE (peak_of (r3x), "peak=1");
            }
        } else {
            EXPECT_EQ (peak_of (r3x), "peak=1");
        }
        // The same calls whatever the number of workers.
        const std::multiset<Call> r5x = r3x.calls_of ("TROV_ExecuteOptFlowStitchHandle");
        std::multiset<Call> r6x;
        for (Call k : r5x) {
            for (std::string& m : k)
                m = m.rfind (r3x.working_path (), 0) == 0 ? m.substr (r3x.working_path ().size ()) : m;
            r6x.insert (k);
        }
        EXPECT_EQ (r6x.size (), 4u);
        if (r2x.empty ())
            r2x = r6x;
        EXPECT_EQ (r6x, r2x);
        for (const std::string k : {"p0", "p1", "p2", "p3"})
            EXPECT_TRUE (r3x.exists ("caches/images/" + k + ".jpg")) << k;
    }
}

// An exception from the library on one worker fails the job like any other
// failure; the conversion script still runs.
TEST (StitchMainPool, ExecuteThatThrowsFailsTheJobAndTheRunGoesOn) {
    const StitchProject r1x;
    r1x.stitch_data ({image_record ("p0", "config/a.json"), image_record ("p1", "config/a.json"),
                      image_record ("p2", "config/a.json")});
    r1x.sample_source ("extras/p0/1_0.png");
    r1x.control ("throw_on=p1.jpg\n");
    const RunResult r2x = r1x.run ();
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
    const std::vector<LogLine>& r3x = r2x.mLog;
    const auto r4x = std::find (r3x.begin (), r3x.end (), LogLine{"ERROR", "StitchMainProcess error"});
    ASSERT_NE (r4x, r3x.end ());
    EXPECT_EQ (*(r4x - 1), (LogLine{"PRINT", ""}));
    EXPECT_EQ (*(r4x + 1), (LogLine{"DEBUG", "return value = -1"}));
    EXPECT_EQ (*(r4x + 2), (LogLine{"INFO", "ACT_mImageInpainting_mEnable"}));
    EXPECT_TRUE (r1x.exists ("caches/DataConverter.log"));
    EXPECT_TRUE (r1x.calls_of ("TROV_GetOptFlowStitchCode").empty ());
    EXPECT_FALSE (r1x.exists ("caches/images/p1.jpg"));
    EXPECT_TRUE (r2x.logged ({"INFO", "all done"}));
}

} // namespace
} // namespace stitch_test
