// The console on a terminal: each level in its colour, and the pause that
// waits for a key.

#include "console_support.hpp"

#include <gtest/gtest.h>

#include <string>

#include <poll.h>
#include <pty.h>
#include <termios.h>

using console_test::with_console;
using QOB::ConsoleService;

namespace {

// Descriptors 0 and 1 on a raw pseudo-terminal for the life of the object.
class Terminal {
public:
    Terminal () {
        ::openpty (&mMaster, &mSlave, nullptr, nullptr, nullptr);
        // Raw mode switches off output processing and echo, so a line feed is not turned into CR
        // LF and typed keys do not show up in the text read back. It also delivers a single key
        // without waiting for Enter.
        termios mode{};
        ::tcgetattr (mSlave, &mode);
        ::cfmakeraw (&mode);
        ::tcsetattr (mSlave, TCSANOW, &mode);
        // Text still buffered for the old descriptor 1 has to leave first, or it would end up on
        // the terminal.
        std::fflush (stdout);
        mSavedIn = ::dup (0);
        mSavedOut = ::dup (1);
        ::dup2 (mSlave, 0);
        ::dup2 (mSlave, 1);
    }

    ~Terminal () {
        restore ();
        ::close (mSlave);
        ::close (mMaster);
    }

    Terminal (const Terminal&) = delete;
    Terminal& operator= (const Terminal&) = delete;

    void type (const std::string& keys) { ::write (mMaster, keys.data (), keys.size ()); }

    // Everything the terminal was sent; descriptors 0 and 1 are given back.
    std::string text () {
        restore ();
        std::string ret;
        pollfd master_poll{mMaster, POLLIN, 0};
        char chunk[4096];
        // mSlave stays open after the restore, so the master never sees an end of file; 100 ms
        // without new data counts as the end.
        while (::poll (&master_poll, 1, 100) > 0) {
            const auto got = ::read (mMaster, chunk, sizeof (chunk));
            if (got <= 0)
                break;
            ret.append (chunk, std::size_t (got));
        }
        return ret;
    }

private:
    void restore () {
        // -1 marks the descriptors as given back, so the destructor does nothing more after text
        // () has restored them.
        if (mSavedOut < 0)
            return;
        ::dup2 (mSavedIn, 0);
        ::dup2 (mSavedOut, 1);
        ::close (mSavedIn);
        ::close (mSavedOut);
        mSavedIn = -1;
        mSavedOut = -1;
    }

    int mMaster = -1;
    int mSlave = -1;
    int mSavedIn = -1;
    int mSavedOut = -1;
};

} // namespace

TEST (ConsoleTerminal, EachLevelHasItsColourAndTheColourIsUndone) {
    Terminal terminal;
    QOB::console_print ("p");
    QOB::console_fatal ("f");
    QOB::console_error ("e");
    QOB::console_warn ("w");
    QOB::console_info ("i");
    QOB::console_debug ("d");
    QOB::console_verbose ("v");
    // The colour is reset before the line feed, so each line undoes its own colour.
    EXPECT_EQ (terminal.text (), "\033[37mp\033[0m\n"
                                 "\033[94mf\033[0m\n"
                                 "\033[91me\033[0m\n"
                                 "\033[93mw\033[0m\n"
                                 "\033[92mi\033[0m\n"
                                 "\033[96md\033[0m\n"
                                 "\033[97mv\033[0m\n");
}

TEST (ConsoleTerminal, PauseFlashesTurnsGreyAndWaitsForAKey) {
    Terminal terminal;
    // The key is queued beforehand because pause blocks this same thread, and nobody could type it
    // later.
    terminal.type ("k");
    with_console ([] (ConsoleService& console) {
        console.show ();
        console.pause ();
    });
    // The bell comes first, then code 37, the one console_print uses; no reset code follows the
    // prompt.
    EXPECT_EQ (terminal.text (), "\a\033[37mPress any key to continue . . . \n");
}
