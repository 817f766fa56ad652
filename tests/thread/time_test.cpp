/*
 * Checks Duration and TimePoint, which both count ticks of 100 ns; a TimePoint made from ticks
 * counts them from the start of 1970 UTC. The duration cases cover conversion to units, arithmetic
 * and copies. The calendar cases set the process's time zone through a fixture that restores it,
 * since the fields are local time. The clock cases compare readings with the standard clock or
 * with each other, because the values themselves change from run to run.
 */
#include "thread/time_point.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using QOB::Duration;
using QOB::int64;
using QOB::TimePoint;

// One row: a tick count and what each accessor should give for it.
struct DurationCase {
    int64 mTicks;
    int64 mHours;
    int64 mMinutes;
    int64 mSeconds;
    int64 mMilliseconds;
    int64 mMicroseconds;
    int64 mNanoseconds;
};

// Every accessor is the whole duration in its unit, truncated toward zero.
TEST (DurationTest, AccessorsGiveWholeUnitsTruncatedTowardZero) {
    // The first row is one tick short of three hours: 10799.9999999 s, so 2 hours, 179 minutes and
    // 10799 seconds. The second is -1.5 s, whose seconds are -1 and not -2, which shows truncation
    // toward zero and not rounding down.
    const DurationCase cases[] = {
        {107999999999, 2, 179, 10799, 10799999, 10799999999, 10799999999900},
        {-15000000, 0, 0, -1, -1500, -1500000, -1500000000},
        {3, 0, 0, 0, 0, 0, 300},
        {0, 0, 0, 0, 0, 0, 0},
        {-36000000000, -1, -60, -3600, -3600000, -3600000000, -3600000000000},
    };
    for (const DurationCase& i : cases) {
        // Names the row in a failure message, since all rows share the same checks.
        SCOPED_TRACE (i.mTicks);
        const Duration d = Duration::make (i.mTicks);
        EXPECT_EQ (d.hours (), i.mHours);
        EXPECT_EQ (d.minutes (), i.mMinutes);
        EXPECT_EQ (d.seconds (), i.mSeconds);
        EXPECT_EQ (d.milliseconds (), i.mMilliseconds);
        EXPECT_EQ (d.microseconds (), i.mMicroseconds);
        EXPECT_EQ (d.nanoseconds (), i.mNanoseconds);
    }
}

TEST (DurationTest, AddAndSubMakeNewValues) {
    const Duration a = Duration::make (30000000);
    const Duration b = Duration::make (5000000);
    // 30000000 and 5000000 ticks are 3 s and 0.5 s, so the sum is 3500 ms and the differences are
    // 2500 ms and -2500 ms.
    EXPECT_EQ (a.add (b).milliseconds (), 3500);
    EXPECT_EQ (a.sub (b).milliseconds (), 2500);
    EXPECT_EQ (b.sub (a).milliseconds (), -2500);
    // The operands are unchanged.
    EXPECT_EQ (a.milliseconds (), 3000);
    EXPECT_EQ (b.milliseconds (), 500);
}

TEST (DurationTest, EmptyValuesFail) {
    const Duration empty;
    const Duration one = Duration::make (1);
    EXPECT_THROW (empty.seconds (), QOB::Exception);
    // An empty operand fails just as an empty receiver does; it is not taken as zero.
    EXPECT_THROW (one.add (empty), QOB::Exception);
    EXPECT_THROW (one.sub (empty), QOB::Exception);
}

TEST (DurationTest, CopiesShareAndAssignmentReplaces) {
    Duration a = Duration::make (20000000);
    const Duration b = a;
    // Assignment makes a refer to a new value and does not write into the shared one, so b keeps
    // its 2 s.
    a = Duration::make (10000000);
    EXPECT_EQ (a.seconds (), 1);
    EXPECT_EQ (b.seconds (), 2);
    a = b;
    EXPECT_EQ (a.seconds (), 2);
}

// Sets the time zone for one test and puts the old one back.
class ZoneTest : public ::testing::Test {
protected:
    void use_zone (const char* zone) {
        setenv ("TZ", zone, 1);
        // Makes the C library read TZ again; setting the variable alone need not change the
        // conversions.
        tzset ();
    }

    void SetUp () override {
        const char* zone = std::getenv ("TZ");
        // Kept apart from the text, because an unset TZ and an empty one are different settings.
        mHadZone = zone != nullptr;
        // Copied, because a later setenv may invalidate the pointer from getenv.
        if (mHadZone)
            mZone = zone;
    }

    void TearDown () override {
        if (mHadZone)
            setenv ("TZ", mZone.c_str (), 1);
        else
            unsetenv ("TZ");
        tzset ();
    }

private:
    bool mHadZone = false;
    std::string mZone;
};

// Copies the fields into a vector, so that a whole calendar is compared at once and a mismatch
// prints all of them.
std::vector<int64> calendar_of (const TimePoint& time) {
    const TimePoint::CALENDAR calendar = time.calendar ();
    std::vector<int64> ret;
    for (const int64& i : calendar)
        ret.push_back (i);
    return ret;
}

TEST_F (ZoneTest, CalendarIsLocalTime) {
    // POSIX zone text: eight hours east of UTC.
    use_zone ("XST-8");
    // The fields are year, month, day, weekday, day of the year, hour, minute and second. Weekdays
    // count from Sunday as 1, so this Thursday is 5; midnight UTC is hour 8 in this zone.
    EXPECT_EQ (calendar_of (TimePoint::make (0)), (std::vector<int64>{1970, 1, 1, 5, 1, 8, 0, 0}));
    // 15000000 ticks are 1.5 s; the half second is dropped.
    EXPECT_EQ (calendar_of (TimePoint::make (15000000)), (std::vector<int64>{1970, 1, 1, 5, 1, 8, 0, 1}));
    use_zone ("UTC0");
    // 2024-12-31 23:59:59 UTC: a Tuesday, day 366 of a leap year.
    EXPECT_EQ (calendar_of (TimePoint::make (int64 (1735689599) * 10000000)),
               (std::vector<int64>{2024, 12, 31, 3, 366, 23, 59, 59}));
}

TEST_F (ZoneTest, CalendarFollowsDaylightSavingOfTheInstant) {
    // Central European rules: UTC+1 in winter, UTC+2 in summer.
    use_zone ("CET-1CEST,M3.5.0,M10.5.0/3");
    const TimePoint winter = TimePoint::make (int64 (1736942400) * 10000000); // 2025-01-15 12:00 UTC
    const TimePoint summer = TimePoint::make (int64 (1752580800) * 10000000); // 2025-07-15 12:00 UTC
    // Index 5 is the hour. Noon UTC is 13 in winter and 14 in summer, so the offset comes from the
    // instant asked about and not from today's.
    EXPECT_EQ (winter.calendar ()[5], 13);
    EXPECT_EQ (summer.calendar ()[5], 14);
}

TEST (TimePointTest, DifferencesAndSums) {
    const TimePoint a = TimePoint::make (1000);
    const TimePoint b = TimePoint::make (250000000);
    EXPECT_EQ (a.sub (a).nanoseconds (), 0);
    // a + (b - a) has the ticks of b.
    EXPECT_EQ (a.add (b.sub (a)).sub (b).nanoseconds (), 0);
    // A wall clock set back gives a negative difference; nothing rejects it.
    EXPECT_EQ ((a - b).milliseconds (), -24999);
    // The gap is 249999000 ticks, or 24999.9 ms, and it is truncated toward zero in both
    // directions.
    EXPECT_EQ ((b - a).milliseconds (), 24999);
}

TEST (TimePointTest, EmptyValuesFail) {
    const TimePoint empty;
    const TimePoint one = TimePoint::make (1);
    EXPECT_THROW (empty.calendar (), QOB::Exception);
    EXPECT_THROW (one.sub (empty), QOB::Exception);
    EXPECT_THROW (one.add (Duration ()), QOB::Exception);
}

TEST (TimePointTest, NowIsTheWallClockInTicks) {
    const auto before = std::chrono::system_clock::now ();
    const TimePoint reading = TimePoint::now ();
    const auto after = std::chrono::system_clock::now ();
    // Brings the standard clock to whole ticks, dropping any part below 100 ns. A reading taken
    // between the two others then has to lie between their tick counts, both ends included.
    const auto ticks = [] (const auto& time) {
        return int64 (std::chrono::duration_cast<std::chrono::nanoseconds> (time.time_since_epoch ()).count () / 100);
    };
    EXPECT_GE (reading.sub (TimePoint::make (ticks (before))).nanoseconds (), 0);
    EXPECT_LE (reading.sub (TimePoint::make (ticks (after))).nanoseconds (), 0);
}

TEST (TimePointTest, MonotonicReadingsNeverGoBack) {
    TimePoint previous = TimePoint::monotonic ();
    for (int i = 0; i < 1000; i++) {
        const TimePoint reading = TimePoint::monotonic ();
        // Equal neighbours are allowed, since two readings can fall in the same tick.
        ASSERT_GE (reading.sub (previous).nanoseconds (), 0);
        previous = reading;
    }
}

} // namespace
