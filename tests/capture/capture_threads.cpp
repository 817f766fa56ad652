// Many threads writing to the captured streams at once: every character
// arrives exactly once, whole lines stay whole, and the pipe is free of data
// races (this file also runs under ThreadSanitizer).

#include "console_log.hpp"

#include "STLStreamLogger.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int THREADS = 8;
constexpr int LINES = 300;

std::string line_of (const int& thread, const int& line) {
    return "thread " + std::to_string (thread) + " line " + std::to_string (line) + "\n";
}

// Splits the printed pieces back into lines; a piece lost its last newline.
std::vector<std::string> printed_lines (const std::vector<std::string>& pieces) {
    std::vector<std::string> ret;
    for (const std::string& piece : pieces) {
        std::size_t at = 0;
        for (;;) {
            const std::size_t end = piece.find ('\n', at);
            ret.push_back (piece.substr (at, end == std::string::npos ? std::string::npos : end - at) + "\n");
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
    }
    return ret;
}

void run_threads (const std::function<void (const int&)>& body) {
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; i++)
        threads.emplace_back ([&body, i] () { body (i); });
    for (std::thread& item : threads)
        item.join ();
}

} // namespace

// Each line is written in one piece, half of them to std::cerr, with
// flushes in between; what reaches the console is every line once.
TEST (STLStreamLoggerThreads, WholeLinesFromManyThreads) {
    const ConsoleLog log;
    quietly ([] () {
        QOB::AutoRef<ZORV::STLStreamLogger> logger = QOB::AutoRef<ZORV::STLStreamLogger>::make ();
        logger.to ().attach ();
        run_threads ([] (const int& thread) {
            std::ostream& stream = thread % 2 == 0 ? std::cout : std::cerr;
            for (int i = 0; i < LINES; i++) {
                const std::string line = line_of (thread, i);
                stream.write (line.data (), std::streamsize (line.size ()));
                if (i % 7 == 0)
                    stream.flush ();
            }
        });
        logger.to ().detach ();
    });
    std::vector<std::string> printed = printed_lines (log.messages ());
    std::vector<std::string> expected;
    for (int t = 0; t < THREADS; t++)
        for (int i = 0; i < LINES; i++)
            expected.push_back (line_of (t, i));
    std::sort (printed.begin (), printed.end ());
    std::sort (expected.begin (), expected.end ());
    EXPECT_EQ (printed, expected);
}

// Single characters take the pipe's one-character path; none may be lost.
TEST (STLStreamLoggerThreads, SingleCharactersFromManyThreads) {
    const ConsoleLog log;
    quietly ([] () {
        QOB::AutoRef<ZORV::STLStreamLogger> logger = QOB::AutoRef<ZORV::STLStreamLogger>::make ();
        logger.to ().attach ();
        run_threads ([] (const int& thread) {
            for (int i = 0; i < LINES; i++)
                std::cout.put (char ('a' + thread));
        });
        logger.to ().detach ();
    });
    std::map<char, int> counts;
    for (const std::string& piece : log.messages ())
        for (const char& c : piece)
            counts[c]++;
    std::map<char, int> expected;
    for (int t = 0; t < THREADS; t++)
        expected[char ('a' + t)] = LINES;
    EXPECT_EQ (counts, expected);
}
