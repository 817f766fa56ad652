/*
 * Reads the platform clocks as 100-nanosecond ticks and splits a tick count into local calendar
 * fields. Both clocks go through one conversion, so their readings share a unit but not an origin.
 */
#include "thread/time_point.hpp"

#include <ctime>

namespace QOB {

namespace {

int64 clock_ticks (const clockid_t& clock) {
    timespec reading{};
    clock_gettime (clock, &reading);
    // 2 s and 350 ns give 20000003 ticks; the rest below one tick is dropped.
    return int64 (reading.tv_sec) * 10000000 + int64 (reading.tv_nsec) / 100;
}

} // namespace

TimePoint TimePoint::now () {
    return make (clock_ticks (CLOCK_REALTIME));
}

TimePoint TimePoint::monotonic () {
    return make (clock_ticks (CLOCK_MONOTONIC));
}

// The conversion's result is not examined: a rejected time leaves the record
// as zero-filled as it started.
TimePoint::CALENDAR TimePoint::Private::Implement::calendar () const {
    const std::time_t seconds = std::time_t (mTicks / 10000000);
    std::tm local_time{};
    localtime_r (&seconds, &local_time);
    CALENDAR ret = CALENDAR ();
    // The platform counts years from 1900, so 124 becomes 2024.
    ret[0] = int64 (local_time.tm_year) + 1900;
    ret[1] = int64 (local_time.tm_mon) + 1;
    ret[2] = int64 (local_time.tm_mday);
    ret[3] = int64 (local_time.tm_wday) + 1;
    ret[4] = int64 (local_time.tm_yday) + 1;
    ret[5] = int64 (local_time.tm_hour);
    ret[6] = int64 (local_time.tm_min);
    ret[7] = int64 (local_time.tm_sec);
    return ret;
}

} // namespace QOB
