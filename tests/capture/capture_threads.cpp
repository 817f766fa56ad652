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
    std::vector<std::thread> r1x;
    for (int i = 0; i < THREADS; i++)
        r1x.emplace_back ([&body, i] () { body (i); });
    for (std::thread& item : r1x)
        item.join ();
}

} // namespace

// Each line is written in one piece, half of them to std::cerr, with
// flushes in between; what reaches the console is every line once.
TEST (STLStreamLoggerThreads, WholeLinesFromManyThreads) {
    const ConsoleLog r1x;
    quietly ([] () {
        QOB::AutoRef<ZORV::STLStreamLogger> r2x = QOB::AutoRef<ZORV::STLStreamLogger>::make ();
        r2x.to ().attach ();
        run_threads ([] (const int& thread) {
            std::ostream& r3x = thread % 2 == 0 ? std::cout : std::cerr;
            for (int i = 0; i < LINES; i++) {
                const std::string r4x = line_of (thread, i);
                r3x.write (r4x.data (), std::streamsize (r4x.size ()));
                if (i % 7 == 0)
                    r3x.flush ();
            }
        });
        r2x.to ().detach ();
    });
    std::vector<std::string> r5x = printed_lines (r1x.messages ());
    std::vector<std::string> r6x;
    for (int t = 0; t < THREADS; t++)
        for (int i = 0; i < LINES; i++)
            r6x.push_back (line_of (t, i));
    std::sort (r5x.begin (), r5x.end ());
    std::sort (r6x.begin (), r6x.end ());
    EXPECT_EQ (r5x, r6x);
}

// Single characters take the pipe's one-character path; none may be lost.
TEST (STLStreamLoggerThreads, SingleCharactersFromManyThreads) {
    const ConsoleLog r1x;
    quietly ([] () {
        QOB::AutoRef<ZORV::STLStreamLogger> r2x = QOB::AutoRef<ZORV::STLStreamLogger>::make ();
        r2x.to ().attach ();
        run_threads ([] (const int& thread) {
            for (int i = 0; i < LINES; i++)
                std::cout.put (char ('a' + thread));
        });
        r2x.to ().detach ();
    });
    std::map<char, int> r3x;
    for (const std::string& piece : r1x.messages ())
        for (const char& c : piece)
            r3x[c]++;
    std::map<char, int> r4x;
    for (int t = 0; t < THREADS; t++)
        r4x[char ('a' + t)] = LINES;
    EXPECT_EQ (r3x, r4x);
}
