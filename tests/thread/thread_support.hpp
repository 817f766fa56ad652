#pragma once

// Helpers of the thread tests: a pool lock made in one line and a clock for
// lower bounds of waits.

#include "thread/unique_lock.hpp"

#include <chrono>

namespace thread_test {

inline QOB::UniqueLock lock_of (QOB::Mutex& mutex, QOB::ConditionLock& condition) {
    return QOB::UniqueLock::make (QOB::PhanRef<QOB::Mutex> (mutex), QOB::PhanRef<QOB::ConditionLock> (condition));
}

inline double seconds_since (const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();
}

} // namespace thread_test
