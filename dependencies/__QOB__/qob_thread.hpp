#pragma once

// Time, locks and threads: time points and durations, mutexes, condition
// locks and unique locks, threads and the pool of worker threads, and the
// context that a thread hands to the threads and items it starts.

#include "qob_serialization.hpp"

#include "thread/duration.hpp"
#include "thread/time_point.hpp"
#include "thread/mutex.hpp"
#include "thread/condition_lock.hpp"
#include "thread/unique_lock.hpp"
#include "thread/thread_context.hpp"
#include "thread/thread.hpp"
#include "thread/work_thread.hpp"
