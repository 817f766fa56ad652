#pragma once

// The text of an elapsed time, as the steps print it after "total time costs : "
// and "time costs : ": [H "h:"] M "m:" S "." mmm "s", every part truncated.

#include "qob_thread.hpp"

namespace ZORV {

// End minus begin; takes no lock and may be called from any thread.
QOB::String<char> format_time_cost (const QOB::TimePoint& begin, const QOB::TimePoint& end);

// WARN "time costs : " with the time from begin to end: how every step
// reports the time a piece of its work took.
void print_time_costs (const QOB::TimePoint& begin, const QOB::TimePoint& end);

} // namespace ZORV
