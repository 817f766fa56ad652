// The repair pass on every worker, with a stand-in that takes its time: every
// requested panorama is repaired exactly once, after every configuration was
// initialised and before the code is asked for, and the outcome is that of
// one worker.

#include "roi_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace roi_test {
namespace {

// Builds two projects with the same images, stitch records, requests and delay, then limits one of
// them to a single worker and runs both. The recorded library calls of the first run are checked
// by position, and its outcome is compared with the single-worker run. Both runs must finish
// before the outcomes are read.
constexpr int IMAGE_COUNT = 12;

TEST (ImageROIThreads, EveryPanoramaOnceAfterEveryInit) {
    std::string records;
    std::string requests;
    for (int i = 0; i < IMAGE_COUNT; i++) {
        const std::string name = numbered ("P", i);
        if (i > 0) {
            records += ",";
            requests += ",";
        }
        // Even records use one configuration and odd ones the other, so two initialisations are
        // expected for twelve panoramas. The three sources are shared by index modulo 3.
        records += stitched (name, i % 2 == 0 ? "cfg/a.json" : "cfg/b.json", "1", numbered ("src/", i % 3) + ".bmp");
        requests += request (name, numbered ("{\"x\":", i) + "}");
    }
    const RepairProject pooled;
    const RepairProject single;
    for (const RepairProject* i : {&pooled, &single}) {
        for (int k = 0; k < 3; k++)
            i->image (numbered ("src/", k) + ".bmp", 4 + k, 2 + k);
        i->stitch_data ("normal", records);
        i->requests (requests);
        i->control ("execute_sleep_ms=20\n");
    }
    // The worker count is the only setting that differs between the two projects.
    single.workers (STEP, "1");
    const RunResult run = pooled.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    ASSERT_EQ (single.run ().mExitCode, 0);
    EXPECT_TRUE (run.logged ({"DEBUG", "return value = 0"}));
    EXPECT_TRUE (count_precedes_jobs (run, numbered ("async processing ", IMAGE_COUNT)));

    const std::vector<std::string> calls = pooled.call_names ();
    // One create, two inits, twelve repairs and three closing calls make 18. The assertion also
    // keeps the iterator arithmetic below inside the vector.
    ASSERT_EQ (calls.size (), std::size_t (IMAGE_COUNT + 6));
    EXPECT_EQ (std::vector<std::string> (calls.begin (), calls.begin () + 3),
               (std::vector<std::string>{"TROV_CreateOptFlowStitchHandle", "TROV_InitOptFlowStitchHandle",
                                         "TROV_InitOptFlowStitchHandle"}));
    // Twelve calls remain between the first three and the last three, so a count of twelve leaves
    // no room for another call among them.
    EXPECT_EQ (std::count (calls.begin () + 3, calls.end () - 3, "TROV_ExecutePanoRepairHandle"), IMAGE_COUNT);
    EXPECT_EQ (std::vector<std::string> (calls.end () - 3, calls.end ()),
               (std::vector<std::string>{"TROV_GetOptFlowStitchCode", "TROV_DestroyOptFlowStitchHandle", "unload"}));

    const auto outcome = execute_outcome (pooled, "TROV_ExecutePanoRepairHandle");
    ASSERT_EQ (outcome.first.size (), std::size_t (IMAGE_COUNT));
    for (std::size_t i = 1; i < outcome.first.size (); i++)
        EXPECT_NE (outcome.first[i - 1][18], outcome.first[i][18]) << "one output twice";
    EXPECT_EQ (outcome, execute_outcome (single, "TROV_ExecutePanoRepairHandle"));
}

} // namespace
} // namespace roi_test
