#pragma once

// Helpers of the singleton tests: a fresh process per check (the host slot is
// filled once per process) and the entry points of the two test modules.

#include "../filesystem/filesystem_support.hpp"
#include "qob_debugger.hpp"
#include "native_unique.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace singleton_test {

// One loaded test module; never unloaded, as the host never unloads one.
struct Module {
    explicit Module (const char* path) {
        void* const handle = ::dlopen (path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            throw std::runtime_error (::dlerror ());
        console = reinterpret_cast<void* (*)()> (::dlsym (handle, "singleton_module_console"));
        engine = reinterpret_cast<void* (*)()> (::dlsym (handle, "singleton_module_engine"));
        own_static = reinterpret_cast<const void* (*)()> (::dlsym (handle, "singleton_module_own_static"));
        print = reinterpret_cast<void (*) (const char*)> (::dlsym (handle, "singleton_module_print"));
    }

    void* (*console) () = nullptr;
    void* (*engine) () = nullptr;
    const void* (*own_static) () = nullptr;
    void (*print) (const char*) = nullptr;
};

// What the host slot holds right now, without changing it.
inline void* slot_content () {
    void* const expected_empty = nullptr;
    return native_unique_compare_exchange (&expected_empty, &expected_empty);
}

// Runs check in a child process of its own and returns what it reported:
// "" when every expectation held, else the failures, one a line.
inline std::string in_fresh_process (const std::function<std::string ()>& check) {
    int pipe_ends[2];
    if (::pipe (pipe_ends) != 0)
        return "no pipe";
    std::fflush (stdout);
    const pid_t child = ::fork ();
    if (child == 0) {
        ::close (pipe_ends[0]);
        std::string report;
        try {
            report = check ();
        } catch (const QOB::Exception& e) {
            report = std::string ("exception: ") + e.message ();
        } catch (const std::exception& e) {
            report = std::string ("exception: ") + e.what ();
        }
        ::write (pipe_ends[1], report.data (), report.size ());
        ::close (pipe_ends[1]);
        // A normal exit, so that the sanitizers' reports (leaks, races) turn
        // into the child's exit status.
        std::exit (0);
    }
    ::close (pipe_ends[1]);
    std::string ret;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read (pipe_ends[0], buffer, sizeof (buffer))) > 0)
        ret.append (buffer, std::size_t (got));
    ::close (pipe_ends[0]);
    int status = 0;
    ::waitpid (child, &status, 0);
    if (!WIFEXITED (status) || WEXITSTATUS (status) != 0)
        ret += "child ended with status " + std::to_string (status);
    return ret;
}

// Collects the failed expectations of a child process.
class Report {
public:
    void expect (const bool& condition, const std::string& what) {
        if (!condition)
            mText += what + "\n";
    }

    const std::string& text () const { return mText; }

private:
    std::string mText;
};

} // namespace singleton_test
