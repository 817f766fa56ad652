// The filter pass on every worker, with a stand-in that takes its time:
// every image is filtered exactly once, after the filter's initialisation
// and before its code is asked for, and the outcome is that of one worker.

#include "filter_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace filter_test {
namespace {

constexpr int IMAGE_COUNT = 12;

TEST (ImageFilterThreads, EveryImageOnceBetweenInitAndCode) {
    std::string r1x;
    for (int i = 0; i < IMAGE_COUNT; i++) {
        if (i > 0)
            r1x += ",";
        r1x += request (numbered ("P", i), numbered ("{\"x\":", i) + "}");
    }
    const FilterProject r2x (r1x);
    const FilterProject r3x (r1x);
    for (const FilterProject* i : {&r2x, &r3x}) {
        for (int k = 0; k < IMAGE_COUNT; k++)
            i->write (numbered ("extras/images/P", k) + ".jpg", numbered ("image ", k));
        i->control ("execute_sleep_ms=20\n");
    }
    r3x.workers (STEP, "1");
    const RunResult r4x = r2x.run ();
    ASSERT_EQ (r4x.mExitCode, 0) << r4x.mStderr;
    ASSERT_EQ (r3x.run ().mExitCode, 0);
    EXPECT_TRUE (r4x.logged ({"DEBUG", "return value = 0"}));
    EXPECT_TRUE (count_precedes_jobs (r4x, numbered ("async processing ", IMAGE_COUNT)));

    const std::vector<std::string> r5x = r2x.call_names ();
    ASSERT_EQ (r5x.size (), std::size_t (IMAGE_COUNT + 5));
    EXPECT_EQ (std::vector<std::string> (r5x.begin (), r5x.begin () + 2),
               (std::vector<std::string>{"TROV_CreateFilterHandle", "TROV_InitFilterHandle"}));
    EXPECT_EQ (std::count (r5x.begin () + 2, r5x.end () - 3, "TROV_ExecuteFilterHandle"), IMAGE_COUNT);
    EXPECT_EQ (std::vector<std::string> (r5x.end () - 3, r5x.end ()),
               (std::vector<std::string>{"TROV_GetFilterCode", "TROV_DestroyFilterHandle", "unload"}));

    const auto r6x = execute_outcome (r2x, "TROV_ExecuteFilterHandle");
    ASSERT_EQ (r6x.first.size (), std::size_t (IMAGE_COUNT));
    for (std::size_t i = 1; i < r6x.first.size (); i++)
        EXPECT_NE (r6x.first[i - 1][1], r6x.first[i][1]) << "one output twice";
    EXPECT_EQ (r6x, execute_outcome (r3x, "TROV_ExecuteFilterHandle"));
}

} // namespace
} // namespace filter_test
