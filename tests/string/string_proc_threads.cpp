/*
 * Runs the number and local-text converters from four threads at once, 500 rounds in each. Every
 * round converts texts made from its own number, and also one that must be refused, so that the
 * failure path runs concurrently too. Wrong results are added to one shared counter, which is read
 * after all threads have been joined.
 */
#include "string_support.hpp"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using QOB::int64;
using QOB::String;

namespace {

// The converters keep nothing between calls, so threads that convert at the
// same time never see each other's text.
TEST (StringProcThreads, ConvertersShareNothing) {
    std::atomic<int64> mismatches (0);
    std::vector<std::thread> threads;
    for (int64 i = 0; i < 4; i++) {
        // The index is captured by value because the loop changes it while the thread runs; the
        // counter outlives the threads thanks to the joins below.
        threads.emplace_back ([&mismatches, i] () {
            for (int64 j = 0; j < 500; j++) {
                // Ranges do not overlap: thread 2 uses 200000 to 200499, so another thread's text
                // would show up as a wrong number.
                const int64 number = i * 100000 + j;
                const std::string digits = std::to_string (number);
                bool matched = QOB::text_to_int64 (string_test::text_bytes (digits)) == number;
                matched =
                    matched && QOB::text_to_double (string_test::text_bytes (digits + ".5")) == double (number) + 0.5;
                const String<char> local = QOB::StringProc::cvt_u8s_as (string_test::text_bytes ("\xC3\xA9" + digits));
                matched = matched && QOB::text_of (local) == "\xC3\xA9" + digits;
                int64 refused = 0;
                QOB::_CALL_TRY_ ([&] () { refused = QOB::text_to_int64 (string_test::text_bytes (digits + "x")); },
                                 [&] () { refused = -1; });
                matched = matched && refused == -1;
                if (!matched)
                    mismatches++;
            }
        });
    }
    for (std::thread& i : threads)
        i.join ();
    EXPECT_EQ (mismatches.load (), 0);
}

} // namespace
