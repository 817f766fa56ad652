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
    const std::multiset<Call> code_calls = project.calls_of ("TROV_GetOptFlowStitchCode");
    return code_calls.size () == 1 && code_calls.begin ()->size () == 5 ? code_calls.begin ()->at (3) : "no code call";
}

TEST (StitchMainPool, WorkerCountComesFromTheSettingAndIsNeverBelowOne) {
    const bool many_cores = std::thread::hardware_concurrency () > 1;
    std::multiset<Call> first_calls;
    for (const std::string i : {"1", "0", "-3", "12abc"}) {
        SCOPED_TRACE (i);
        const StitchProject project;
        // Where many workers run, two executes wait for each other, so they
        // overlap however late a busy machine starts the second.
        slow_images (project, i, 30, i == "12abc" && many_cores ? "exec_rendezvous=2\n" : "");
        const RunResult run = project.run ();
        ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
        EXPECT_FALSE (run.logged_prefix ("ERROR", ""));
        // A value that is no integer gives the default, many workers.
        if (i == "12abc") {
            if (many_cores) {
                EXPECT_NE (peak_of (project), "peak=1");
            }
        } else {
            EXPECT_EQ (peak_of (project), "peak=1");
        }
        // The same calls whatever the number of workers.
        const std::multiset<Call> executes = project.calls_of ("TROV_ExecuteOptFlowStitchHandle");
        std::multiset<Call> relative_calls;
        for (Call k : executes) {
            for (std::string& m : k)
                m = m.rfind (project.working_path (), 0) == 0 ? m.substr (project.working_path ().size ()) : m;
            relative_calls.insert (k);
        }
        EXPECT_EQ (relative_calls.size (), 4u);
        if (first_calls.empty ())
            first_calls = relative_calls;
        EXPECT_EQ (relative_calls, first_calls);
        for (const std::string k : {"p0", "p1", "p2", "p3"})
            EXPECT_TRUE (project.exists ("caches/images/" + k + ".jpg")) << k;
    }
}

// An exception from the library on one worker fails the job like any other
// failure; the conversion script still runs.
TEST (StitchMainPool, ExecuteThatThrowsFailsTheJobAndTheRunGoesOn) {
    const StitchProject project;
    project.stitch_data ({image_record ("p0", "config/a.json"), image_record ("p1", "config/a.json"),
                          image_record ("p2", "config/a.json")});
    project.sample_source ("extras/p0/1_0.png");
    project.control ("throw_on=p1.jpg\n");
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    const std::vector<LogLine>& log = run.mLog;
    const auto error_line = std::find (log.begin (), log.end (), LogLine{"ERROR", "StitchMainProcess error"});
    ASSERT_NE (error_line, log.end ());
    EXPECT_EQ (*(error_line - 1), (LogLine{"PRINT", ""}));
    EXPECT_EQ (*(error_line + 1), (LogLine{"DEBUG", "return value = -1"}));
    EXPECT_EQ (*(error_line + 2), (LogLine{"INFO", "ACT_mImageInpainting_mEnable"}));
    EXPECT_TRUE (project.exists ("caches/DataConverter.log"));
    EXPECT_TRUE (project.calls_of ("TROV_GetOptFlowStitchCode").empty ());
    EXPECT_FALSE (project.exists ("caches/images/p1.jpg"));
    EXPECT_TRUE (run.logged ({"INFO", "all done"}));
}

} // namespace
} // namespace stitch_test
