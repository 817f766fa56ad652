// Console calls from many threads: every line reaches the console and the log
// whole, never mixed with another.

#include "console_support.hpp"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using console_test::with_console;
using QOB::ConsoleService;

TEST (ConsoleThreads, LinesOfConcurrentCallersNeverMix) {
    constexpr int THREADS = 8;
    constexpr int LINES = 200;
    const filesystem_test::TempFolder r1x;
    with_console ([&] (ConsoleService& console) { console.set_log_directory (filesystem_test::text (r1x.path ())); });
    std::string r2x;
    {
        console_test::CapturedOutput r3x;
        std::vector<std::thread> r4x;
        for (int i = 0; i < THREADS; i++)
            r4x.emplace_back ([i] () {
                for (int j = 0; j < LINES; j++)
                    QOB::console_info ("thread ", i, " line ", j, " end");
            });
        for (auto& i : r4x)
            i.join ();
        r2x = r3x.text ();
    }
    with_console ([] (ConsoleService& console) { console.set_log_directory (QOB::String<char> ()); });

    // Each thread's lines arrive complete and in its own order.
    const auto check = [&] (const std::string& text, const std::regex& line) {
        std::map<int, int> r5x;
        std::istringstream r6x (text);
        std::string r7x;
        int r8x = 0;
        while (std::getline (r6x, r7x)) {
            std::smatch r9x;
            ASSERT_TRUE (std::regex_match (r7x, r9x, line)) << r7x;
            const int r10x = std::stoi (r9x[1].str ());
            EXPECT_EQ (std::stoi (r9x[2].str ()), r5x[r10x]++);
            r8x++;
        }
        EXPECT_EQ (r8x, THREADS * LINES);
    };
    check (r2x, std::regex ("thread ([0-9]+) line ([0-9]+) end"));
    check (filesystem_test::read_file (r1x / "console.log"),
           std::regex ("\\[[0-9:]{8}\\]\\[INFO\\] : thread ([0-9]+) line ([0-9]+) end\r"));
}
