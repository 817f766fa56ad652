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
    const filesystem_test::TempFolder folder;
    with_console (
        [&] (ConsoleService& console) { console.set_log_directory (filesystem_test::text (folder.path ())); });
    std::string printed;
    {
        // The capture spans the start and the join of all threads, so descriptor 1 is not given
        // back while one of them still prints.
        console_test::CapturedOutput captured;
        std::vector<std::thread> threads;
        for (int i = 0; i < THREADS; i++)
            threads.emplace_back ([i] () {
                for (int j = 0; j < LINES; j++)
                    QOB::console_info ("thread ", i, " line ", j, " end");
            });
        for (auto& i : threads)
            i.join ();
        printed = captured.text ();
    }
    // The console outlives this test and its local folder, so the log has to be turned off here.
    with_console ([] (ConsoleService& console) { console.set_log_directory (QOB::String<char> ()); });

    // Each thread's lines arrive complete and in its own order.
    const auto check = [&] (const std::string& text, const std::regex& line) {
        std::map<int, int> next_line;
        std::istringstream lines (text);
        std::string entry;
        int count = 0;
        while (std::getline (lines, entry)) {
            std::smatch match;
            // A failed ASSERT leaves only this lambda, so the log is still checked when the
            // console text is wrong.
            ASSERT_TRUE (std::regex_match (entry, match, line)) << entry;
            const int thread_number = std::stoi (match[1].str ());
            // A new thread number starts at 0 in the map, so the expected line numbers run 0, 1, 2
            // and so on; a lost, doubled or reordered line breaks the sequence.
            EXPECT_EQ (std::stoi (match[2].str ()), next_line[thread_number]++);
            count++;
        }
        // Catches lines missing at the end of a thread's sequence, which the order check cannot
        // see: 8 * 200 = 1600.
        EXPECT_EQ (count, THREADS * LINES);
    };
    check (printed, std::regex ("thread ([0-9]+) line ([0-9]+) end"));
    // getline removes only the line feed, so the pattern for the log has to end with the CR.
    check (filesystem_test::read_file (folder / "console.log"),
           std::regex ("\\[[0-9:]{8}\\]\\[INFO\\] : thread ([0-9]+) line ([0-9]+) end\r"));
}
