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

// The project's execute calls with its working path cut off, sorted, and
// what each output holds.
std::pair<std::vector<CallRow>, std::vector<std::string>> repair_outcome (const RepairProject& project) {
    std::vector<CallRow> r1x = project.calls_of ("TROV_ExecutePanoRepairHandle");
    for (CallRow& i : r1x) {
        for (std::string& k : i) {
            if (k.rfind (project.working_path (), 0) == 0)
                k = "W/" + k.substr (project.working_path ().size ());
        }
    }
    std::sort (r1x.begin (), r1x.end ());
    std::vector<std::string> r2x;
    for (const std::string& i : folder_names (project.project () / "caches/images"))
        r2x.push_back (i + ": " + std::to_string (project.read ("caches/images/" + i).size ()));
    return {r1x, r2x};
}

TEST (ImageROIThreads, EveryPanoramaOnceAfterEveryInit) {
    std::string r1x;
    std::string r2x;
    for (int i = 0; i < IMAGE_COUNT; i++) {
        const std::string r3x = "P" + std::to_string (i);
        r1x += (i == 0 ? "" : ",") +
               stitched (r3x, i % 2 == 0 ? "cfg/a.json" : "cfg/b.json", "1", "src/" + std::to_string (i % 3) + ".bmp");
        r2x += (i == 0 ? "" : ",") + request (r3x, "{\"x\":" + std::to_string (i) + "}");
    }
    const RepairProject r4x;
    const RepairProject r5x;
    for (const RepairProject* i : {&r4x, &r5x}) {
        for (int k = 0; k < 3; k++)
            i->image ("src/" + std::to_string (k) + ".bmp", 4 + k, 2 + k);
        i->stitch_data ("normal", r1x);
        i->requests (r2x);
        i->control ("execute_sleep_ms=20\n");
    }
    r5x.workers (STEP, "1");
    const RunResult r6x = r4x.run ();
    ASSERT_EQ (r6x.mExitCode, 0) << r6x.mStderr;
    ASSERT_EQ (r5x.run ().mExitCode, 0);
    EXPECT_TRUE (r6x.logged ({"DEBUG", "return value = 0"}));

    const std::vector<std::string> r7x = r4x.call_names ();
    ASSERT_EQ (r7x.size (), std::size_t (IMAGE_COUNT + 6));
    EXPECT_EQ (std::vector<std::string> (r7x.begin (), r7x.begin () + 3),
               (std::vector<std::string>{"TROV_CreateOptFlowStitchHandle", "TROV_InitOptFlowStitchHandle",
                                         "TROV_InitOptFlowStitchHandle"}));
    EXPECT_EQ (std::count (r7x.begin () + 3, r7x.end () - 3, "TROV_ExecutePanoRepairHandle"), IMAGE_COUNT);
    EXPECT_EQ (std::vector<std::string> (r7x.end () - 3, r7x.end ()),
               (std::vector<std::string>{"TROV_GetOptFlowStitchCode", "TROV_DestroyOptFlowStitchHandle", "unload"}));

    const auto r8x = repair_outcome (r4x);
    ASSERT_EQ (r8x.first.size (), std::size_t (IMAGE_COUNT));
    for (std::size_t i = 1; i < r8x.first.size (); i++)
        EXPECT_NE (r8x.first[i - 1][18], r8x.first[i][18]) << "one output twice";
    EXPECT_EQ (r8x, repair_outcome (r5x));
}

} // namespace
} // namespace roi_test
