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
        void* const r1x = ::dlopen (path, RTLD_NOW | RTLD_LOCAL);
        if (r1x == nullptr)
            throw std::runtime_error (::dlerror ());
        console = reinterpret_cast<void* (*)()> (::dlsym (r1x, "singleton_module_console"));
        engine = reinterpret_cast<void* (*)()> (::dlsym (r1x, "singleton_module_engine"));
        own_static = reinterpret_cast<const void* (*)()> (::dlsym (r1x, "singleton_module_own_static"));
        print = reinterpret_cast<void (*) (const char*)> (::dlsym (r1x, "singleton_module_print"));
    }

    void* (*console) () = nullptr;
    void* (*engine) () = nullptr;
    const void* (*own_static) () = nullptr;
    void (*print) (const char*) = nullptr;
};

// What the host slot holds right now, without changing it.
inline void* slot_content () {
    void* const r1x = nullptr;
    return native_unique_compare_exchange (&r1x, &r1x);
}

// Runs check in a child process of its own and returns what it reported:
// "" when every expectation held, else the failures, one a line.
inline std::string in_fresh_process (const std::function<std::string ()>& check) {
    int rax[2];
    if (::pipe (rax) != 0)
        return "no pipe";
    std::fflush (stdout);
    const pid_t r1x = ::fork ();
    if (r1x == 0) {
        ::close (rax[0]);
        std::string r2x;
        try {
            r2x = check ();
        } catch (const QOB::Exception& e) {
            r2x = std::string ("exception: ") + e.message ();
        } catch (const std::exception& e) {
            r2x = std::string ("exception: ") + e.what ();
        }
        ::write (rax[1], r2x.data (), r2x.size ());
        ::close (rax[1]);
        // A normal exit, so that the sanitizers' reports (leaks, races) turn
        // into the child's exit status.
        std::exit (0);
    }
    ::close (rax[1]);
    std::string ret;
    char rbx[4096];
    ssize_t r3x;
    while ((r3x = ::read (rax[0], rbx, sizeof (rbx))) > 0)
        ret.append (rbx, std::size_t (r3x));
    ::close (rax[0]);
    int r4x = 0;
    ::waitpid (r1x, &r4x, 0);
    if (!WIFEXITED (r4x) || WEXITSTATUS (r4x) != 0)
        ret += "child ended with status " + std::to_string (r4x);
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
