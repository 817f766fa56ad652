// The text of an elapsed time: hours only when there are any, every part
// truncated, milliseconds always three digits.

#include "frame_support.hpp"

#include "frame/TimeCost.hpp"

#include <gtest/gtest.h>

namespace frame_test {
namespace {

constexpr QOB::int64 MILLISECOND = 10000;
constexpr QOB::int64 SECOND = 1000 * MILLISECOND;
constexpr QOB::int64 MINUTE = 60 * SECOND;
constexpr QOB::int64 HOUR = 60 * MINUTE;

TEST (FormatTimeCost, Table) {
    const std::vector<std::pair<QOB::int64, std::string>> cases = {
        {0, "0m:0.000s"},
        {1, "0m:0.000s"},
        {MILLISECOND, "0m:0.001s"},
        {MILLISECOND - 1, "0m:0.000s"},
        {SECOND / 2, "0m:0.500s"},
        {599999000, "0m:59.999s"},
        {MINUTE - 1, "0m:59.999s"},
        {MINUTE, "1m:0.000s"},
        {59 * MINUTE + 59 * SECOND + 999 * MILLISECOND, "59m:59.999s"},
        {HOUR, "1h:0m:0.000s"},
        {61 * MINUTE, "1h:1m:0.000s"},
        {3725 * SECOND + 250 * MILLISECOND, "1h:2m:5.250s"},
        {100 * HOUR + 42 * MILLISECOND, "100h:0m:0.042s"},
    };
    // The begin is not at tick 0, so the difference is what counts.
    const QOB::int64 begin = 1234567 * SECOND + 89;
    for (const auto& [ticks, expected] : cases) {
        const QOB::String<char> formatted =
            ZORV::format_time_cost (QOB::TimePoint::make (begin), QOB::TimePoint::make (begin + ticks));
        EXPECT_EQ (text_of (formatted), expected) << ticks;
    }
}

} // namespace
} // namespace frame_test
