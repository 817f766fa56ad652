/*
 * Exercises UniqueRef, which keeps a value together with a function that releases it. One callable
 * fills the value during construction, and the other runs when the current owner ends or is
 * overwritten. Releases are logged in the shared event list, which the fixture clears first, so
 * tests can check both their number and their moment. The failure cases cover a throwing
 * initializer, an exhausted heap and a release that itself fails.
 */
#include "basic_support.hpp"
#include "ref_support.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using basic_test::failed_condition;
using basic_test::HeapProbe;
using QOB::Function;
using QOB::int64;
using QOB::UniqueRef;
using ref_test::events;

namespace {

// A handle named by a number; its release is logged.
UniqueRef<int64> open_handle (const int64& number) {
    // The initializer may capture number by reference because it runs before the constructor
    // returns. The release runs later, so it captures nothing and reads the number from the
    // handle.
    return UniqueRef<int64> ([&] (int64& handle) { handle = number; },
                             [] (int64& handle) { events ().push_back ("release " + std::to_string (handle)); });
}

class RefUnique : public testing::Test {
protected:
    void SetUp () override { events ().clear (); }
};

using RefUniqueDeathTest = RefUnique;

} // namespace

TEST_F (RefUnique, EmptyReferenceReleasesNothing) {
    {
        const UniqueRef<int64> empty;
        EXPECT_FALSE (empty.exist ());
        EXPECT_EQ (failed_condition ([&] { empty.to (); }), "exist ()");
    }
    EXPECT_TRUE (events ().empty ());
}

TEST_F (RefUnique, InitializerFillsAZeroedValueAndReleaseRunsOnceAtTheEnd) {
    HeapProbe heap;
    {
        // Starts at -1, so a 0 afterwards proves both that the initializer ran and that it was
        // given a zeroed value.
        int64 seen = -1;
        const UniqueRef<int64> handle (
            [&] (int64& value) {
                seen = value;
                value = 12;
            },
            [] (int64& value) { events ().push_back ("release " + std::to_string (value)); });
        EXPECT_EQ (seen, 0);
        EXPECT_EQ (handle.to (), 12);
        EXPECT_TRUE (events ().empty ());
    }
    EXPECT_EQ (events (), std::vector<std::string>{"release 12"});
    EXPECT_TRUE (heap.all_given_back ());
}

TEST_F (RefUnique, AssigningEmptyReleasesAtOnce) {
    UniqueRef<int64> handle = open_handle (1);
    handle = UniqueRef<int64> ();
    EXPECT_EQ (events (), std::vector<std::string>{"release 1"});
    EXPECT_FALSE (handle.exist ());
}

TEST_F (RefUnique, MovesReleaseFromTheLastOwnerOnly) {
    {
        UniqueRef<int64> source = open_handle (1);
        UniqueRef<int64> target;
        target = std::move (source);
        EXPECT_EQ (failed_condition ([&] { source.to (); }), "exist ()");
        EXPECT_EQ (target.to (), 1);

        UniqueRef<int64> moved (std::move (target));
        EXPECT_FALSE (target.exist ());
        auto& self = moved;
        // A self-move must neither release the handle nor empty it; the event list stays empty.
        moved = std::move (self);
        EXPECT_TRUE (events ().empty ());

        moved = open_handle (2);
        // Handle 2 is opened first, then the assignment releases 1. Handle 2 follows at the end of
        // the scope, and the emptied source and target add nothing.
        EXPECT_EQ (events (), std::vector<std::string>{"release 1"});
        EXPECT_EQ (moved.to (), 2);
    }
    EXPECT_EQ (events (), (std::vector<std::string>{"release 1", "release 2"}));
}

TEST_F (RefUnique, FailedInitializerReleasesNothingAndLeavesNothing) {
    HeapProbe heap;
    UniqueRef<int64> handle = open_handle (3);
    // The right-hand side throws before the assignment begins, so handle keeps 3. The new release
    // function is not called, as nothing was acquired.
    EXPECT_THROW (handle = UniqueRef<int64> ([] (int64&) { throw std::runtime_error ("cannot open"); },
                                             [] (int64&) { events ().push_back ("released"); }),
                  std::runtime_error);
    EXPECT_TRUE (events ().empty ());
    EXPECT_EQ (handle.to (), 3);
    handle = UniqueRef<int64> ();
    EXPECT_TRUE (heap.all_given_back ());
}

TEST_F (RefUnique, ExhaustedHeapAcquiresNothing) {
    HeapProbe heap;
    heap.fail_after (0);
    bool acquired = false;
    EXPECT_EQ (failed_condition ([&] { open_handle (4); }), "r1x != nullptr");
    EXPECT_EQ (failed_condition ([&] { UniqueRef<int64> ([&] (int64&) { acquired = true; }, [] (int64&) {}); }),
               "r1x != nullptr");
    // Memory is obtained before the initializer runs, so a full heap cannot leave an acquired
    // resource with no owner to release it.
    EXPECT_FALSE (acquired);
    EXPECT_TRUE (events ().empty ());
}

TEST_F (RefUniqueDeathTest, FailingReleaseEndsTheProcess) {
    // The temporary dies at the end of the statement, which runs its release in the child process
    // of the death test. The second argument is matched against the child's error output.
    EXPECT_DEATH (UniqueRef<int64> ([] (int64&) {}, [] (int64&) { dynamic_assert (false); }), "QOB::Exception");
    EXPECT_DEATH (UniqueRef<int64> ([] (int64&) {}, [] (int64&) { throw std::runtime_error ("foreign"); }),
                  "QOB::Exception");
    // An empty Function as the release ends the process in the same way as one that throws.
    EXPECT_DEATH (UniqueRef<int64> ([] (int64&) {}, Function<void (int64&)> ()), "QOB::Exception");
}
