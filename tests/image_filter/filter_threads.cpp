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
    std::string requests;
    for (int i = 0; i < IMAGE_COUNT; i++) {
        if (i > 0)
            requests += ",";
        requests += request (numbered ("P", i), numbered ("{\"x\":", i) + "}");
    }
    const FilterProject pooled (requests);
    const FilterProject single (requests);
    for (const FilterProject* i : {&pooled, &single}) {
        for (int k = 0; k < IMAGE_COUNT; k++)
            i->write (numbered ("extras/images/P", k) + ".jpg", numbered ("image ", k));
        i->control ("execute_sleep_ms=20\n");
    }
    single.workers (STEP, "1");
    const RunResult run = pooled.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    ASSERT_EQ (single.run ().mExitCode, 0);
    EXPECT_TRUE (run.logged ({"DEBUG", "return value = 0"}));
    EXPECT_TRUE (count_precedes_jobs (run, numbered ("async processing ", IMAGE_COUNT)));

    const std::vector<std::string> calls = pooled.call_names ();
    ASSERT_EQ (calls.size (), std::size_t (IMAGE_COUNT + 5));
    EXPECT_EQ (std::vector<std::string> (calls.begin (), calls.begin () + 2),
               (std::vector<std::string>{"TROV_CreateFilterHandle", "TROV_InitFilterHandle"}));
    EXPECT_EQ (std::count (calls.begin () + 2, calls.end () - 3, "TROV_ExecuteFilterHandle"), IMAGE_COUNT);
    EXPECT_EQ (std::vector<std::string> (calls.end () - 3, calls.end ()),
               (std::vector<std::string>{"TROV_GetFilterCode", "TROV_DestroyFilterHandle", "unload"}));

    const auto outcome = execute_outcome (pooled, "TROV_ExecuteFilterHandle");
    ASSERT_EQ (outcome.first.size (), std::size_t (IMAGE_COUNT));
    for (std::size_t i = 1; i < outcome.first.size (); i++)
        EXPECT_NE (outcome.first[i - 1][1], outcome.first[i][1]) << "one output twice";
    EXPECT_EQ (outcome, execute_outcome (single, "TROV_ExecuteFilterHandle"));
}

} // namespace
} // namespace filter_test
