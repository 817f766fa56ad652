// zorv-run on project folders as they come from outside: missing, empty,
// broken, or holding a named pipe or a link where a file belongs, and on
// project paths in every spelling the system accepts. Every run ends, says
// which file was wrong, and leaves the project as it was.

#include "support/child_run.hpp"
#include "support/hostile_project.hpp"
#include "support/step_run.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace host_test {
namespace {

namespace fs = std::filesystem;

using namespace test_support;

// A run that would block ends by this alarm and fails its test.
constexpr unsigned TIME_LIMIT = 120;

RunOptions bounded_options (const ProjectFolder& folder) {
    RunOptions ret;
    ret.mCurrent = folder.current ();
    ret.mTimeLimit = TIME_LIMIT;
    return ret;
}

RunResult run_volmo (const ProjectFolder& folder) {
    return run_step ("VOLMOMainProcess", folder.project (), bounded_options (folder));
}

// The first line that the host printed to its error output.
std::string first_error_line (const RunResult& result) {
    return result.mStderr.substr (0, result.mStderr.find ('\n'));
}

// A mistake in the command is a usage error that names it; nothing is made.
TEST (ZorvRun, AProjectThatIsNoFolderIsAUsageError) {
    const ProjectFolder folder;
    write_file (folder.root () / "file", "kept");
    for (const std::string i : {"none", "file"}) {
        SCOPED_TRACE (i);
        const fs::path not_folder = folder.root () / i;
        const RunResult run =
            run_host ({"VOLMOMainProcess", not_folder.string ()}, folder.root (), bounded_options (folder));
        EXPECT_EQ (run.mExitCode, 2);
        EXPECT_EQ (run.mStderr, "zorv-run: not a folder : " + not_folder.string () + "\n");
        EXPECT_EQ (run.mStdout, "");
    }
    EXPECT_EQ (read_file (folder.root () / "file"), "kept");
    EXPECT_EQ (folder_names (folder.root ()),
               (std::vector<std::string>{"current", "file", "scan07", "stderr.txt", "stdout.txt"}));
    EXPECT_TRUE (folder_names (folder.project ()).empty ());
    // A step name the module does not know is named before the usage; a
    // missing argument gets the usage alone.
    const std::string usage = "usage: zorv-run <ProcessName> <project-folder>\n";
    for (const auto& [arguments, first_lines] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"NoSuchProcess", folder.project ().string ()}, "zorv-run: unknown step : NoSuchProcess\n" + usage},
             {{"volmomainprocess", folder.project ().string ()}, "zorv-run: unknown step : volmomainprocess\n" + usage},
             {{"", folder.project ().string ()}, "zorv-run: unknown step : \n" + usage},
             {{}, usage},
             {{"VOLMOMainProcess"}, usage},
         }) {
        SCOPED_TRACE (testing::PrintToString (arguments));
        const RunResult run = run_host (arguments, folder.root (), bounded_options (folder));
        EXPECT_EQ (run.mExitCode, 2);
        EXPECT_EQ (run.mStderr.substr (0, first_lines.size ()), first_lines);
        EXPECT_NE (run.mStderr.find ("\n  VOLMOMainProcess\n"), std::string::npos) << run.mStderr;
        EXPECT_EQ (run.mStdout, "");
    }
    EXPECT_TRUE (folder_names (folder.project ()).empty ());
}

// The project folder as a shell completes it, with separators at its end,
// runs as the folder itself: its name and path, and its "console.log".
TEST (ZorvRun, SeparatorsAtTheEndOfTheProjectAreDropped) {
    for (const std::string i : {"/", "//", "///"}) {
        SCOPED_TRACE (i);
        const ProjectFolder folder;
        folder.split_data ("");
        RunResult run =
            run_host ({"VOLMOMainProcess", folder.project ().string () + i}, folder.root (), bounded_options (folder));
        EXPECT_EQ (run.mExitCode, 0) << run.mStderr;
        run.mLog = read_console_log (folder.project () / "console.log");
        EXPECT_TRUE (run.logged ({"WARN", "in scan07 (" + folder.working_path () + ")"})) << run.mStdout;
        EXPECT_TRUE (run.logged ({"WARN", "skip VOLMOMainProcess"}));
        EXPECT_EQ (folder_names (folder.project ()), (std::vector<std::string>{"caches", "console.log"}));
    }
}

// A project beside a folder "links" that holds a link to a folder elsewhere
// ("L", so "links/L/.." is the project's parent), a link to the project's
// parent ("P"), and a decoy project "scan07" where the text "links/L/.."
// would lead. Each is a project that skips the step.
struct SpellingLayout {
    SpellingLayout () {
        project.split_data ("");
        fs::create_directories (project.root () / "away");
        fs::create_directories (links ());
        fs::create_symlink (project.root () / "away", links () / "L");
        fs::create_symlink (project.root (), links () / "P");
        write_file (links () / "scan07/caches/split_data.json", "{}");
    }

    fs::path links () const { return project.root () / "links"; }

    ProjectFolder project;
};

// The project folder in any spelling the system accepts runs in the folder
// the system means, with its log there and nowhere else. A spelling with
// empty, "." or ".." components is resolved (its working path is the real
// folder's); a plain one is handed to the step as given.
TEST (ZorvRun, TheProjectRunsInTheFolderItsSpellingNames) {
    const struct {
        std::string mSpelling;
        // Empty where the step is to get the resolved folder.
        std::string mWorkingPath;
    } cases[] = {
        {".//scan07", ""},
        {"scan07//.", ""},
        {"./scan07", ""},
        {"scan07/caches/..", ""},
        {"links/L/../scan07", ""},
        {"links/L/../scan07/", ""},
        {"#//scan07//", ""},
        {"/#/scan07", ""},
        {"scan07", "scan07/"},
        {"scan07//", "scan07/"},
        {"links/P/scan07", "links/P/scan07/"},
        {"#/scan07", "#/scan07/"},
    };
    for (const auto& i : cases) {
        const SpellingLayout layout;
        const fs::path root = layout.project.root ();
        std::string spelling = i.mSpelling;
        std::string working_path = i.mWorkingPath;
        for (std::string* text : {&spelling, &working_path}) {
            if (const std::size_t at = text->find ('#'); at != std::string::npos)
                text->replace (at, 1, root.string ());
        }
        if (working_path.empty ())
            working_path = fs::canonical (layout.project.project ()).string () + "/";
        SCOPED_TRACE (spelling);
        RunOptions options = bounded_options (layout.project);
        options.mCurrent = root;
        RunResult result = run_host ({"VOLMOMainProcess", spelling}, root, options);
        EXPECT_EQ (result.mExitCode, 0) << result.mStderr;
        result.mLog = read_console_log (layout.project.project () / "console.log");
        EXPECT_TRUE (result.logged ({"WARN", "in scan07 (" + working_path + ")"})) << result.mStdout;
        EXPECT_TRUE (result.logged ({"WARN", "skip VOLMOMainProcess"}));
        EXPECT_EQ (folder_names (layout.project.project ()), (std::vector<std::string>{"caches", "console.log"}));
        EXPECT_EQ (folder_names (layout.links () / "scan07"), std::vector<std::string>{"caches"});
        EXPECT_EQ (folder_names (root),
                   (std::vector<std::string>{"away", "current", "links", "scan07", "stderr.txt", "stdout.txt"}));
        EXPECT_TRUE (folder_names (root / "away").empty ());
    }
}

// What body answers, given the options of a run from there, in a child
// whose current directory was removed (a folder beside the project).
std::string answer_from_removed_current_directory (const ProjectFolder& folder,
                                                   const std::function<std::string (const RunOptions&)>& body) {
    const fs::path removed = folder.root () / "removed";
    fs::create_directories (removed);
    return run_in_child ([&] () {
        if (::chdir (removed.c_str ()) != 0 || ::rmdir (removed.c_str ()) != 0)
            return std::string ("no removed current folder");
        RunOptions options = bounded_options (folder);
        options.mCurrent = ".";
        return body (options);
    });
}

// A spelling the system cannot resolve is a usage error with its reason:
// here "." in a current folder that was removed, which is still a folder
// but has no path left.
TEST (ZorvRun, AProjectTheSystemCannotResolveIsAUsageError) {
    const ProjectFolder folder;
    const std::string answer = answer_from_removed_current_directory (folder, [&] (const RunOptions& options) {
        const RunResult result = run_host ({"VOLMOMainProcess", "."}, folder.root (), options);
        return std::to_string (result.mExitCode) + " " + result.mStderr + result.mStdout;
    });
    EXPECT_EQ (answer, "2 zorv-run: cannot resolve : . : No such file or directory\n");
    EXPECT_EQ (folder_names (folder.root ()),
               (std::vector<std::string>{"current", "scan07", "stderr.txt", "stdout.txt"}));
    EXPECT_TRUE (folder_names (folder.project ()).empty ());
}

// The steps read a backslash as a separator, so a project path that holds
// one, as given or as the system resolves it, is a usage error naming the
// path: "a\b" would run in "a/b", "uploads/..\victim" in the project
// "victim" beside "uploads". Nothing is opened or written anywhere.
TEST (ZorvRun, AProjectPathWithABackslashIsAUsageError) {
    const TemporaryFolder root;
    const std::string project = "/caches/split_data.json";
    Sentinel layout (root.path (), {{"a\\b" + project, "{}"},
                                    {"a/b" + project, "{}"},
                                    {"uploads/..\\victim" + project, "{}"},
                                    {"victim" + project, "{}"},
                                    {"victim/console.log", "victim's log"},
                                    {"victim/console.old.log", "victim's old log"},
                                    {"x\\.." + project, "{}"},
                                    {"p\\q/scan07" + project, "{}"},
                                    {"p/q/scan07" + project, "{}"}});
    const fs::path folder = fs::canonical (layout.folder ());
    fs::create_directories (folder / "p\\q/inner");
    fs::create_symlink ("p\\q/inner", folder / "L");
    layout.remember ();
    const struct {
        std::string mSpelling;
        fs::path mCurrent;
        // Empty where the spelling itself is named.
        std::string mNamed;
    } cases[] = {
        {"#/a\\b", "", ""},
        {"#/a\\b/", "", ""},
        {"#/uploads/..\\victim", "", ""},
        {"#/x\\..", "", ""},
        // Only the resolved path holds the backslash: through a link, and
        // in a parent of the current directory.
        {"#/L/../scan07", "", "#/p\\q/scan07"},
        {"./scan07", "p\\q", "#/p\\q/scan07"},
    };
    for (const auto& i : cases) {
        std::string spelling = i.mSpelling;
        std::string named = i.mNamed.empty () ? i.mSpelling : i.mNamed;
        for (std::string* text : {&spelling, &named}) {
            if (text->starts_with ('#'))
                text->replace (0, 1, folder.string ());
        }
        SCOPED_TRACE (spelling);
        RunOptions options;
        options.mCurrent = folder / i.mCurrent;
        options.mTimeLimit = TIME_LIMIT;
        const RunResult result = run_host ({"VOLMOMainProcess", spelling}, root.path (), options);
        EXPECT_EQ (result.mExitCode, 2);
        EXPECT_EQ (result.mStderr, "zorv-run: cannot take a path with a backslash : " + named + "\n");
        EXPECT_EQ (result.mStdout, "");
        layout.expect_untouched ();
    }
}

// A step run from a current directory that was removed finds neither a
// copy of the settings nor a library there: the log names that, with the
// system's reason, and the run fails.
TEST (ZorvRun, ARemovedCurrentDirectoryIsNamed) {
    const ProjectFolder folder;
    folder.split_data ("\"Common\":{\"volmo_type\":\"full\"},\"VOLMOMainProcess\":{}");
    folder.write ("caches/vision.json", "{}");
    const std::string answer = answer_from_removed_current_directory (folder, [&] (const RunOptions& options) {
        const RunResult result = run_step ("VOLMOMainProcess", folder.project (), options);
        std::string ret = std::to_string (result.mExitCode);
        for (const LogLine& i : result.last_lines (2))
            ret += "\n" + testing::PrintToString (i);
        return ret;
    });
    EXPECT_EQ (answer, "1\n[PRINT] \n[ERROR] current directory not found : No such file or directory");
    EXPECT_FALSE (folder.exists ("project.json"));
}

// A failure while the step starts has no line of the step's own: the log
// names the file, then the failure itself.
TEST (ZorvRun, AFailureWhileTheStepStartsIsLogged) {
    const ProjectFolder folder;
    const std::string split_data_path = folder.working_path () + "caches/split_data.json";
    const RunResult run = run_volmo (folder);
    EXPECT_EQ (run.mExitCode, 1);
    ASSERT_EQ (run.mLog.size (), 3u);
    EXPECT_EQ (run.mLog[0], (LogLine{"PRINT", ""}));
    EXPECT_EQ (run.mLog[1], (LogLine{"ERROR", "missing file : " + split_data_path}));
    EXPECT_EQ (run.mLog[2], (LogLine{"FATAL", first_error_line (run)}));
    EXPECT_EQ (run.mLog[2].mMessage.rfind ("dynamic_assert failed : ", 0), 0u) << run.mLog[2].mMessage;
    EXPECT_EQ (folder_names (folder.project ()), std::vector<std::string>{"console.log"});
}

// The split data is the first file a step reads: a broken one is named with
// the place of the fault, and a named pipe in its place ends the run at once
// (no writer ever opens it).
TEST (ZorvRun, ABrokenSplitDataFileIsNamed) {
    const struct {
        std::string mName;
        std::string mText;
        std::string mError;
    } cases[] = {
        {"no closing brace", "{\n\t\"VOLMOMainProcess\":{}\n",
         "not valid JSON : # : line 3, column 1 : expected ',' or '}'"},
        {"stray comma", "{\"VOLMOMainProcess\":{},}",
         "not valid JSON : # : line 1, column 24 : expected a member name"},
        {"empty", "", "not valid JSON : # : line 1, column 1 : expected a value"},
        {"named pipe", "", "not a regular file : #"},
    };
    for (const auto& i : cases) {
        SCOPED_TRACE (i.mName);
        const ProjectFolder folder;
        const fs::path split_data_path = folder.project () / "caches/split_data.json";
        if (i.mName == "named pipe") {
            fs::create_directories (split_data_path.parent_path ());
            ASSERT_EQ (::mkfifo (split_data_path.c_str (), 0666), 0);
        } else {
            folder.write ("caches/split_data.json", i.mText);
        }
        const RunResult run = run_volmo (folder);
        EXPECT_EQ (run.mExitCode, 1);
        std::string expected_error = i.mError;
        expected_error.replace (expected_error.find ('#'), 1, split_data_path.string ());
        EXPECT_EQ (run.last_lines (3),
                   (std::vector<LogLine>{{"PRINT", ""}, {"ERROR", expected_error}, {"FATAL", first_error_line (run)}}));
        EXPECT_EQ (folder_names (folder.project ()), (std::vector<std::string>{"caches", "console.log"}));
        EXPECT_EQ (folder_names (folder.project () / "caches"), std::vector<std::string>{"split_data.json"});
    }
}

// The console keeps its log in the project folder: a link there leading
// out is not written through, and a named pipe does not stop the run (the
// old log's name is taken by a folder, so neither can be moved aside).
TEST (ZorvRun, TheConsoleLogIsWrittenOnlyAsAFileOfTheProject) {
    for (const std::string i : {"link", "named pipe"}) {
        SCOPED_TRACE (i);
        const ProjectFolder folder;
        folder.split_data ("");
        write_file (folder.root () / "outside/log", "kept");
        write_file (folder.project () / "console.old.log/inside", "kept");
        const fs::path log = folder.project () / "console.log";
        if (i == "link")
            fs::create_symlink (folder.root () / "outside/log", log);
        else
            ASSERT_EQ (::mkfifo (log.c_str (), 0666), 0);
        const RunResult run =
            run_host ({"VOLMOMainProcess", folder.project ().string ()}, folder.root (), bounded_options (folder));
        EXPECT_EQ (run.mExitCode, 0);
        EXPECT_NE (run.mStdout.find ("skip VOLMOMainProcess"), std::string::npos) << run.mStdout;
        EXPECT_EQ (read_file (folder.root () / "outside/log"), "kept");
        EXPECT_EQ (folder_names (folder.root () / "outside"), std::vector<std::string>{"log"});
        EXPECT_EQ (read_file (folder.project () / "console.old.log/inside"), "kept");
    }
}

// A run that cannot write its "console.log" (another user's project, a
// folder or a link where the log belongs, with the old log's name taken by
// a folder so that it cannot be moved aside) says so once on standard
// error, with the reason, and goes on: its lines still reach the console.
TEST (ZorvRun, ALogThatCannotBeWrittenIsNamedOnceAndTheRunGoesOn) {
    if (::geteuid () != 0 || !modes_bite ())
        GTEST_SKIP () << "needs root that can become the unprivileged user";
    if (const std::string& blocked = unprivileged_run_blocked (); !blocked.empty ())
        GTEST_SKIP () << blocked;
    const struct {
        std::string mSetUp;
        std::string mReason;
    } cases[] = {
        {"another user's project", "Permission denied"},
        {"a folder in its place", "Is a directory"},
        {"a link in its place", "Too many levels of symbolic links"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE (each.mSetUp);
        const ProjectFolder folder;
        folder.split_data ("");
        RunOptions options = bounded_options (folder);
        const fs::path log = folder.project () / "console.log";
        if (each.mSetUp == "another user's project") {
            open_to_everyone (folder.root ());
            fs::permissions (folder.project (), fs::perms (0755));
            options.mUnprivileged = true;
        } else if (each.mSetUp == "a folder in its place") {
            write_file (folder.project () / "console.old.log/inside", "kept");
            fs::create_directories (log);
        } else {
            write_file (folder.project () / "console.old.log/inside", "kept");
            write_file (folder.root () / "outside/log", "kept");
            fs::create_symlink (folder.root () / "outside/log", log);
        }
        const RunResult run = run_host ({"VOLMOMainProcess", folder.project ().string ()}, folder.root (), options);
        EXPECT_EQ (run.mExitCode, 0) << run.mStderr;
        EXPECT_NE (run.mStdout.find ("skip VOLMOMainProcess"), std::string::npos) << run.mStdout;
        const std::string told = "console.log not written : " + log.string () + " : " + each.mReason + "\n";
        EXPECT_NE (run.mStderr.find (told), std::string::npos) << run.mStderr;
        EXPECT_EQ (run.mStderr.find ("console.log not written"), run.mStderr.rfind ("console.log not written"))
            << run.mStderr;
    }
}

// A step that rewrites "project.json", with its library skipped.
class ProjectState : public testing::Test {
protected:
    ProjectState () {
        mFolder.split_data ("\"Common\":{\"volmo_type\":\"full\"},\"VOLMOMainProcess\":{}");
        mFolder.write ("caches/vision.json", "{}");
    }

    std::string path () const { return mFolder.working_path () + "project.json"; }

    ProjectFolder mFolder;
};

// The old text is written back after the new state, so text that is not
// UTF-8 is refused and the file left exactly as it was.
TEST_F (ProjectState, AFileThatIsNotUtf8IsRefusedAndKept) {
    const std::string state_text = "{\"uuid\":\"u\",\"description\":\"\xFF\xFE\"}";
    mFolder.write ("project.json", state_text);
    const RunResult run = run_volmo (mFolder);
    EXPECT_EQ (run.mExitCode, 1);
    EXPECT_EQ (run.last_lines (2),
               (std::vector<LogLine>{{"PRINT", ""}, {"ERROR", "refused text : not UTF-8 at offset 27 in " + path ()}}));
    EXPECT_EQ (mFolder.read ("project.json"), state_text);
}

TEST_F (ProjectState, ANamedPipeInItsPlaceEndsTheRun) {
    ASSERT_EQ (::mkfifo (path ().c_str (), 0666), 0);
    const RunResult run = run_volmo (mFolder);
    EXPECT_EQ (run.mExitCode, 1);
    EXPECT_EQ (run.last_lines (2), (std::vector<LogLine>{{"PRINT", ""}, {"ERROR", "not a regular file : " + path ()}}));
    EXPECT_TRUE (fs::is_fifo (path ()));
}

// The unprivileged run of the test support obeys file modes: on a project
// folder that is read-only, the run as "nobody" cannot save the state file
// and says so, where a run as root passes the mode by. (The log cannot be
// written there either, so the console's own output is read.)
TEST_F (ProjectState, AnUnprivilegedRunObeysAReadOnlyFolder) {
    if (::geteuid () != 0 || !modes_bite ())
        GTEST_SKIP () << "needs root that can become the unprivileged user";
    if (const std::string& blocked = unprivileged_run_blocked (); !blocked.empty ())
        GTEST_SKIP () << blocked;
    for (const std::string i : {"caches/updown", "caches/ar", "results/updown", "results/ar"})
        fs::create_directories (mFolder.project () / i);
    open_to_everyone (mFolder.root ());
    fs::permissions (mFolder.project (), fs::perms (0555));
    RunOptions options = bounded_options (mFolder);
    options.mUnprivileged = true;
    const RunResult run = run_host ({"VOLMOMainProcess", mFolder.project ().string ()}, mFolder.root (), options);
    EXPECT_EQ (run.mExitCode, 1);
    EXPECT_NE (run.mStdout.find ("file not saved : " + path () + " : Permission denied"), std::string::npos)
        << run.mStdout;
    EXPECT_FALSE (mFolder.exists ("project.json"));
    options.mUnprivileged = false;
    EXPECT_EQ (run_host ({"VOLMOMainProcess", mFolder.project ().string ()}, mFolder.root (), options).mExitCode, 0);
    EXPECT_TRUE (mFolder.exists ("project.json"));
}

// The check that skips unprivileged runs names the folder "nobody" cannot
// enter on the way to a build folder, the checkout's parent of mode 0700
// or the bin folder itself; a zorv-run there does not start (127).
TEST (ZorvRun, AFolderClosedToTheUnprivilegedUserIsNamed) {
    if (::geteuid () != 0 || !modes_bite ())
        GTEST_SKIP () << "needs root that can become the unprivileged user";
    struct Case {
        fs::perms mParent;
        fs::perms mBin;
        std::string mNamed;
    };
    for (const Case& i : std::vector<Case>{
             {fs::perms (0700), fs::perms (0777), "parent"},
             {fs::perms (0755), fs::perms (0700), "bin"},
             {fs::perms (0755), fs::perms (0777), ""},
         }) {
        SCOPED_TRACE (i.mNamed);
        const TemporaryFolder scratch;
        const fs::path bin = scratch.path () / "checkout/build/bin";
        fs::create_directories (bin);
        fs::copy_file (BIN_DIR / "zorv-run", bin / "zorv-run");
        open_to_everyone (scratch.path () / "checkout");
        fs::permissions (scratch.path (), i.mParent);
        fs::permissions (bin, i.mBin);
        const fs::path expected = i.mNamed == "parent" ? scratch.path () : i.mNamed == "bin" ? bin : fs::path ();
        EXPECT_EQ (folder_closed_to_unprivileged (bin), expected);
        if (expected.empty ())
            continue;
        RunOptions options;
        options.mCurrent = scratch.path ();
        options.mHost = bin / "zorv-run";
        options.mUnprivileged = true;
        EXPECT_EQ (run_host ({}, scratch.path (), options).mExitCode, 127);
    }
}

} // namespace
} // namespace host_test
