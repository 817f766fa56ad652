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
    std::map<std::string, std::string> r1x;
    for (const std::string i : {"a2.dng", "colorCalibrate.txt", "down.jpg", "shadingCalibrate"})
        r1x[i] = "sentinel " + i;
    return Sentinel (project.root (), r1x);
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
    const std::vector<Case> r1x = {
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
    for (const Case& i : r1x) {
        SCOPED_TRACE (i.mName);
        const CalibProject r2x;
        const Sentinel r3x = outside_folder (r2x);
        r2x.enable (RAW_NAMES);
        r2x.library ();
        if (i.mLink != "raw")
            r2x.write ("raw/a2.dng", "raw image");
        const fs::path r4x = r2x.project () / i.mLink;
        if (i.mTarget.empty ())
            pipe_at (r4x);
        else
            link_at (r4x, r3x.folder () / i.mTarget);
        const RunResult r5x = r2x.run ();
        EXPECT_EQ (r5x.mExitCode, 1);
        EXPECT_TRUE (r5x.logged ({"ERROR", with_working_path (i.mError, r2x.working_path ())})) << r5x.mStdout;
        EXPECT_TRUE (r2x.calls ().empty ());
        EXPECT_FALSE (r5x.logged_prefix ("DEBUG", "return value = "));
        EXPECT_FALSE (r2x.exists ("caches/upload.part5.json"));
        r3x.expect_untouched ();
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
        const CalibProject r1x;
        r1x.enable (i.mMember);
        r1x.library ();
        for (const std::string k : {"up.jpg", "colorCalibrate.txt"})
            r1x.write ("caches/calib_result/" + k, "old " + k);
        fs::create_directories (r1x.project () / "raw");
        fs::create_hard_link (r1x.cache ("colorCalibrate.txt"), r1x.project () / "raw/a2.dng");
        const RunResult r2x = r1x.run ();
        EXPECT_EQ (read_file (r1x.cache ("up.jpg")), "old up.jpg");
        if (i.mRefused.empty ()) {
            EXPECT_EQ (r2x.mExitCode, 0) << r2x.mStdout;
            continue;
        }
        expect_refusal_last (r2x,
                             "refused path : " + i.mRefused + " in " + r1x.working_path () + "caches/split_data.json");
        EXPECT_TRUE (r1x.calls ().empty ());
        EXPECT_EQ (read_file (r1x.cache ("colorCalibrate.txt")), "old colorCalibrate.txt");
        EXPECT_FALSE (r1x.exists ("caches/upload.part5.json"));
    }
}

// Links that stay inside the project are ordinary files and folders; filing
// into a folder that is the result folder itself keeps every result.
TEST (CalibMainHostile, LinksInsideTheProjectAreFollowed) {
    const CalibProject r1x;
    r1x.enable (RAW_NAMES);
    r1x.library ();
    r1x.write ("scans/a2.dng", "raw image");
    link_at (r1x.project () / "raw/a2.dng", "../scans/a2.dng");
    fs::create_directories (r1x.project () / "caches/calib_result");
    link_at (r1x.project () / "results/calib", "../caches/calib_result");
    const RunResult r2x = r1x.run ();
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStdout;
    EXPECT_EQ (r1x.entries (), (std::vector<std::string>{"run_calib_main", "run_analysis_main", "run_shading_main"}));
    std::vector<std::string> r3x = filed_names ({});
    std::sort (r3x.begin (), r3x.end ());
    // No result removed, no temporary name left.
    EXPECT_EQ (folder_names (r1x.project () / "caches/calib_result"), r3x);
    for (const std::string& i : r3x)
        EXPECT_EQ (read_file (r1x.filed (i)), result_text (1, i)) << i;
    EXPECT_EQ (r1x.read ("caches/upload.part5.json"), manifest_text (filed_entries ({})));
}

// A raw name that is not UTF-8 is refused with its bytes, never read as an
// empty name (the bare working path).
TEST (CalibMainHostile, RawNameThatIsNotUtf8IsRefusedWithItsBytes) {
    const CalibProject r1x;
    r1x.enable ("{\"analysis_raw\":{\"src1\":\"raw/a1.dng\"},\"shading_raw\":{\"src2\":\"raw/\xC0\xAF.dng\"}}");
    r1x.library ();
    const RunResult r2x = r1x.run ();
    EXPECT_EQ (r2x.mExitCode, 1);
    EXPECT_TRUE (r2x.logged ({"ERROR", "refused text : src2 = 72 61 77 2F C0 AF 2E 64 6E 67 in " + r1x.working_path () +
                                           "caches/split_data.json"}))
        << r2x.mStdout;
    EXPECT_TRUE (r1x.calls ().empty ());
}

// A manifest that cannot be written names its path; the results stay filed.
TEST (CalibMainHostile, UnwritableManifestIsNamed) {
    if (::geteuid () != 0)
        GTEST_SKIP () << "needs root to run the step as another user";
    if (const std::string& r1x = unprivileged_run_blocked (); !r1x.empty ())
        GTEST_SKIP () << r1x;
    const CalibProject r1x;
    r1x.enable ();
    r1x.library ();
    for (const char* i : {"caches/calibration", "caches/calib_result", "results/calib"})
        fs::create_directories (r1x.project () / i);
    open_to_everyone (r1x.root ());
    if (!make_read_only (r1x.project () / "caches"))
        GTEST_SKIP () << "this user writes a read-only folder all the same";
    RunOptions r2x;
    r2x.mCurrent = r1x.current ();
    r2x.mUnprivileged = true;
    const RunResult r3x = run_step ("CalibMainProcess", r1x.project (), r2x);
    fs::permissions (r1x.project () / "caches", fs::perms::all);
    EXPECT_EQ (r3x.mExitCode, 1);
    EXPECT_TRUE (r3x.logged_prefix ("ERROR", "file not saved : " + r1x.working_path () + "caches/upload.part5.json : "))
        << r3x.mStdout;
    EXPECT_FALSE (r1x.exists ("caches/upload.part5.json"));
    EXPECT_TRUE (same_inode (r1x.cache ("down.jpg"), r1x.filed ("down.jpg")));
}

} // namespace
} // namespace calib_test
