// The worker pool of the video transfer step, through zorv-run with the
// stand-in library sleeping in every call: how many calls overlap for a
// worker count, and the request order of the default single worker.

#include "video_transfer_run.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace video_transfer_test {
namespace {

// Four plain videos, V0 to V3, requested in order.
void prepare_four (const ProjectFolder& project) {
    std::string r1x;
    std::string r2x;
    for (int i = 0; i < 4; i++) {
        const std::string r3x = std::to_string (i);
        r1x += i == 0 ? "{\"name\":\"V" : ",{\"name\":\"V";
        r1x += r3x;
        r1x += "\",\"src1\":\"s";
        r1x += r3x;
        r1x += "\"}";
        r2x += i == 0 ? "{\"name\":\"V" : ",{\"name\":\"V";
        r2x += r3x;
        r2x += "\"}";
    }
    project.prepare (r1x, r2x, "{}");
    project.control ("exec_sleep_ms=150\n");
}

TEST (VideoTransferThreads, WorkerCountDecidesHowManyCallsOverlap) {
    const int r1x = int (std::thread::hardware_concurrency ());
    struct Case {
        // Not set at all when negative.
        int mSetting;
        int mPeak;
    };
    // What the step files must not depend on the worker count.
    std::vector<std::string> r8x;
    for (const Case& i : std::vector<Case>{{-1, 1}, {0, 1}, {4, r1x > 0 ? std::min (4, r1x) : 4}}) {
        SCOPED_TRACE (i.mSetting);
        const ProjectFolder r2x;
        prepare_four (r2x);
        if (i.mSetting >= 0)
            r2x.thread_concurrency (i.mSetting);
        // Several workers wait for one another inside the library, so that
        // they overlap however late a busy machine starts them.
        if (i.mPeak > 1)
            r2x.control ("exec_rendezvous=" + std::to_string (i.mPeak) + "\n");
        const RunResult r3x = r2x.run ();
        ASSERT_EQ (r3x.mExitCode, 0) << r3x.mStderr;
        const std::vector<TransferCall> r4x = r2x.transfer_calls ();
        ASSERT_EQ (r4x.size (), 4u);
        int r5x = 0;
        std::set<std::string> r6x;
        std::vector<std::string> r7x;
        for (const TransferCall& k : r4x) {
            r5x = std::max (r5x, std::stoi (k.field ("in_flight")));
            r6x.insert (k.field ("thread"));
            r7x.push_back (k.field ("out_mp4").substr (k.field ("out_mp4").rfind ('/') + 1));
        }
        EXPECT_EQ (r5x, i.mPeak);
        // One worker takes the requests in their order.
        if (i.mPeak == 1) {
            EXPECT_EQ (r6x.size (), 1u);
            EXPECT_EQ (r7x, (std::vector<std::string>{"V0.mp4", "V1.mp4", "V2.mp4", "V3.mp4"}));
        }
        for (int k = 0; k < 4; k++)
            EXPECT_TRUE (r2x.exists ("results/videos/V" + std::to_string (k) + ".flv")) << k;
        r8x.push_back (r2x.read ("caches/videos/videos_hdr_param.json") + r2x.read ("caches/upload.part10.json"));
        EXPECT_EQ (r8x.back (), r8x.front ());
    }
}

} // namespace
} // namespace video_transfer_test
