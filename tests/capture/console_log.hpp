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
    QOB::Singleton<QOB::ConsoleService>::THIS_PACK& console = QOB::Singleton<QOB::ConsoleService>::instance ();
    const QOB::ScopedGuard<QOB::RecursiveMutex> guard (console.mMutex);
    body (console.mValue);
}

class ConsoleLog {
public:
    ConsoleLog () {
        char pattern[] = "/tmp/zorv_capture_XXXXXX";
        const char* const made = ::mkdtemp (pattern);
        mFolder = made != nullptr ? std::string (made) + "/" : std::string ();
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
        std::ifstream file (mFolder + "console.log", std::ios::binary);
        std::stringstream content;
        content << file.rdbuf ();
        const std::string text = content.str ();
        const std::string tag = "][" + level + "] : ";
        std::vector<std::string> ret;
        std::size_t at = 0;
        while (at < text.size ()) {
            std::size_t end = text.find ("\r\n", at);
            if (end == std::string::npos)
                end = text.size ();
            const std::string line = text.substr (at, end - at);
            const std::size_t tag_at = line.find (tag);
            if (tag_at != std::string::npos)
                ret.push_back (line.substr (tag_at + tag.size ()));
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
    const int saved_stdout = ::dup (1);
    const int null_device = ::open ("/dev/null", O_WRONLY);
    ::dup2 (null_device, 1);
    ::close (null_device);
    const auto restore = [&] () {
        std::fflush (stdout);
        ::dup2 (saved_stdout, 1);
        ::close (saved_stdout);
    };
    try {
        body ();
    } catch (...) {
        restore ();
        throw;
    }
    restore ();
}

// A marker line between the steps of a scenario, written by the console
// itself and so never through the captured streams.
inline void mark () {
    QOB::console_print ("|");
}
