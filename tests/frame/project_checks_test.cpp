// The checks that keep a step inside its project folder, which comes from
// outside: links that lead out, special files in a file's place, outputs
// that two records would share, and texts that are not valid UTF-8.

#include "frame_support.hpp"
#include "support/child_run.hpp"
#include "support/hostile_project.hpp"
#include "support/name_limit_volume.hpp"

#include "ConsistencyProc.hpp"
#include "containment/ProjectFolder.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace frame_test {
namespace {

using ZORV::ConsistencyProc;
using ZORV::ProjectFolder;

// One of the checks of a path, whatever it answers.
using CHECK = std::function<void (const ProjectFolder&, const QOB::String<char>&)>;

template <class ANSWER>
CHECK check_of (ANSWER (ProjectFolder::*check) (const QOB::String<char>&) const) {
    return [check] (const ProjectFolder& project, const QOB::String<char>& path) { (project.*check) (path); };
}

// The log lines of one check (PRINT lines left out) and the condition it
// failed, "" when it passed. Run in a child bounded in time, so that a check
// that opened the named pipe would fail the test instead of hanging it.
std::string outcome_of (const CHECK& check, const std::string& working_path, const std::string& path,
                        const test_support::ChildOptions& options = {}) {
    return test_support::run_in_child (
        [&] () {
            std::string ret;
            ConsoleLog log;
            const std::string condition = failed_condition ([&] () {
                const ProjectFolder project (text (working_path));
                check (project, text (path));
            });
            for (const LogLine& i : log.lines ()) {
                if (i.mLevel != "PRINT")
                    ret += i.mMessage + "; ";
            }
            return ret + condition;
        },
        options);
}

// A project folder "scan07" and, beside it, a folder "outside" that no
// check may let a step reach.
class ProjectChecks : public testing::Test {
protected:
    ProjectChecks () {
        write_file (project () / "inner/file.txt", "inside");
        test_support::link_at (project () / "out_link", "../outside");
        test_support::link_at (project () / "in_link", "inner");
        test_support::link_at (project () / "dangling", "../outside/none");
        test_support::link_at (project () / "file_link_out", "../outside/secret");
        test_support::link_at (project () / "file_link_in", "inner/file.txt");
        test_support::link_at (project () / "device", "/dev/null");
        test_support::link_at (project () / "dangling_in", "inner/none");
        test_support::link_at (project () / "absolute_in", project () / "inner");
        fs::create_hard_link (project () / "inner/file.txt", project () / "hard.txt");
        test_support::pipe_at (project () / "pipe");
    }

    fs::path project () const { return mRoot.path () / "scan07"; }

    std::string wp () const { return project ().string () + "/"; }

    struct Case {
        CHECK mCheck;
        std::string mPath;
        // The ERROR line's head ("" when the check passes); the path follows.
        std::string mRefusal;
        std::string mCondition;
    };

    void expect_cases (const std::vector<Case>& cases, const std::string& working_path) {
        for (const Case& i : cases) {
            SCOPED_TRACE (i.mPath);
            const std::string refusal_line = i.mRefusal.empty () ? "" : i.mRefusal + working_path + i.mPath + "; ";
            EXPECT_EQ (outcome_of (i.mCheck, working_path, working_path + i.mPath), refusal_line + i.mCondition);
        }
    }

    TempFolder mRoot;
    const test_support::Sentinel mOutside{mRoot.path (), {{"secret", "secret"}}};
};

const std::string OUTSIDE = "outside the project : ";
const std::string NOT_REGULAR = "not a regular file : ";
const std::string MISSING = "missing file : ";

TEST_F (ProjectChecks, FoldersMustLieInsideTheProject) {
    const CHECK check = check_of (&ProjectFolder::check_folder);
    expect_cases (
        {
            {check, "", "", ""},
            {check, "inner", "", ""},
            {check, "in_link", "", ""},
            {check, "in_link/", "", ""},
            // Levels still to be made lie where their nearest existing level lies.
            {check, "inner/new/deeper", "", ""},
            {check, "inner/file.txt/new", "", ""},
            {check, "dangling_in/new", "", ""},
            // A dangling link lies where it points; an absolute one would
            // depend on where the project lies.
            {check, "dangling/new", OUTSIDE, "inside_the_project"},
            {check, "absolute_in/new", OUTSIDE, "inside_the_project"},
            {check, "out_link", OUTSIDE, "inside_the_project"},
            {check, "out_link/new/deeper", OUTSIDE, "inside_the_project"},
            {check, "in_link/../out_link/", OUTSIDE, "inside_the_project"},
            {check, "../outside", OUTSIDE, "inside_the_project"},
        },
        wp ());
    mOutside.expect_untouched ();
}

// A folder's name limit is asked of the folder as the run resolves it
// (levels still to be made: of their nearest existing level), after it is
// checked as a folder is: a link that leads out, or whose meaning depends on
// where the project lies, is refused before anything is asked. A volume
// mounted at "volume", whose names are shorter than the project's, tells
// which folder was asked: the volume itself (not the project, which holds
// its name), the nearest existing level of a path still to be made in it
// (not the path's text, which names nothing yet), a link that leads into
// it.
TEST_F (ProjectChecks, NameLimitsAreAskedOfTheFolderTheRunResolves) {
    const test_support::NameLimitVolume volume (project () / "volume", 100);
    test_support::link_at (project () / "volume_link", "volume");
    const std::string limit = std::to_string (test_support::file_name_limit (project ())) + "; ";
    const CHECK check = [] (const ProjectFolder& project, const QOB::String<char>& path) {
        QOB::console_info (project.name_limit (path));
    };
    std::vector<std::pair<std::string, std::string>> rows = {
        {"", limit},
        {"in_link", limit},
        {"inner/new/deeper", limit},
        {"dangling_in/new", limit},
        {"out_link", OUTSIDE + wp () + "out_link; inside_the_project"},
        {"absolute_in", OUTSIDE + wp () + "absolute_in; inside_the_project"},
        {"dangling/new", OUTSIDE + wp () + "dangling/new; inside_the_project"},
    };
    if (volume.refused ().empty ()) {
        ASSERT_NE (limit, "100; ") << "the volume's names must be shorter than the project's";
        for (const std::string i : {"volume", "volume/", "volume/new/deeper", "volume_link", "volume_link/new"})
            rows.emplace_back (i, "100; ");
    }
    for (const auto& [path, outcome] : rows) {
        SCOPED_TRACE (path);
        EXPECT_EQ (outcome_of (check, wp (), wp () + path), outcome);
    }
    mOutside.expect_untouched ();
    if (!volume.refused ().empty ())
        GTEST_SKIP () << "no folder on a file system of another name limit: " << volume.refused ();
}

// A library or script output: its folder inside, and nothing but a regular
// file (or nothing) at the path, since a library would write through a link.
TEST_F (ProjectChecks, OutputsMustBeRegularFilesInsideTheProject) {
    const CHECK check = check_of (&ProjectFolder::check_output);
    expect_cases (
        {
            {check, "inner/new.mp4", "", ""},
            {check, "inner/file.txt", "", ""},
            {check, "in_link/file.txt", "", ""},
            {check, "new/deeper/out.mp4", "", ""},
            {check, "hard.txt", "", ""},
            {check, "file_link_in", NOT_REGULAR, "regular_file"},
            {check, "file_link_out", NOT_REGULAR, "regular_file"},
            {check, "dangling", NOT_REGULAR, "regular_file"},
            {check, "pipe", NOT_REGULAR, "regular_file"},
            {check, "device", NOT_REGULAR, "regular_file"},
            {check, "inner", NOT_REGULAR, "regular_file"},
        },
        wp ());
    // The folder is named, not the file.
    EXPECT_EQ (outcome_of (check, wp (), wp () + "out_link/new.mp4"), OUTSIDE + wp () + "out_link; inside_the_project");
    mOutside.expect_untouched ();
}

// An input is never opened by the check: a named pipe is refused at once.
TEST_F (ProjectChecks, InputsMustBeRegularFilesInsideTheProject) {
    for (const CHECK& check : {check_of (&ProjectFolder::check_input), check_of (&ProjectFolder::require_input)}) {
        expect_cases (
            {
                {check, "inner/file.txt", "", ""},
                {check, "hard.txt", "", ""},
                {check, "file_link_in", "", ""},
                {check, "in_link/file.txt", "", ""},
                {check, "file_link_out", OUTSIDE, "inside_the_project"},
                {check, "out_link/secret", OUTSIDE, "inside_the_project"},
                {check, "dangling", OUTSIDE, "inside_the_project"},
                {check, "absolute_in/file.txt", OUTSIDE, "inside_the_project"},
                {check, "device", OUTSIDE, "inside_the_project"},
                {check, "dangling_in", NOT_REGULAR, "regular_file"},
                {check, "pipe", NOT_REGULAR, "regular_file"},
                {check, "inner", NOT_REGULAR, "regular_file"},
            },
            wp ());
    }
    // Only a file that must be there is missed.
    // A missing input is judged by where its path leads.
    expect_cases ({{&ProjectFolder::check_input, "inner/none.json", "", ""},
                   {&ProjectFolder::check_input, "out_link/none", OUTSIDE, "inside_the_project"},
                   {&ProjectFolder::require_input, "inner/none.json", MISSING, "false"}},
                  wp ());
    mOutside.expect_untouched ();
}

// A working path relative to the current directory is resolved from there.
TEST_F (ProjectChecks, ARelativeWorkingPathIsResolvedFromTheCurrentDirectory) {
    const CurrentDirectory current (mRoot.path ());
    expect_cases (
        {
            {&ProjectFolder::check_input, "inner/file.txt", "", ""},
            {&ProjectFolder::check_input, "file_link_out", OUTSIDE, "inside_the_project"},
            {&ProjectFolder::check_folder, "in_link/new", "", ""},
            {&ProjectFolder::check_folder, "out_link", OUTSIDE, "inside_the_project"},
        },
        "scan07/");
}

QOB::String<char> path_of (const QOB::String<char>& value) {
    return ConsistencyProc::normalised_relative_path (value);
}

// Two spellings of one output are one output; letter case tells two apart.
TEST (UniqueOutput, ComparesNormalisedPaths) {
    const std::pair<std::string, std::string> cases[] = {
        {"caches/videos/a.mp4", "caches/videos/a.mp4"},
        {"./caches//videos/./a.mp4", "caches/videos/a.mp4"},
        {"caches\\videos\\a.mp4", "caches/videos/a.mp4"},
        {".\\caches\\\\videos/a.mp4/", "caches/videos/a.mp4"},
        {"Caches/Videos/A.MP4", "Caches/Videos/A.MP4"},
        {"a/../b", "a/../b"},
        {"./", ""},
        {"", ""},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ (text_of (path_of (text (value))), expected) << value;
    QOB::Set<QOB::String<char>> seen;
    const QOB::String<char> file = text ("/p/caches/stitch_data.json");
    const auto add = [&] (const std::string& value) {
        return failed_condition ([&] () { ConsistencyProc::check_unique_output (file, text (value), seen); });
    };
    ConsoleLog log;
    EXPECT_EQ (add ("caches/videos/a.mp4"), "");
    EXPECT_EQ (add ("caches/videos/A.mp4"), "");
    EXPECT_EQ (add ("./caches\\videos//a.mp4"), "unique_output");
    EXPECT_EQ (add ("caches/videos/b.mp4"), "");
    EXPECT_EQ (log.lines (),
               (std::vector<LogLine>{
                   {"PRINT", ""},
                   {"ERROR", "refused duplicate output : ./caches\\videos//a.mp4 in /p/caches/stitch_data.json"}}));
}

QOB::int64 valid_length (const std::string& bytes) {
    return ConsistencyProc::valid_utf8_length (reinterpret_cast<const QOB::uint8*> (bytes.data ()),
                                               QOB::int64 (bytes.size ()));
}

TEST (ValidUtf8Length, StopsAtTheFirstInvalidSequence) {
    const std::pair<std::string, QOB::int64> cases[] = {
        {"", 0},
        {"plain", 5},
        // Valid sequences of every length, at the edges of their ranges.
        {"\xC2\x80\xDF\xBF", 4},
        {"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", 12},
        {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", 8},
        // Overlong forms.
        {"a\xC0\xAF", 1},
        {"\xC1\xBF", 0},
        {"\xE0\x9F\xBF", 0},
        {"\xF0\x8F\xBF\xBF", 0},
        // Surrogates.
        {"ab\xED\xA0\x80", 2},
        {"\xED\xBF\xBF", 0},
        // Beyond U+10FFFF.
        {"\xF4\x90\x80\x80", 0},
        {"\xF5\x80\x80\x80", 0},
        // Truncated, or a continuation byte out of place.
        {"\xC3", 0},
        {"x\xE2\x82", 1},
        {"\xF0\x9F\x98", 0},
        {"\xE2\x82\x41", 0},
        {"\x80", 0},
        {"\xC3\xA9\xFF\xFE", 2},
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ (valid_length (bytes), expected) << testing::PrintToString (bytes);
}

QOB::String<QOB::uint8> units (const std::string& bytes) {
    QOB::String<QOB::uint8> ret (QOB::int64 (bytes.size () > 0 ? bytes.size () : 1));
    for (std::size_t i = 0; i < bytes.size (); i++)
        ret.get (QOB::int64 (i)) = QOB::uint8 (bytes[i]);
    return ret;
}

// Text that is not UTF-8 is refused with its bytes, never turned into an
// empty or another text.
TEST (CheckedLocalText, RefusesTextThatIsNotUtf8WithItsBytes) {
    const QOB::String<char> file = text ("/p/caches/stitch_data.json");
    ConsoleLog log;
    QOB::String<char> converted;
    EXPECT_EQ (failed_condition (
                   [&] () { converted = ConsistencyProc::checked_local_text (file, "name", units ("caf\xC3\xA9")); }),
               "");
    EXPECT_EQ (text_of (converted), "caf\xC3\xA9");
    EXPECT_EQ (failed_condition ([&] () { ConsistencyProc::checked_local_text (file, "name", units ("a\xFF\xFE")); }),
               "valid_utf8");
    EXPECT_EQ (failed_condition ([&] () { ConsistencyProc::check_utf8_text (file, "path", units ("\xED\xA0\x80")); }),
               "valid_utf8");
    EXPECT_EQ (log.lines (), (std::vector<LogLine>{{"PRINT", ""},
                                                   {"ERROR", "refused text : name = 61 FF FE in " + text_of (file)},
                                                   {"PRINT", ""},
                                                   {"ERROR", "refused text : path = ED A0 80 in " + text_of (file)}}));
}

// A path that the system does not let the run reach is named with the
// system's reason, never taken for a file that is not regular nor for one
// that is missing.
TEST_F (ProjectChecks, APathTheRunCannotReachIsNamedWithItsReason) {
    if (const std::string& blocked = test_support::unprivileged_run_blocked (); !blocked.empty ())
        GTEST_SKIP () << blocked;
    if (::geteuid () != 0)
        GTEST_SKIP () << "needs root that can become the unprivileged user";
    write_file (project () / "closed/input.jpg", "input");
    test_support::open_to_everyone (mRoot.path ());
    fs::permissions (project () / "closed", fs::perms::none);
    const std::string reason = " : Permission denied; path_reached";
    for (const auto& [check, path] : std::vector<std::pair<CHECK, std::string>>{
             {check_of (&ProjectFolder::check_input), "closed/input.jpg"},
             {check_of (&ProjectFolder::require_input), "closed/input.jpg"},
             {check_of (&ProjectFolder::check_output), "closed/output.jpg"},
             {check_of (&ProjectFolder::check_folder), "closed/levels"},
             {check_of (&ProjectFolder::name_limit), "closed/levels"},
         }) {
        SCOPED_TRACE (path);
        EXPECT_EQ (outcome_of (check, wp (), wp () + path, test_support::ChildOptions{30, true}),
                   "not reachable : " + wp () + path + reason);
    }
    fs::permissions (project () / "closed", fs::perms::all);
}

} // namespace
} // namespace frame_test
