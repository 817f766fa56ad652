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
    static const std::regex r1x ("\\[[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\\](\\[[A-Z]+\\] : [^\r\n]*)\r\n");
    std::vector<std::string> ret;
    std::string rax;
    for (std::sregex_iterator i (log.begin (), log.end (), r1x); i != std::sregex_iterator (); ++i) {
        ret.push_back ((*i)[1].str ());
        rax += (*i)[0].str ();
    }
    // Nothing but well-formed lines.
    EXPECT_EQ (rax, log);
    return ret;
}

using LINES = std::vector<std::string>;

} // namespace

TEST_F (ConsoleTest, TheConsoleGetsTheMessageAndOneLineFeed) {
    CapturedOutput r1x;
    QOB::console_info ("a", -5);
    QOB::console_warn ("n=", QOB::int64 (-9223372036854775807 - 1), " s=", text ("str"), ".");
    const char r2x[] = {'v', 'i', 'e', 'w'};
    QOB::console_debug (
        QOB::Buffer<char, QOB::ARGC<-4>> (QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const char (*)[]> (&r2x), 4));
    QOB::console_blank_print ();
    QOB::print_time_cost ("time costs : ", text ("00:00:01"));
    QOB::console_debug_print ("dbg");
    // Redirected output is not a terminal, so it carries no colour codes.
    EXPECT_EQ (r1x.text (), "a-5\nn=-9223372036854775808 s=str.\nview\n\ntime costs : 00:00:01\ndbg\n");
}

TEST_F (ConsoleTest, TheLogLineHoldsTimeLevelAndMessage) {
    const console_test::TimeZone r1x ("UTC");
    log_into (mFolder.path ());
    {
        CapturedOutput r2x;
        QOB::console_print ();
        QOB::console_info ("a", -5);
        QOB::console_fatal ("f");
        QOB::console_error ("e");
        QOB::console_warn ("w");
        QOB::console_debug ("d");
        QOB::console_verbose ("v");
        EXPECT_EQ (r2x.text (), "\na-5\nf\ne\nw\nd\nv\n");
    }
    const std::string r3x = log_text ();
    EXPECT_EQ (r3x.substr (0, 22).size (), 22u);
    EXPECT_EQ (r3x.find ("\r\n"), 20u);
    EXPECT_EQ (untimed_lines (r3x), (LINES{"[PRINT] : ", "[INFO] : a-5", "[FATAL] : f", "[ERROR] : e", "[WARN] : w",
                                           "[DEBUG] : d", "[VERBOSE] : v"}));
}

TEST_F (ConsoleTest, TheTimeIsTheLocalTimeOfDayWithLeadingZeros) {
    // A zone chosen so that the local time is 03:07:05 now.
    const std::time_t r1x = std::time (nullptr);
    long r2x = long (r1x % 86400) - (3 * 3600 + 7 * 60 + 5);
    if (r2x > 43200)
        r2x -= 86400;
    const char r3x = r2x < 0 ? '-' : '+';
    const long r4x = r2x < 0 ? -r2x : r2x;
    char rax[64];
    std::snprintf (rax, sizeof (rax), "ZZZ%c%ld:%02ld:%02ld", r3x, r4x / 3600, r4x / 60 % 60, r4x % 60);
    const console_test::TimeZone r5x (rax);
    log_into (mFolder.path ());
    {
        CapturedOutput r6x;
        QOB::console_print ("x");
    }
    const std::string r7x = log_text ();
    ASSERT_GE (r7x.size (), 10u);
    EXPECT_EQ (r7x.substr (0, 8), "[03:07:0");
    EXPECT_TRUE (r7x[8] >= '5' && r7x[8] <= '7') << r7x;
}

TEST_F (ConsoleTest, NoLogFolderNoLogFile) {
    const filesystem_test::WorkingDirectory r1x (mFolder.path ());
    {
        CapturedOutput r2x;
        QOB::console_print ("nothing logged");
    }
    EXPECT_TRUE (std::filesystem::is_empty (mFolder.path ()));
}

TEST_F (ConsoleTest, TheFirstLineAfterTheFolderIsSetRotatesTheLog) {
    write_file (mFolder / "console.log", "previous\r\n");
    write_file (mFolder / "console.old.log", "older\r\n");
    CapturedOutput r1x;
    log_into (mFolder.path ());
    QOB::console_print ("one");
    EXPECT_EQ (old_log_text (), "previous\r\n");
    QOB::console_print ("two");
    EXPECT_EQ (untimed_lines (log_text ()), (LINES{"[PRINT] : one", "[PRINT] : two"}));
    EXPECT_EQ (old_log_text (), "previous\r\n");

    // The folder in force again, spelt otherwise: the file stays open.
    log_into (mFolder.path () + "/./");
    QOB::console_print ("three");
    EXPECT_EQ (untimed_lines (log_text ()), (LINES{"[PRINT] : one", "[PRINT] : two", "[PRINT] : three"}));

    // An empty folder turns the log off.
    log_into ("");
    QOB::console_print ("four");
    EXPECT_EQ (untimed_lines (log_text ()).size (), 3u);

    log_into (mFolder.path ());
    QOB::console_print ("five");
    EXPECT_EQ (untimed_lines (old_log_text ()), (LINES{"[PRINT] : one", "[PRINT] : two", "[PRINT] : three"}));
    EXPECT_EQ (untimed_lines (log_text ()), (LINES{"[PRINT] : five"}));
}

TEST_F (ConsoleTest, AChangedFolderClosesTheLogAndRotatesInTheNewOne) {
    const filesystem_test::TempFolder r1x;
    write_file (r1x / "console.log", "other\r\n");
    CapturedOutput r2x;
    log_into (mFolder.path ());
    QOB::console_print ("here");
    log_into (r1x.path ());
    QOB::console_print ("there");
    EXPECT_EQ (untimed_lines (log_text ()), (LINES{"[PRINT] : here"}));
    EXPECT_EQ (read_file (r1x / "console.old.log"), "other\r\n");
    EXPECT_EQ (untimed_lines (read_file (r1x / "console.log")), (LINES{"[PRINT] : there"}));
}

TEST_F (ConsoleTest, AFailedWriteLosesTheLineAndTheNextLineRotates) {
    CapturedOutput r1x;
    log_into (mFolder.path ());
    QOB::console_print ("first");
    // Writes beyond this size fail: the next line neither fits the open log
    // nor a fresh one.
    const auto r2x = std::signal (SIGXFSZ, SIG_IGN);
    rlimit r3x{};
    ::getrlimit (RLIMIT_FSIZE, &r3x);
    rlimit r4x = r3x;
    r4x.rlim_cur = std::filesystem::file_size (mFolder / "console.log") + 4;
    ::setrlimit (RLIMIT_FSIZE, &r4x);
    EXPECT_NO_THROW (QOB::console_print ("a line that is too long"));
    ::setrlimit (RLIMIT_FSIZE, &r3x);
    std::signal (SIGXFSZ, r2x);
    QOB::console_print ("after");
    EXPECT_EQ (untimed_lines (log_text ()), (LINES{"[PRINT] : after"}));
    EXPECT_EQ (r1x.text (), "first\na line that is too long\nafter\n");
}

TEST_F (ConsoleTest, EachLevelOptionDropsItsLevelEverywhere) {
    const std::vector<std::function<void ()>> r1x = {
        [] () { QOB::console_print ("1"); },   [] () { QOB::console_fatal ("2"); }, [] () { QOB::console_error ("3"); },
        [] () { QOB::console_warn ("4"); },    [] () { QOB::console_info ("5"); },  [] () { QOB::console_debug ("6"); },
        [] () { QOB::console_verbose ("7"); },
    };
    log_into (mFolder.path ());
    for (QOB::int64 i = 1; i <= 7; i++) {
        SCOPED_TRACE (i);
        with_console ([&] (ConsoleService& console) { console.enable (i); });
        std::string r2x;
        {
            CapturedOutput r3x;
            for (const auto& j : r1x)
                j ();
            r2x = r3x.text ();
        }
        std::string r4x;
        for (QOB::int64 j = 1; j <= 7; j++)
            if (j != i)
                r4x += std::to_string (j) + "\n";
        EXPECT_EQ (r2x, r4x);
        with_console ([&] (ConsoleService& console) { console.disable (i); });
    }
    EXPECT_EQ (untimed_lines (log_text ()).size (), 42u);
    // enable of 0 clears every option.
    with_console ([] (ConsoleService& console) {
        console.enable (4);
        console.enable (6);
        console.enable (0);
    });
    CapturedOutput r5x;
    QOB::console_warn ("w");
    QOB::console_debug ("d");
    EXPECT_EQ (r5x.text (), "w\nd\n");
}

TEST_F (ConsoleTest, TheFlushOptionKeepsEveryLineInTheFile) {
    log_into (mFolder.path ());
    with_console ([] (ConsoleService& console) { console.enable (ConsoleService::OPTION_FLUSH_LOG); });
    CapturedOutput r1x;
    QOB::console_info ("flushed");
    EXPECT_EQ (untimed_lines (log_text ()), (LINES{"[INFO] : flushed"}));
}

TEST_F (ConsoleTest, AMessageTooLongFailsAndTheLockIsReleased) {
    QOB::int64 r1x = 0;
    with_console ([&] (ConsoleService& console) { r1x = console.buffer_size (); });
    EXPECT_EQ (r1x, 8380413);
    const String<char> r2x = text (std::string (8388608, 'm'));
    {
        CapturedOutput r3x;
        EXPECT_THROW (QOB::console_info (r2x), QOB::Exception);
        EXPECT_EQ (r3x.text (), "");
    }
    // It fits the console but not the log line: shown, then failed.
    log_into (mFolder.path ());
    const String<char> r4x = text (std::string (8388600, 'm'));
    {
        CapturedOutput r5x;
        EXPECT_THROW (QOB::console_info (r4x), QOB::Exception);
        EXPECT_EQ (r5x.text ().size (), 8388601u);
    }
    CapturedOutput r6x;
    QOB::console_info ("next");
    EXPECT_EQ (r6x.text (), "next\n");
}

TEST_F (ConsoleTest, HideShowPauseAndClearWithoutATerminal) {
    CapturedOutput r1x;
    with_console ([] (ConsoleService& console) {
        console.hide ();
        // Hidden: nothing to pause or clear.
        console.pause ();
        console.clear ();
    });
    QOB::console_print ("attached again");
    with_console ([] (ConsoleService& console) {
        console.show ();
        console.pause ();
        console.clear ();
    });
    QOB::console_print ("shown");
    EXPECT_EQ (r1x.text (), "attached again\nshown\n");
}

TEST_F (ConsoleTest, ShowWithoutAStandardOutputFails) {
    std::fflush (stdout);
    const int r1x = ::dup (1);
    ::close (1);
    std::string r2x;
    with_console ([&] (ConsoleService& console) {
        console.hide ();
        r2x = failed_condition ([&] () { console.show (); });
    });
    ::dup2 (r1x, 1);
    ::close (r1x);
    EXPECT_EQ (r2x, "me != nullptr");
}
