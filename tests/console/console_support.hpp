#pragma once

// Helpers of the console tests: the process's console reached as every user
// reaches it, descriptor 1 captured into a file, and a fixed time zone.

#include "../filesystem/filesystem_support.hpp"
#include "qob_debugger.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace console_test {

// Runs f on the shared console under its lock, as a console call does.
template <class F>
void with_console (F&& f) {
    QOB::Singleton<QOB::ConsoleService>::THIS_PACK& console = QOB::Singleton<QOB::ConsoleService>::instance ();
    const QOB::ScopedGuard<QOB::RecursiveMutex> guard (console.mMutex);
    f (console.mValue);
}

// Everything written to descriptor 1 while the object lives.
class CapturedOutput {
public:
    CapturedOutput () : mPath (mFolder / "stdout") {
        std::fflush (stdout);
        mSaved = ::dup (1);
        const int descriptor = ::open (mPath.c_str (), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2 (descriptor, 1);
        ::close (descriptor);
    }

    ~CapturedOutput () { restore (); }

    CapturedOutput (const CapturedOutput&) = delete;
    CapturedOutput& operator= (const CapturedOutput&) = delete;

    // What was written so far; descriptor 1 is given back.
    std::string text () {
        restore ();
        return filesystem_test::read_file (mPath);
    }

private:
    void restore () {
        if (mSaved < 0)
            return;
        std::fflush (stdout);
        ::dup2 (mSaved, 1);
        ::close (mSaved);
        mSaved = -1;
    }

    filesystem_test::TempFolder mFolder;
    std::string mPath;
    int mSaved = -1;
};

// A time zone for the life of the object.
class TimeZone {
public:
    explicit TimeZone (const std::string& zone) {
        const char* const previous = std::getenv ("TZ");
        mHad = previous != nullptr;
        if (mHad)
            mPrevious = previous;
        ::setenv ("TZ", zone.c_str (), 1);
        ::tzset ();
    }

    ~TimeZone () {
        if (mHad)
            ::setenv ("TZ", mPrevious.c_str (), 1);
        else
            ::unsetenv ("TZ");
        ::tzset ();
    }

    TimeZone (const TimeZone&) = delete;
    TimeZone& operator= (const TimeZone&) = delete;

private:
    bool mHad = false;
    std::string mPrevious;
};

} // namespace console_test
