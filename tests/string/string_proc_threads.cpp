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
    std::atomic<int64> r1x (0);
    std::vector<std::thread> r2x;
    for (int64 i = 0; i < 4; i++) {
        r2x.emplace_back ([&r1x, i] () {
            for (int64 j = 0; j < 500; j++) {
                const int64 r3x = i * 100000 + j;
                const std::string r4x = std::to_string (r3x);
                bool r5x = QOB::text_to_int64 (string_test::text_bytes (r4x)) == r3x;
                r5x = r5x && QOB::text_to_double (string_test::text_bytes (r4x + ".5")) == double (r3x) + 0.5;
                const String<char> r6x = QOB::StringProc::cvt_u8s_as (string_test::text_bytes ("\xC3\xA9" + r4x));
                r5x = r5x && QOB::text_of (r6x) == "\xC3\xA9" + r4x;
                int64 r7x = 0;
                QOB::_CALL_TRY_ ([&] () { r7x = QOB::text_to_int64 (string_test::text_bytes (r4x + "x")); },
                                 [&] () { r7x = -1; });
                r5x = r5x && r7x == -1;
                if (!r5x)
                    r1x++;
            }
        });
    }
    for (std::thread& i : r2x)
        i.join ();
    EXPECT_EQ (r1x.load (), 0);
}

} // namespace
