#include "frame/TimeCost.hpp"

#include "qob_debugger.hpp"

namespace ZORV {

QOB::String<char> format_time_cost (const QOB::TimePoint& begin, const QOB::TimePoint& end) {
    const QOB::Duration r1x = end - begin;
    const QOB::int64 r2x = r1x.hours ();
    const QOB::int64 r3x = r1x.minutes () % 60;
    const QOB::int64 r4x = r1x.seconds () % 60;
    const QOB::int64 r5x = r1x.milliseconds () % 1000;
    // 64 characters of room: the longest text (ten hour digits) takes 23.
    QOB::String<char> ret = QOB::String<char> (QOB::int64 (64));
    QOB::TextWriter<char> r6x (ret.raw ());
    if (r2x != 0) {
        r6x.write (r2x);
        r6x.write ("h:");
    }
    r6x.write (r3x);
    r6x.write ("m:");
    r6x.write (r4x);
    r6x.write ('.');
    r6x.write (QOB::int64 (r5x / 100));
    r6x.write (QOB::int64 (r5x % 100 / 10));
    r6x.write (QOB::int64 (r5x % 10));
    r6x.write ('s');
    r6x.write (QOB::EOS);
    return ret;
}

void print_time_costs (const QOB::TimePoint& begin, const QOB::TimePoint& end) {
    QOB::print_time_cost ("time costs : ", format_time_cost (begin, end));
}

} // namespace ZORV
