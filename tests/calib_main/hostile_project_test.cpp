// The calibration step on a project folder that came from outside: links
// where the library writes or the results are filed, raw images that are
// links or special files, raw names that are not UTF-8, and outputs that
// cannot be written. Each ends the run before any library run (or, for the
// manifest, names the file), and nothing outside the project is touched.

#include "calib_run.hpp"
#include "support/hostile_project.hpp"

#include <gtest/gtest.h>

namespace calib_test {
namespace {

// Results of an earlier run in a folder beside the project, which a hostile
// project points into: the stale-result erase would remove them.
Sentinel outside_folder (const CalibProject& project) {
    std::map<std::string, std::string> files;
    for (const std::string i : {"a2.dng", "colorCalibrate.txt", "down.jpg", "shadingCalibrate"})
        files[i] = "sentinel " + i;
    return Sentinel (project.root (), files);
}

// Both raw image sets named, each below "raw/".
constexpr char RAW_NAMES[] = "{\"analysis_raw\":{\"src1\":\"raw/a1.dng\",\"src2\":\"raw/a2.dng\"},"
                             "\"shading_raw\":{\"src3\":\"raw/s3.dng\",\"src4\":\"raw/s4.dng\"}}";

TEST (CalibMainHostile, LinksAndSpecialFilesAreRefusedBeforeAnyRun) {
    struct Case {
        std::string mName;
        std::string mLink;
        // Below the sentinel folder; empty makes a named pipe.
        std::string mTarget;
        std::string mError;
    };
    const std::vector<Case> cases = {
        {"result folder outside", "caches/calib_result", ".", "outside the project : W/caches/calib_result"},
        {"filing folder outside", "results/calib", ".", "outside the project : W/results/calib"},
        {"link at the shading output", "caches/calib_result/shadingCalibrate", "shadingCalibrate",
         "not a regular file : W/caches/calib_result/shadingCalibrate"},
        {"dangling link at the shading output", "caches/calib_result/shadingCalibrate", "new",
         "not a regular file : W/caches/calib_result/shadingCalibrate"},
        {"raw image outside", "raw/a2.dng", "a2.dng", "outside the project : W/raw/a2.dng"},
        {"raw folder outside", "raw", ".", "outside the project : W/raw/a1.dng"},
        {"raw image a pipe", "raw/s4.dng", "", "not a regular file : W/raw/s4.dng"},
        {"raw image a dangling link", "raw/s3.dng", "none.dng", "outside the project : W/raw/s3.dng"},
    };
    for (const Case& i : cases) {
        SCOPED_TRACE (i.mName);
        const CalibProject project;
        const Sentinel outside = outside_folder (project);
        project.enable (RAW_NAMES);
        project.library ();
        if (i.mLink != "raw")
            project.write ("raw/a2.dng", "raw image");
        const fs::path link_path = project.project () / i.mLink;
        if (i.mTarget.empty ())
            pipe_at (link_path);
        else
            link_at (link_path, outside.folder () / i.mTarget);
        const RunResult run = project.run ();
        EXPECT_EQ (run.mExitCode, 1);
        EXPECT_TRUE (run.logged ({"ERROR", with_working_path (i.mError, project.working_path ())})) << run.mStdout;
        EXPECT_TRUE (project.calls ().empty ());
        EXPECT_FALSE (run.logged_prefix ("DEBUG", "return value = "));
        EXPECT_FALSE (project.exists ("caches/upload.part5.json"));
        outside.expect_untouched ();
    }
}

// A raw image that names a result of a run the step makes (spelt as it is
// or otherwise), or is another name of one, would be erased before the
// library reads it: it is refused before anything is erased. The
// calibration's results are erased only when it runs.
TEST (CalibMainHostile, RawImagesThatAreResultsOfTheRunAreRefused) {
    struct Case {
        std::string mName;
        std::string mMember;
        // Empty when the run goes through.
        std::string mRefused;
    };
    for (const Case& i : std::vector<Case>{
             {"a calibration result", "{\"analysis_raw\":{\"src1\":\"caches/calib_result/up.jpg\"}}",
              "caches/calib_result/up.jpg"},
             {"an analysis result spelt another way",
              "{\"shading_raw\":{\"src2\":\"caches//calib_result/colorCalibrate.txt\"}}",
              "caches//calib_result/colorCalibrate.txt"},
             {"a hard link", RAW_NAMES, "raw/a2.dng"},
             {"a result of the calibration that does not run",
              "{\"enable_calib_main_calib\":false,\"analysis_raw\":{\"src1\":\"caches/calib_result/up.jpg\"}}", ""},
         }) {
        SCOPED_TRACE (i.mName);
        const CalibProject project;
        project.enable (i.mMember);
        project.library ();
        for (const std::string k : {"up.jpg", "colorCalibrate.txt"})
            project.write ("caches/calib_result/" + k, "old " + k);
        fs::create_directories (project.project () / "raw");
        fs::create_hard_link (project.cache ("colorCalibrate.txt"), project.project () / "raw/a2.dng");
        const RunResult run = project.run ();
        EXPECT_EQ (read_file (project.cache ("up.jpg")), "old up.jpg");
        if (i.mRefused.empty ()) {
            EXPECT_EQ (run.mExitCode, 0) << run.mStdout;
            continue;
        }
        expect_refusal_last (run, "refused path : " + i.mRefused + " in " + project.working_path () +
                                      "caches/split_data.json");
        EXPECT_TRUE (project.calls ().empty ());
        EXPECT_EQ (read_file (project.cache ("colorCalibrate.txt")), "old colorCalibrate.txt");
        EXPECT_FALSE (project.exists ("caches/upload.part5.json"));
    }
}

// Links that stay inside the project are ordinary files and folders; filing
// into a folder that is the result folder itself keeps every result.
TEST (CalibMainHostile, LinksInsideTheProjectAreFollowed) {
    const CalibProject project;
    project.enable (RAW_NAMES);
    project.library ();
    project.write ("scans/a2.dng", "raw image");
    link_at (project.project () / "raw/a2.dng", "../scans/a2.dng");
    fs::create_directories (project.project () / "caches/calib_result");
    link_at (project.project () / "results/calib", "../caches/calib_result");
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStdout;
    EXPECT_EQ (project.entries (),
               (std::vector<std::string>{"run_calib_main", "run_analysis_main", "run_shading_main"}));
    std::vector<std::string> names = filed_names ({});
    std::sort (names.begin (), names.end ());
    // No result removed, no temporary name left.
    EXPECT_EQ (folder_names (project.project () / "caches/calib_result"), names);
    for (const std::string& i : names)
        EXPECT_EQ (read_file (project.filed (i)), result_text (1, i)) << i;
    EXPECT_EQ (project.read ("caches/upload.part5.json"), manifest_text (filed_entries ({})));
}

// A raw name that is not UTF-8 is refused with its bytes, never read as an
// empty name (the bare working path).
TEST (CalibMainHostile, RawNameThatIsNotUtf8IsRefusedWithItsBytes) {
    const CalibProject project;
    project.enable ("{\"analysis_raw\":{\"src1\":\"raw/a1.dng\"},\"shading_raw\":{\"src2\":\"raw/\xC0\xAF.dng\"}}");
    project.library ();
    const RunResult run = project.run ();
    EXPECT_EQ (run.mExitCode, 1);
    EXPECT_TRUE (run.logged ({"ERROR", "refused text : src2 = 72 61 77 2F C0 AF 2E 64 6E 67 in " +
                                           project.working_path () + "caches/split_data.json"}))
        << run.mStdout;
    EXPECT_TRUE (project.calls ().empty ());
}

// A manifest that cannot be written names its path; the results stay filed.
TEST (CalibMainHostile, UnwritableManifestIsNamed) {
    if (::geteuid () != 0)
        GTEST_SKIP () << "needs root to run the step as another user";
    if (const std::string& blocked = unprivileged_run_blocked (); !blocked.empty ())
        GTEST_SKIP () << blocked;
    const CalibProject project;
    project.enable ();
    project.library ();
    for (const char* i : {"caches/calibration", "caches/calib_result", "results/calib"})
        fs::create_directories (project.project () / i);
    open_to_everyone (project.root ());
    if (!make_read_only (project.project () / "caches"))
        GTEST_SKIP () << "this user writes a read-only folder all the same";
    RunOptions options;
    options.mCurrent = project.current ();
    options.mUnprivileged = true;
    const RunResult run = run_step ("CalibMainProcess", project.project (), options);
    fs::permissions (project.project () / "caches", fs::perms::all);
    EXPECT_EQ (run.mExitCode, 1);
    EXPECT_TRUE (
        run.logged_prefix ("ERROR", "file not saved : " + project.working_path () + "caches/upload.part5.json : "))
        << run.mStdout;
    EXPECT_FALSE (project.exists ("caches/upload.part5.json"));
    EXPECT_TRUE (same_inode (project.cache ("down.jpg"), project.filed ("down.jpg")));
}

} // namespace
} // namespace calib_test
