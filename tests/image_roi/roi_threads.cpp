// The repair pass on every worker, with a stand-in that takes its time: every
// requested panorama is repaired exactly once, after every configuration was
// initialised and before the code is asked for, and the outcome is that of
// one worker.

#include "roi_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace roi_test {
namespace {

constexpr int IMAGE_COUNT = 12;

TEST (ImageROIThreads, EveryPanoramaOnceAfterEveryInit) {
    std::string r1x;
    std::string r2x;
    for (int i = 0; i < IMAGE_COUNT; i++) {
        const std::string r3x = numbered ("P", i);
        if (i > 0) {
            r1x += ",";
            r2x += ",";
        }
        r1x += stitched (r3x, i % 2 == 0 ? "cfg/a.json" : "cfg/b.json", "1", numbered ("src/", i % 3) + ".bmp");
        r2x += request (r3x, numbered ("{\"x\":", i) + "}");
    }
    const RepairProject r4x;
    const RepairProject r5x;
    for (const RepairProject* i : {&r4x, &r5x}) {
        for (int k = 0; k < 3; k++)
            i->image (numbered ("src/", k) + ".bmp", 4 + k, 2 + k);
        i->stitch_data ("normal", r1x);
        i->requests (r2x);
        i->control ("execute_sleep_ms=20\n");
    }
    r5x.workers (STEP, "1");
    const RunResult r6x = r4x.run ();
    ASSERT_EQ (r6x.mExitCode, 0) << r6x.mStderr;
    ASSERT_EQ (r5x.run ().mExitCode, 0);
    EXPECT_TRUE (r6x.logged ({"DEBUG", "return value = 0"}));
    EXPECT_TRUE (count_precedes_jobs (r6x, numbered ("async processing ", IMAGE_COUNT)));

    const std::vector<std::string> r7x = r4x.call_names ();
    ASSERT_EQ (r7x.size (), std::size_t (IMAGE_COUNT + 6));
    EXPECT_EQ (std::vector<std::string> (r7x.begin (), r7x.begin () + 3),
               (std::vector<std::string>{"TROV_CreateOptFlowStitchHandle", "TROV_InitOptFlowStitchHandle",
                                         "TROV_InitOptFlowStitchHandle"}));
    EXPECT_EQ (std::count (r7x.begin () + 3, r7x.end () - 3, "TROV_ExecutePanoRepairHandle"), IMAGE_COUNT);
    EXPECT_EQ (std::vector<std::string> (r7x.end () - 3, r7x.end ()),
               (std::vector<std::string>{"TROV_GetOptFlowStitchCode", "TROV_DestroyOptFlowStitchHandle", "unload"}));

    const auto r8x = execute_outcome (r4x, "TROV_ExecutePanoRepairHandle");
    ASSERT_EQ (r8x.first.size (), std::size_t (IMAGE_COUNT));
    for (std::size_t i = 1; i < r8x.first.size (); i++)
        EXPECT_NE (r8x.first[i - 1][18], r8x.first[i][18]) << "one output twice";
    EXPECT_EQ (r8x, execute_outcome (r5x, "TROV_ExecutePanoRepairHandle"));
}

} // namespace
} // namespace roi_test
