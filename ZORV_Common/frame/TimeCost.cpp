/*
 * Splits the time between two points into hours, minutes, seconds and milliseconds, writes them as
 * one text and passes that to the debugger's printer.
 */
#include "frame/TimeCost.hpp"

#include "qob_debugger.hpp"

namespace ZORV {

QOB::String<char> format_time_cost (const QOB::TimePoint& begin, const QOB::TimePoint& end) {
    const QOB::Duration elapsed = end - begin;
    const QOB::int64 hours = elapsed.hours ();
    // Keeps what the larger units leave over: 3661042 ms gives "1h:1m:1.042s".
    const QOB::int64 minutes = elapsed.minutes () % 60;
    const QOB::int64 seconds = elapsed.seconds () % 60;
    const QOB::int64 milliseconds = elapsed.milliseconds () % 1000;
    // 64 characters of room: the longest text (ten hour digits) takes 23.
    QOB::String<char> ret = QOB::String<char> (QOB::int64 (64));
    QOB::TextWriter<char> writer (ret.raw ());
    if (hours != 0) {
        writer.write (hours);
        writer.write ("h:");
    }
    writer.write (minutes);
    writer.write ("m:");
    writer.write (seconds);
    writer.write ('.');
    // Written digit by digit to keep leading zeros: 42 ms gives 042, while the plain number would
    // read as .42.
    writer.write (QOB::int64 (milliseconds / 100));
    writer.write (QOB::int64 (milliseconds % 100 / 10));
    writer.write (QOB::int64 (milliseconds % 10));
    writer.write ('s');
    writer.write (QOB::EOS);
    return ret;
}

void print_time_costs (const QOB::TimePoint& begin, const QOB::TimePoint& end) {
    QOB::print_time_cost ("time costs : ", format_time_cost (begin, end));
}

} // namespace ZORV
