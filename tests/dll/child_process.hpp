#pragma once

// Runs a piece of a test in a child process of its own, so that libraries it
// loads stay out of every other test, and gathers what it wrote to descriptor
// 1 (where the console writes), the report it returned and the message of a
// QOB::Exception it raised.

#include "qob_basic.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

struct ChildResult {
    std::string mOutput;
    std::string mReport;
    std::string mException;
    int mStatus = -1;
};

inline std::string read_all (const int& descriptor) {
    std::string ret;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read (descriptor, buffer, sizeof (buffer));
        if (count <= 0)
            break;
        ret.append (buffer, std::size_t (count));
    }
    ::close (descriptor);
    return ret;
}

inline void write_all (const int& descriptor, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size ()) {
        const ssize_t count = ::write (descriptor, text.data () + done, text.size () - done);
        if (count <= 0)
            break;
        done += std::size_t (count);
    }
}

inline ChildResult run_in_child (const std::function<std::string ()>& body) {
    int output[2];
    int failure[2];
    if (::pipe (output) != 0 || ::pipe (failure) != 0) {
        ADD_FAILURE () << "no pipe";
        return ChildResult ();
    }
    const pid_t child = ::fork ();
    if (child == 0) {
        ::close (output[0]);
        ::close (failure[0]);
        ::dup2 (output[1], 1);
        ::close (output[1]);
        std::string report;
        std::string exception;
        try {
            report = body ();
        } catch (const QOB::Exception& e) {
            exception = e.message ();
        } catch (...) {
            exception = "unexpected exception";
        }
        write_all (failure[1], report + std::string (1, '\0') + exception);
        ::close (failure[1]);
        ::_exit (0);
    }
    ::close (output[1]);
    ::close (failure[1]);
    ChildResult ret;
    ret.mOutput = read_all (output[0]);
    const std::string returned = read_all (failure[0]);
    const std::size_t separator = returned.find ('\0');
    if (separator != std::string::npos) {
        ret.mReport = returned.substr (0, separator);
        ret.mException = returned.substr (separator + 1);
    }
    ::waitpid (child, &ret.mStatus, 0);
    return ret;
}
