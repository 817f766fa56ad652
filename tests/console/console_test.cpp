// The console service: the console text, the log line, levels and options,
// the rotation of "console.log", and the console handle operations.

#include "console_support.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <sys/resource.h>

using console_test::CapturedOutput;
using console_test::with_console;
using filesystem_test::failed_condition;
using filesystem_test::read_file;
using filesystem_test::text;
using filesystem_test::write_file;
using QOB::ConsoleService;
using QOB::String;

namespace {

// Every test starts and ends with no option in force and no log folder.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp () override { reset (); }
    void TearDown () override { reset (); }

    // The console is one object shared by the whole process, so an option or folder left behind by
    // one test would change the next. Running it in TearDown as well takes the console off mFolder
    // before that member is destroyed.
    static void reset () {
        with_console ([] (ConsoleService& console) {
            console.enable (0);
            console.set_log_directory (String<char> ());
        });
    }

    void log_into (const std::string& folder) {
        with_console ([&] (ConsoleService& console) { console.set_log_directory (text (folder)); });
    }

    std::string log_text () const { return read_file (mFolder / "console.log"); }

    std::string old_log_text () const { return read_file (mFolder / "console.old.log"); }

    filesystem_test::TempFolder mFolder;
};

// The log lines without their time stamps: "[LEVEL] : message" each.
std::vector<std::string> untimed_lines (const std::string& log) {
    // The time stamp lies outside the group, so [1] yields "[INFO] : a-5" while [0] is the full
    // line with its stamp and CR LF.
    static const std::regex line_form ("\\[[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\\](\\[[A-Z]+\\] : [^\r\n]*)\r\n");
    std::vector<std::string> ret;
    std::string matched;
    for (std::sregex_iterator i (log.begin (), log.end (), line_form); i != std::sregex_iterator (); ++i) {
        ret.push_back ((*i)[1].str ());
        // The iterator silently skips text that does not match. Joining the full matches and
        // comparing them with the log exposes a torn or foreign line that would otherwise go
        // unnoticed.
        matched += (*i)[0].str ();
    }
    // Nothing but well-formed lines.
    EXPECT_EQ (matched, log);
    return ret;
}

using LINES = std::vector<std::string>;

} // namespace

TEST_F (ConsoleTest, TheConsoleGetsTheMessageAndOneLineFeed) {
    CapturedOutput output;
    QOB::console_info ("a", -5);
    // The smallest int64 is written as a subtraction because 9223372036854775808 without its sign
    // does not fit a signed 64-bit type.
    QOB::console_warn ("n=", QOB::int64 (-9223372036854775807 - 1), " s=", text ("str"), ".");
    // Four characters without a terminating zero: the printer has to go by the size of the view.
    const char view[] = {'v', 'i', 'e', 'w'};
    QOB::console_debug (
        QOB::Buffer<char, QOB::ARGC<-4>> (QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const char (*)[]> (&view), 4));
    QOB::console_blank_print ();
    QOB::print_time_cost ("time costs : ", text ("00:00:01"));
    QOB::console_debug_print ("dbg");
    // Redirected output is not a terminal, so it carries no colour codes.
    EXPECT_EQ (output.text (), "a-5\nn=-9223372036854775808 s=str.\nview\n\ntime costs : 00:00:01\ndbg\n");
}

TEST_F (ConsoleTest, TheLogLineHoldsTimeLevelAndMessage) {
    const console_test::TimeZone zone ("UTC");
    log_into (mFolder.path ());
    {
        CapturedOutput output;
        QOB::console_print ();
        QOB::console_info ("a", -5);
        QOB::console_fatal ("f");
        QOB::console_error ("e");
        QOB::console_warn ("w");
        QOB::console_debug ("d");
        QOB::console_verbose ("v");
        EXPECT_EQ (output.text (), "\na-5\nf\ne\nw\nd\nv\n");
    }
    const std::string log = log_text ();
    EXPECT_EQ (log.substr (0, 22).size (), 22u);
    EXPECT_EQ (log.find ("\r\n"), 20u);
    EXPECT_EQ (untimed_lines (log), (LINES{"[PRINT] : ", "[INFO] : a-5", "[FATAL] : f", "[ERROR] : e", "[WARN] : w",
                                           "[DEBUG] : d", "[VERBOSE] : v"}));
}

TEST_F (ConsoleTest, TheTimeIsTheLocalTimeOfDayWithLeadingZeros) {
    // A zone chosen so that the local time is 03:07:05 now.
    const std::time_t now = std::time (nullptr);
    // A POSIX zone offset is what must be added to local time to get UTC, so it is UTC minus the
    // wanted time. At 12:00:00 UTC it is 43200 - 11225 = 31975 seconds, which gives "ZZZ+8:52:55"
    // and a local time of 03:07:05.
    long offset = long (now % 86400) - (3 * 3600 + 7 * 60 + 5);
    // Keeps the offset within twelve hours either way. At 20:00:00 UTC, 72000 - 11225 = 60775
    // becomes -25625, which gives "ZZZ-7:07:05" and 03:07:05 of the next day.
    if (offset > 43200)
        offset -= 86400;
    const char sign = offset < 0 ? '-' : '+';
    const long magnitude = offset < 0 ? -offset : offset;
    char zone_text[64];
    std::snprintf (zone_text, sizeof (zone_text), "ZZZ%c%ld:%02ld:%02ld", sign, magnitude / 3600, magnitude / 60 % 60,
                   magnitude % 60);
    const console_test::TimeZone zone (zone_text);
    log_into (mFolder.path ());
    {
        CapturedOutput output;
        QOB::console_print ("x");
    }
    const std::string log = log_text ();
    ASSERT_GE (log.size (), 10u);
    EXPECT_EQ (log.substr (0, 8), "[03:07:0");
    // The clock was read before the line was printed, so up to two seconds of delay are accepted.
    EXPECT_TRUE (log[8] >= '5' && log[8] <= '7') << log;
}

TEST_F (ConsoleTest, NoLogFolderNoLogFile) {
    // With the empty folder as working directory, a log created under a relative name would be
    // caught too.
    const filesystem_test::WorkingDirectory working (mFolder.path ());
    {
        CapturedOutput output;
        QOB::console_print ("nothing logged");
    }
    EXPECT_TRUE (std::filesystem::is_empty (mFolder.path ()));
}

TEST_F (ConsoleTest, TheFirstLineAfterTheFolderIsSetRotatesTheLog) {
    write_file (mFolder / "console.log", "previous\r\n");
    write_file (mFolder / "console.old.log", "older\r\n");
    CapturedOutput output;
    log_into (mFolder.path ());
    QOB::console_print ("one");
    EXPECT_EQ (old_log_text (), "previous\r\n");
    QOB::console_print ("two");
    EXPECT_EQ (untimed_lines (log_text ()), (LINES{"[PRINT] : one", "[PRINT] : two"}));
    // The second line went to the file already open; another rotation would have put "one" in the
    // old log.
    EXPECT_EQ (old_log_text (), "previous\r\n");

    // The folder in force again, spelt otherwise: the file stays open.
    log_into (mFolder.path () + "/./");
    QOB::console_print ("three");
    EXPECT_EQ (untimed_lines (log_text ()), (LINES{"[PRINT] : one", "[PRINT] : two", "[PRINT] : three"}));

    // An empty folder turns the log off.
    log_into ("");
    QOB::console_print ("four");
    EXPECT_EQ (untimed_lines (log_text ()).size (), 3u);

    // Setting the folder again after the log was off counts as a new start, even though it is the
    // same folder: the three lines move to the old log and replace "previous".
    log_into (mFolder.path ());
    QOB::console_print ("five");
    EXPECT_EQ (untimed_lines (old_log_text ()), (LINES{"[PRINT] : one", "[PRINT] : two", "[PRINT] : three"}));
    EXPECT_EQ (untimed_lines (log_text ()), (LINES{"[PRINT] : five"}));
}

TEST_F (ConsoleTest, AChangedFolderClosesTheLogAndRotatesInTheNewOne) {
    const filesystem_test::TempFolder other;
    write_file (other / "console.log", "other\r\n");
    CapturedOutput output;
    log_into (mFolder.path ());
    QOB::console_print ("here");
    log_into (other.path ());
    QOB::console_print ("there");
    // The first folder's log stays where it is; the rotation concerns only the file found in the
    // new folder.
    EXPECT_EQ (untimed_lines (log_text ()), (LINES{"[PRINT] : here"}));
    EXPECT_EQ (read_file (other / "console.old.log"), "other\r\n");
    EXPECT_EQ (untimed_lines (read_file (other / "console.log")), (LINES{"[PRINT] : there"}));
}

TEST_F (ConsoleTest, AFailedWriteLosesTheLineAndTheNextLineRotates) {
    CapturedOutput output;
    log_into (mFolder.path ());
    QOB::console_print ("first");
    // Writes beyond this size fail: the next line neither fits the open log
    // nor a fresh one.
    const auto old_handler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ::getrlimit (RLIMIT_FSIZE, &old_limit);
    rlimit limit = old_limit;
    // "first" takes 20 + 5 + 2 = 27 bytes in the log, so the limit is 31, while the next line
    // needs 20 + 23 + 2 = 45 and fails even in an empty file. The limit also covers the captured
    // output, whose 6 + 24 = 30 bytes still fit. SIGXFSZ is ignored because its default action
    // would end the process instead of letting the write fail. Only the soft limit is lowered, so
    // it can be raised again without privileges.
    limit.rlim_cur = std::filesystem::file_size (mFolder / "console.log") + 4;
    ::setrlimit (RLIMIT_FSIZE, &limit);
    EXPECT_NO_THROW (QOB::console_print ("a line that is too long"));
    ::setrlimit (RLIMIT_FSIZE, &old_limit);
    std::signal (SIGXFSZ, old_handler);
    QOB::console_print ("after");
    // No part of the failed line may remain in the log, and the failure must not stop later
    // logging.
    EXPECT_EQ (untimed_lines (log_text ()), (LINES{"[PRINT] : after"}));
    EXPECT_EQ (output.text (), "first\na line that is too long\nafter\n");
}

TEST_F (ConsoleTest, EachLevelOptionDropsItsLevelEverywhere) {
    const std::vector<std::function<void ()>> calls = {
        [] () { QOB::console_print ("1"); },   [] () { QOB::console_fatal ("2"); }, [] () { QOB::console_error ("3"); },
        [] () { QOB::console_warn ("4"); },    [] () { QOB::console_info ("5"); },  [] () { QOB::console_debug ("6"); },
        [] () { QOB::console_verbose ("7"); },
    };
    log_into (mFolder.path ());
    // Option i silences the call at index i - 1: with i = 4 console_warn is dropped and 1, 2, 3,
    // 5, 6 and 7 are shown.
    for (QOB::int64 i = 1; i <= 7; i++) {
        SCOPED_TRACE (i);
        with_console ([&] (ConsoleService& console) { console.enable (i); });
        std::string shown;
        {
            // Each round needs its own capture, because text () ends the capture by giving
            // descriptor 1 back.
            CapturedOutput output;
            for (const auto& j : calls)
                j ();
            shown = output.text ();
        }
        std::string expected;
        for (QOB::int64 j = 1; j <= 7; j++)
            if (j != i)
                expected += std::to_string (j) + "\n";
        EXPECT_EQ (shown, expected);
        with_console ([&] (ConsoleService& console) { console.disable (i); });
    }
    // Seven rounds of six lines make 42, so the dropped level is missing from the log as well. The
    // folder is set once before the loop, which keeps all rounds in one file.
    EXPECT_EQ (untimed_lines (log_text ()).size (), 42u);
    // enable of 0 clears every option.
    with_console ([] (ConsoleService& console) {
        console.enable (4);
        console.enable (6);
        console.enable (0);
    });
    CapturedOutput output;
    QOB::console_warn ("w");
    QOB::console_debug ("d");
    EXPECT_EQ (output.text (), "w\nd\n");
}

TEST_F (ConsoleTest, TheFlushOptionKeepsEveryLineInTheFile) {
    log_into (mFolder.path ());
    with_console ([] (ConsoleService& console) { console.enable (ConsoleService::OPTION_FLUSH_LOG); });
    CapturedOutput output;
    QOB::console_info ("flushed");
    // The line is read back while the folder is still in force, so it must have reached the file
    // without the log being turned off first.
    EXPECT_EQ (untimed_lines (log_text ()), (LINES{"[INFO] : flushed"}));
}

TEST_F (ConsoleTest, AMessageTooLongFailsAndTheLockIsReleased) {
    QOB::int64 buffer_size = 0;
    with_console ([&] (ConsoleService& console) { buffer_size = console.buffer_size (); });
    EXPECT_EQ (buffer_size, 8380413);
    const String<char> too_long = text (std::string (8388608, 'm'));
    {
        CapturedOutput output;
        EXPECT_THROW (QOB::console_info (too_long), QOB::Exception);
        // The message is refused as a whole; no leading part of it is shown.
        EXPECT_EQ (output.text (), "");
    }
    // It fits the console but not the log line: shown, then failed.
    log_into (mFolder.path ());
    const String<char> fits_console = text (std::string (8388600, 'm'));
    {
        CapturedOutput output;
        EXPECT_THROW (QOB::console_info (fits_console), QOB::Exception);
        // The console needs 8388600 characters plus a line feed. The log line adds 19 characters
        // of prefix and CR LF, 8388621 in all, which is more than the length refused above.
        EXPECT_EQ (output.text ().size (), 8388601u);
    }
    CapturedOutput output;
    QOB::console_info ("next");
    // Nothing of the two failed messages may be left over in front of the next one.
    EXPECT_EQ (output.text (), "next\n");
}

TEST_F (ConsoleTest, HideShowPauseAndClearWithoutATerminal) {
    CapturedOutput output;
    with_console ([] (ConsoleService& console) {
        console.hide ();
        // Hidden: nothing to pause or clear.
        console.pause ();
        console.clear ();
    });
    // Printing while hidden attaches the console again by itself, so this text appears without a
    // call of show.
    QOB::console_print ("attached again");
    with_console ([] (ConsoleService& console) {
        console.show ();
        // Output goes to a file here, so pause has to return without a prompt or a key, and clear
        // must not write any control codes.
        console.pause ();
        console.clear ();
    });
    QOB::console_print ("shown");
    EXPECT_EQ (output.text (), "attached again\nshown\n");
}

TEST_F (ConsoleTest, ShowWithoutAStandardOutputFails) {
    // Buffered text has to go out while descriptor 1 is still open.
    std::fflush (stdout);
    const int saved = ::dup (1);
    ::close (1);
    // The result is kept and compared only after descriptor 1 is back, so that a failed
    // expectation can still be reported there.
    std::string condition;
    with_console ([&] (ConsoleService& console) {
        console.hide ();
        condition = failed_condition ([&] () { console.show (); });
    });
    ::dup2 (saved, 1);
    ::close (saved);
    EXPECT_EQ (condition, "me != nullptr");
}
