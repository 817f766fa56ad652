// What the reconstruction step does with the outputs of its library and of
// its filing: a folder where the library writes a file, and an output
// folder the run cannot enter, are named before the library is called; an
// own copy cut short by a kill is cleared by the next run; the folders that
// results are filed into, and the bytes filed, are on the disk before the
// next save.

#include "support/hostile_project.hpp"
#include "support/own_mounts.hpp"
#include "volmo_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

namespace volmo_test {
namespace {

// The address sanitizer's check of the library order must let a library
// put first into the run pass.
std::string preload_asan_options () {
    return asan_options_with ("verify_asan_link_order=0");
}

// The library has been called: the stand-in records its arguments first.
bool library_called (const ProjectFolder& project) {
    return project.exists ("caches/volmo_args.txt");
}

// The names of the library's outputs that the step knows before the call,
// and names in the folders where it writes only the files that are filed.
TEST (VOLMOMainOutputs, AFolderAtANameTheLibraryWritesIsRefusedBeforeTheCall) {
    for (const std::string& output :
         {std::string ("caches/upload.part3.json"), std::string ("caches/upload.part9.json"),
          std::string ("caches/updown/top_view.jpg"), std::string ("caches/ar/ar_map.bin")}) {
        SCOPED_TRACE (output);
        const ProjectFolder project;
        project.enable ("full");
        project.write (output + "/kept.txt", "kept");
        const RunResult run = run_step (project.project ());
        EXPECT_EQ (run.mExitCode, 1);
        EXPECT_EQ (run.last_error (), (LogLine{"ERROR", "not a regular file : " + project.working_path () + output}))
            << run.mStdout;
        EXPECT_EQ (run.mStderr.rfind ("dynamic_assert failed : regular_file : ", 0), 0u) << run.mStderr;
        EXPECT_FALSE (library_called (project));
        EXPECT_EQ (project.read (output + "/kept.txt"), "kept");
    }
}

TEST (VOLMOMainOutputs, AnOutputFolderTheRunCannotEnterIsNamedBeforeTheCall) {
    if (!unprivileged_run_blocked ().empty ())
        GTEST_SKIP () << unprivileged_run_blocked ();
    const ProjectFolder project;
    project.enable ("full");
    project.write ("caches/updown/top_view.jpg", "earlier");
    open_to_everyone (project.root ());
    fs::permissions (project.project () / "caches/updown", fs::perms::none);
    RunOptions options;
    options.mUnprivileged = true;
    const RunResult run = test_support::run_step ("VOLMOMainProcess", project.project (), options);
    fs::permissions (project.project () / "caches/updown", fs::perms::all);
    EXPECT_EQ (run.mExitCode, 1);
    EXPECT_EQ (run.last_error (),
               (LogLine{"ERROR", "not reachable : " + project.working_path () + "caches/updown : Permission denied"}))
        << run.mStdout;
    EXPECT_EQ (run.mStderr.rfind ("dynamic_assert failed : path_reached : ", 0), 0u) << run.mStderr;
    EXPECT_FALSE (library_called (project));
    EXPECT_EQ (project.read ("caches/updown/top_view.jpg"), "earlier");
}

// A result filed before: its file in caches/updown has a second name in
// results/updown, so the run gives it a copy of its own before the library
// rewrites it. A kill right before that copy is renamed over it leaves the
// copy's temporary; the next run, which writes there again, clears it.
TEST (VOLMOMainOutputs, TheTemporaryOfAnOwnCopyCutShortIsClearedByTheNextRun) {
    const ProjectFolder project;
    project.enable ("full");
    project.write ("caches/updown/top_view.jpg", "earlier top view\n");
    fs::create_directories (project.project () / "results/updown");
    fs::create_hard_link (project.project () / "caches/updown/top_view.jpg",
                          project.project () / "results/updown/top_view.jpg");
    // The delivered file under a name the test keeps: its bytes must never
    // change, though results/updown's name is filed anew at the end.
    const fs::path delivered = project.root () / "delivered_top_view.jpg";
    fs::create_hard_link (project.project () / "results/updown/top_view.jpg", delivered);
    RunOptions held;
    held.mEnvironment = {{"LD_PRELOAD", ZORV_HELD_RENAME},
                         {"ZORV_HOLD_RENAME_PREFIX", ".save-"},
                         {"ZORV_HOLD_RENAME_TARGET", "top_view.jpg"},
                         {"ZORV_HOLD_RENAME_MARK", (project.root () / "held").string ()},
                         {"ASAN_OPTIONS", preload_asan_options ()}};
    ASSERT_TRUE (run_step_killed_at ("VOLMOMainProcess", project.project (), project.root () / "held", held));
    const std::vector<std::string> left = folder_names (project.project () / "caches/updown");
    ASSERT_EQ (left.size (), 2u);
    EXPECT_EQ (left[0].rfind (".save-", 0), 0u) << left[0];
    EXPECT_EQ (left[1], "top_view.jpg");
    EXPECT_TRUE (same_inode (project.project () / "caches/updown/top_view.jpg", delivered));
    EXPECT_FALSE (library_called (project));

    const RunResult run = run_step (project.project ());
    ASSERT_EQ (run.mExitCode, 0) << run.mStdout << run.mStderr;
    EXPECT_TRUE (run.logged ({"INFO", "all done"}));
    EXPECT_EQ (folder_names (project.project () / "caches/updown"),
               (std::vector<std::string>{"top_view.jpg", "top_view.json"}));
    EXPECT_EQ (read_file (delivered), "earlier top view\n");
    EXPECT_EQ (project.read ("caches/updown/top_view.jpg"), "top view of every floor\n");
    EXPECT_TRUE (same_inode (project.project () / "results/updown/top_view.jpg",
                             project.project () / "caches/updown/top_view.jpg"));
}

// "<device>:<inode>" of the folder at path, as the sync probe names it.
std::string identity_of (const fs::path& path) {
    struct stat status {};
    if (::stat (path.c_str (), &status) != 0)
        return "none";
    return std::to_string (status.st_dev) + ":" + std::to_string (status.st_ino);
}

// A project whose library is still to run, with every folder the step works
// in already made (so that their identities are known before the run), an
// earlier result in results/updown that the filing replaces through a
// rename, and a "project.json" of an earlier step.
void prepare_sync_project (const ProjectFolder& project) {
    project.enable ("full");
    for (const char* i : {"caches/updown", "caches/ar", "results/ar"})
        fs::create_directories (project.project () / i);
    project.write ("results/updown/top_view.jpg", "earlier top view\n");
    project.write ("project.json", "{\"uuid\":\"u\"}");
}

// The step run with the sync probe put first; its lines in order.
std::vector<std::string> run_probed (const ProjectFolder& project, const std::string& failing_folder, RunResult& run) {
    const fs::path log = project.root () / "sync_probe.log";
    RunOptions probed;
    probed.mEnvironment = {{"LD_PRELOAD", ZORV_SYNC_PROBE},
                           {"ZORV_SYNC_PROBE_LOG", log.string ()},
                           {"ZORV_SYNC_PROBE_FAIL", failing_folder},
                           {"ASAN_OPTIONS", preload_asan_options ()}};
    run = test_support::run_step ("VOLMOMainProcess", project.project (), probed);
    return split_lines (read_file (log), "\n");
}

// Where the first line equal to line stands; the count when none does.
std::size_t position_of (const std::vector<std::string>& lines, const std::string& line) {
    return std::size_t (std::find (lines.begin (), lines.end (), line) - lines.begin ());
}

// Each folder that results are filed into is synced once, after the last
// of its new names and before "project.json" is renamed into place, and so
// is the project's file system, which holds the bytes that the library
// wrote without a sync: a crash never leaves a saved project state beside a
// result whose name is lost or whose file came back empty.
TEST (VOLMOMainOutputs, FiledResultsAreSyncedAfterTheirLinksAndBeforeTheNextSave) {
    const ProjectFolder project;
    prepare_sync_project (project);
    RunResult run;
    const std::vector<std::string> lines = run_probed (project, "", run);
    ASSERT_EQ (run.mExitCode, 0) << run.mStdout << run.mStderr;
    const std::size_t saved = position_of (lines, "rename " + identity_of (project.project ()) + " project.json");
    ASSERT_LT (saved, lines.size ()) << "project.json not saved";
    // Once: nothing is filed after the save, so the run's end syncs nothing.
    const std::string bytes_synced = "syncfs " + identity_of (project.project ());
    EXPECT_EQ (std::count (lines.begin (), lines.end (), bytes_synced), 1);
    const std::size_t bytes_synced_at = position_of (lines, bytes_synced);
    EXPECT_LT (bytes_synced_at, saved);
    // The last name each result gets in its folder: a link where nothing
    // stood, a rename over the earlier result.
    for (const auto& [folder, names] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"results/updown", {"rename top_view.jpg", "link top_view.json"}},
             {"results/ar", {"link ar_map.bin", "link ar_anchor.json"}},
         }) {
        SCOPED_TRACE (folder);
        const std::string identity = identity_of (project.project () / folder);
        const std::string synced = "fsync " + identity;
        EXPECT_EQ (std::count (lines.begin (), lines.end (), synced), 1);
        const std::size_t synced_at = position_of (lines, synced);
        EXPECT_LT (synced_at, saved);
        for (const std::string& i : names) {
            const std::size_t space = i.find (' ');
            const std::string named = i.substr (0, space) + " " + identity + i.substr (space);
            EXPECT_LT (position_of (lines, named), synced_at) << named;
            EXPECT_LT (position_of (lines, named), bytes_synced_at) << named;
        }
        // Nothing is named there after the syncs, not even a temporary.
        for (std::size_t i = std::min (synced_at, bytes_synced_at); i < lines.size (); i++) {
            EXPECT_FALSE (lines[i].starts_with ("link " + identity + " ") ||
                          lines[i].starts_with ("rename " + identity + " "))
                << lines[i];
        }
    }
}

// The filing's folders on a file system mounted inside the project (a
// tmpfs at "volume", into which "caches" and "results" lead), while
// "project.json" stays on the project's own: the bytes filed there are on
// that file system, which is synced once after the pass's last new name
// there and before the save.
TEST (VOLMOMainOutputs, FiledResultsOnAFileSystemMountedInsideTheProjectAreSyncedThere) {
    const ProjectFolder project;
    const TmpfsMount volume (project.project () / "volume");
    if (!volume.refused ().empty ())
        GTEST_SKIP () << volume.refused ();
    for (const std::string i : {"caches", "results"}) {
        fs::create_directories (project.project () / "volume" / i);
        fs::create_directory_symlink ("volume/" + i, project.project () / i);
    }
    prepare_sync_project (project);
    RunResult run;
    const std::vector<std::string> lines = run_probed (project, "", run);
    ASSERT_EQ (run.mExitCode, 0) << run.mStdout << run.mStderr;
    const std::size_t saved = position_of (lines, "rename " + identity_of (project.project ()) + " project.json");
    ASSERT_LT (saved, lines.size ()) << "project.json not saved";
    struct stat mounted {};
    ASSERT_EQ (::stat ((project.project () / "volume").c_str (), &mounted), 0);
    const std::string volume_synced = "syncfs " + std::to_string (mounted.st_dev) + ":";
    std::vector<std::string> filings;
    for (const char* i : {"results/updown", "results/ar"}) {
        filings.push_back ("link " + identity_of (project.project () / i) + " ");
        filings.push_back ("rename " + identity_of (project.project () / i) + " ");
    }
    std::vector<std::size_t> syncs;
    std::size_t last_filed = 0;
    for (std::size_t i = 0; i < lines.size (); i++) {
        if (lines[i].starts_with (volume_synced))
            syncs.push_back (i);
        if (std::any_of (filings.begin (), filings.end (),
                         [&] (const std::string& filing) { return lines[i].starts_with (filing); }))
            last_filed = i;
    }
    ASSERT_EQ (syncs.size (), 1u) << "the mounted file system is synced once";
    EXPECT_LT (last_filed, syncs.front ());
    EXPECT_LT (syncs.front (), saved);
    EXPECT_TRUE (same_inode (project.project () / "results/updown/top_view.jpg",
                             project.project () / "caches/updown/top_view.jpg"));
}

// A sync that fails ends the run naming what it synced and the reason,
// before the save that would list what may not be on the disk: a filed
// folder, or the project's file system with the filed bytes.
TEST (VOLMOMainOutputs, AFailedSyncOfTheFilingsEndsTheRunBeforeTheSave) {
    struct Case {
        // The folder whose sync fails, in the project; empty for the
        // project folder, through which its file system is synced.
        std::string mFailing;
        std::string mProblem;
        std::string mCondition;
    };
    for (const Case& i : {Case{"results/updown", "folder not synced : ", "folder_synced"},
                          Case{"", "file not synced : ", "file_synced"}}) {
        SCOPED_TRACE (i.mProblem);
        const ProjectFolder project;
        prepare_sync_project (project);
        RunResult run;
        const fs::path failing = i.mFailing.empty () ? project.project () : project.project () / i.mFailing;
        const std::vector<std::string> lines = run_probed (project, identity_of (failing), run);
        EXPECT_EQ (run.mExitCode, 1);
        EXPECT_EQ (run.last_error (), (LogLine{"ERROR", i.mProblem + failing.string () + " : Input/output error"}))
            << run.mStdout;
        EXPECT_EQ (run.mStderr.rfind ("dynamic_assert failed : " + i.mCondition + " : ", 0), 0u) << run.mStderr;
        EXPECT_FALSE (run.logged ({"INFO", "all done"}));
        EXPECT_EQ (project.read ("project.json"), "{\"uuid\":\"u\"}");
        EXPECT_EQ (position_of (lines, "rename " + identity_of (project.project ()) + " project.json"), lines.size ());
    }
}

// Whether the library has done its part is what the check of
// "caches/vision.json" found: the run looks that name up once, so that no
// other answer, from a file changed in between, decides.
TEST (VOLMOMainOutputs, TheCheckOfTheLibrarysMarkDecidesWhetherItRuns) {
    const ProjectFolder project;
    project.enable ("full");
    project.write ("caches/vision.json", "{\"reconstruction\":\"done\"}");
    RunResult run;
    const std::vector<std::string> lines = run_probed (project, "", run);
    ASSERT_EQ (run.mExitCode, 0) << run.mStdout << run.mStderr;
    EXPECT_TRUE (run.logged ({"WARN", "already done"}));
    EXPECT_FALSE (library_called (project));
    EXPECT_EQ (std::count (lines.begin (), lines.end (),
                           "look " + identity_of (project.project () / "caches") + " vision.json"),
               1);
}

} // namespace
} // namespace volmo_test
