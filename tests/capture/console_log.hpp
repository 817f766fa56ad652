#pragma once

// What the console logged while a test ran: the log goes to a fresh folder,
// flushed after every line, and is read back as one entry per console call.
// The console's own output on descriptor 1 is dropped while a scenario runs.

#include "qob_debugger.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

inline void with_console (const std::function<void (QOB::ConsoleService&)>& body) {
    QOB::Singleton<QOB::ConsoleService>::THIS_PACK& r1x = QOB::Singleton<QOB::ConsoleService>::instance ();
    const QOB::ScopedGuard<QOB::RecursiveMutex> r2x (r1x.mMutex);
    body (r1x.mValue);
}

class ConsoleLog {
public:
    ConsoleLog () {
        char r1x[] = "/tmp/zorv_capture_XXXXXX";
        const char* const r2x = ::mkdtemp (r1x);
        mFolder = r2x != nullptr ? std::string (r2x) + "/" : std::string ();
        with_console ([&] (QOB::ConsoleService& console) {
            console.enable (QOB::ConsoleService::OPTION_FLUSH_LOG);
            console.set_log_directory (QOB::String<char> (mFolder.c_str ()));
        });
    }

    ConsoleLog (const ConsoleLog&) = delete;
    ConsoleLog& operator= (const ConsoleLog&) = delete;

    ~ConsoleLog () {
        with_console ([] (QOB::ConsoleService& console) {
            console.set_log_directory (QOB::String<char> ());
            console.disable (QOB::ConsoleService::OPTION_FLUSH_LOG);
        });
        std::remove ((mFolder + "console.log").c_str ());
        std::remove ((mFolder + "console.old.log").c_str ());
        ::rmdir (mFolder.c_str ());
    }

    // The messages of the calls at this level, in order. A message may hold
    // line feeds; a log line ends with carriage return and line feed.
    std::vector<std::string> messages (const std::string& level = "PRINT") const {
        std::ifstream r1x (mFolder + "console.log", std::ios::binary);
        std::stringstream r2x;
        r2x << r1x.rdbuf ();
        const std::string r3x = r2x.str ();
        const std::string r4x = "][" + level + "] : ";
        std::vector<std::string> ret;
        std::size_t at = 0;
        while (at < r3x.size ()) {
            std::size_t end = r3x.find ("\r\n", at);
            if (end == std::string::npos)
                end = r3x.size ();
            const std::string r5x = r3x.substr (at, end - at);
            const std::size_t r6x = r5x.find (r4x);
            if (r6x != std::string::npos)
                ret.push_back (r5x.substr (r6x + r4x.size ()));
            at = end + 2;
        }
        return ret;
    }

private:
    std::string mFolder;
};

// Runs body with descriptor 1 pointing nowhere, so that the console's own
// output (and anything else written there) stays off the test's output.
inline void quietly (const std::function<void ()>& body) {
    std::fflush (stdout);
    const int r1x = ::dup (1);
    const int r2x = ::open ("/dev/null", O_WRONLY);
    ::dup2 (r2x, 1);
    ::close (r2x);
    const auto r3x = [&] () {
        std::fflush (stdout);
        ::dup2 (r1x, 1);
        ::close (r1x);
    };
    try {
        body ();
    } catch (...) {
        r3x ();
        throw;
    }
    r3x ();
}

// A marker line between the steps of a scenario, written by the console
// itself and so never through the captured streams.
inline void mark () {
    QOB::console_print ("|");
}
