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
    std::string videos;
    std::string requests;
    for (int i = 0; i < 4; i++) {
        const std::string number = std::to_string (i);
        videos += i == 0 ? "{\"name\":\"V" : ",{\"name\":\"V";
        videos += number;
        videos += "\",\"src1\":\"s";
        videos += number;
        videos += "\"}";
        requests += i == 0 ? "{\"name\":\"V" : ",{\"name\":\"V";
        requests += number;
        requests += "\"}";
    }
    project.prepare (videos, requests, "{}");
    project.control ("exec_sleep_ms=150\n");
}

TEST (VideoTransferThreads, WorkerCountDecidesHowManyCallsOverlap) {
    const int hardware_threads = int (std::thread::hardware_concurrency ());
    struct Case {
        // Not set at all when negative.
        int mSetting;
        int mPeak;
    };
    // What the step files must not depend on the worker count.
    std::vector<std::string> filed;
    for (const Case& i :
         std::vector<Case>{{-1, 1}, {0, 1}, {4, hardware_threads > 0 ? std::min (4, hardware_threads) : 4}}) {
        SCOPED_TRACE (i.mSetting);
        const ProjectFolder project;
        prepare_four (project);
        if (i.mSetting >= 0)
            project.thread_concurrency (i.mSetting);
        // Several workers wait for one another inside the library, so that
        // they overlap however late a busy machine starts them.
        if (i.mPeak > 1)
            project.control ("exec_rendezvous=" + std::to_string (i.mPeak) + "\n");
        const RunResult result = project.run ();
        ASSERT_EQ (result.mExitCode, 0) << result.mStderr;
        const std::vector<TransferCall> calls = project.transfer_calls ();
        ASSERT_EQ (calls.size (), 4u);
        int peak = 0;
        std::set<std::string> threads;
        std::vector<std::string> outputs;
        for (const TransferCall& k : calls) {
            peak = std::max (peak, std::stoi (k.field ("in_flight")));
            threads.insert (k.field ("thread"));
            outputs.push_back (k.field ("out_mp4").substr (k.field ("out_mp4").rfind ('/') + 1));
        }
        EXPECT_EQ (peak, i.mPeak);
        // One worker takes the requests in their order.
        if (i.mPeak == 1) {
            EXPECT_EQ (threads.size (), 1u);
            EXPECT_EQ (outputs, (std::vector<std::string>{"V0.mp4", "V1.mp4", "V2.mp4", "V3.mp4"}));
        }
        for (int k = 0; k < 4; k++)
            EXPECT_TRUE (project.exists ("results/videos/V" + std::to_string (k) + ".flv")) << k;
        filed.push_back (project.read ("caches/videos/videos_hdr_param.json") +
                         project.read ("caches/upload.part10.json"));
        EXPECT_EQ (filed.back (), filed.front ());
    }
}

} // namespace
} // namespace video_transfer_test
