// The mesh step end to end: the enable decision, the working folder, the
// order in which the nodes play with what each prints, the library's mesh
// run with its arguments, and the library's failures.

#include "mesh_run.hpp"

#include <gtest/gtest.h>

namespace mesh_test {
namespace {

// The four log lines that open a run, whether it is skipped or completed. Tests append the lines
// they expect after these and compare the result with stable_log (), where "*" takes the place of
// text that differs from run to run, such as the build time.
const std::vector<LogLine> FRAME_HEAD (const ProjectFolder& project) {
    return {{"PRINT", ""},
            {"INFO", "VOLMOMeshProcess:"},
            {"INFO", "BUILD-TIME = *"},
            {"WARN", "in scan07 (" + project.working_path () + ")"}};
}

// The member's presence with a non-null value decides, not its truth: false and 0 still enable the
// step, while null counts the same as a missing member. Both outcomes exit with 0, so only the log
// and the folders tell them apart.
TEST (VOLMOMeshRun, SplitDataMemberDecides) {
    struct Case {
        std::string mSplitData;
        bool mEnabled;
    };
    for (const Case& i : {
             Case{"{\"VOLMOMeshProcess\":{}}", true},
             Case{"{\"VOLMOMeshProcess\":false}", true},
             Case{"{\"VOLMOMeshProcess\":0}", true},
             Case{"{\"VOLMOMeshProcess\":null}", false},
             Case{"{\"VOLMOMainProcess\":{}}", false},
         }) {
        SCOPED_TRACE (i.mSplitData);
        // A fresh project for each case, so that a mesh folder left by an enabled case cannot show
        // up in the check of a skipped one.
        const MeshProject project;
        project.write ("caches/split_data.json", i.mSplitData);
        const RunResult run = project.run ("fixture");
        EXPECT_EQ (run.mExitCode, 0) << run.mStderr;
        if (i.mEnabled) {
            EXPECT_TRUE (run.logged ({"INFO", "ACT_mSplitFloorMesh"}));
            EXPECT_EQ (folder_names (project.mesh_folder () / "floor_0"), (std::vector<std::string>{"lod_0", "lod_1"}));
            EXPECT_EQ (run.mLog.back (), (LogLine{"PRINT", ""}));
            continue;
        }
        std::vector<LogLine> expected = FRAME_HEAD (project);
        expected.insert (
            expected.end (),
            {{"WARN", "skip VOLMOMeshProcess"}, {"WARN", "total time costs : *"}, {"INFO", "all done"}, {"PRINT", ""}});
        // The whole log is compared, four head lines and four more, so a single node playing in a
        // skipped run would fail here.
        EXPECT_EQ (run.stable_log (), expected);
        // Neither the mesh folder nor a library call.
        EXPECT_EQ (folder_names (project.project () / "caches"), std::vector<std::string>{"split_data.json"});
    }
}

// As a shell completes it, with a trailing separator, the folder is the
// folder itself.
TEST (VOLMOMeshRun, FolderNameWithTrailingSeparatorRunsAsTheFolder) {
    const MeshProject project;
    RunOptions options;
    options.mEnvironment["VOLMO_STANDIN_MESH"] = "fixture";
    // The step is started through run_step because the test has to shape the folder argument
    // itself.
    const RunResult run = run_step ("VOLMOMeshProcess", project.project ().string () + "/", options);
    EXPECT_EQ (run.mExitCode, 0) << run.mStderr;
    // The name and the path must read as they do without the separator. Taking the last component
    // of "scan07/" with std::filesystem, for example, would give an empty name.
    EXPECT_TRUE (run.logged ({"WARN", "in scan07 (" + project.working_path () + ")"}));
    EXPECT_TRUE (project.exists ("caches/mesh"));
}

// Two triangles, one per floor; each face looks at its two nearest points,
// which were seen from the panorama above it.
TEST (VOLMOMeshRun, TwoFloorsFromTheTwoNearestPoints) {
    const MeshProject project;
    project.write_two_floors ();
    const RunResult run = project.run ();
    // Stops here on failure, since everything below reads what a finished run leaves behind.
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    const std::string folder = project.project ().string ();
    std::vector<LogLine> expected = FRAME_HEAD (project);
    // The library runs and returns before the first input is loaded, and its own output sits
    // between ACT_mVOLMOMesh and the return value. The comparison is exact, so a node that is
    // added, dropped or moved fails the test.
    expected.insert (expected.end (), {
                                          {"INFO", "ACT_mWorkingPath"},
                                          {"INFO", "CON_mVOLMOHandle"},
                                          {"INFO", "ACT_mVOLMOMesh"},
                                          {"PRINT", ""},
                                          {"PRINT", "volmo: run type mesh"},
                                          {"PRINT", "volmo: working folder " + folder},
                                          {"PRINT", ""},
                                          {"DEBUG", "return value = 0"},
                                          {"INFO", "CON_mFinalPointCloudChunkJson"},
                                          {"INFO", "CON_mFinalPointCloudChunk"},
                                          {"INFO", "CON_mFloorGroupFixJson"},
                                          {"INFO", "SUB_mToVector"},
                                          {"INFO", "CON_mFinalPointCloud"},
                                          {"INFO", "CON_mSettingXml"},
                                          {"INFO", "CON_mPanoramaJson"},
                                          {"INFO", "CON_mLodMeshSize"},
                                          {"INFO", "CON_mMeshReader"},
                                          {"WARN", "time costs : *"},
                                          {"INFO", "CON_mFinalPointCloudKDTree"},
                                          {"INFO", "CON_mSetting"},
                                          {"INFO", "CON_mFloorGroupFix"},
                                          {"INFO", "CON_mPanorama"},
                                          {"INFO", "ACT_mSplitFloorMesh"},
                                          {"DEBUG", "async processing"},
                                          {"WARN", "time costs : *"},
                                          {"WARN", "total time costs : *"},
                                          {"INFO", "all done"},
                                          {"PRINT", ""},
                                      });
    EXPECT_EQ (run.stable_log (), expected);
    // The library's printf reaches the terminal only.
    EXPECT_NE (run.mStdout.find ("volmo: printf goes past the capture\n"), std::string::npos);
    // Count 3: an empty text, the run type, the folder without its "/".
    EXPECT_EQ (project.read ("caches/volmo_args.txt"), "3\n\nmesh\n" + folder + "\n");
    EXPECT_EQ (folder_names (project.mesh_folder ()),
               (std::vector<std::string>{"floor_0", "floor_1", "lod_0.ply", "lod_mesh.json"}));
    // OBJ indices start at 1 and each floor's file counts its own vertices. The second triangle is
    // therefore also "f 1 2 3", and only its height of 3 tells the two files apart.
    EXPECT_EQ (project.obj (0, 0), "v 0 0 0\nv 1 0 0\nv 0 1 0\ng 0\nf 1 2 3\n");
    EXPECT_EQ (project.obj (1, 0), "v 0 0 3\nv 1 0 3\nv 0 1 3\ng 0\nf 1 2 3\n");
}

TEST (VOLMOMeshRun, LibraryResultOtherThanZeroEndsTheRun) {
    const MeshProject project;
    const RunResult run = project.run ("fixture", {{"VOLMO_STANDIN_RESULT", "3"}});
    // The library's 3 is not passed on as the exit code; the failed check on it ends the process
    // with 1.
    EXPECT_EQ (run.mExitCode, 1);
    EXPECT_EQ (failed_condition (run), "mMainReturnValue == 0");
    // Guards the iterator arithmetic below: end () - 3 is undefined on a shorter log.
    ASSERT_GE (run.mLog.size (), 3u);
    const std::vector<LogLine> last_lines (run.mLog.end () - 3, run.mLog.end ());
    // The value is logged before it is checked, so the log ends with the reason and never reaches
    // "all done".
    EXPECT_EQ (last_lines,
               (std::vector<LogLine>{
                   {"PRINT", "volmo: mesh run returns 3 as asked"}, {"PRINT", ""}, {"DEBUG", "return value = 3"}}));
    EXPECT_FALSE (run.logged ({"ERROR", "VOLMOMeshProcess error"}));
    // The result alone was asked for: no input was written, none was read.
    EXPECT_TRUE (folder_names (project.mesh_folder ()).empty ());
    EXPECT_FALSE (project.exists ("caches/panorama.json"));
}

// The library comes from the current directory only.
TEST (VOLMOMeshRun, MissingLibraryFailsToLoad) {
    const MeshProject project;
    // The inputs are in place, which leaves the library as the one thing this run lacks.
    project.write_two_floors ();
    RunOptions options;
    // Starts the step in a directory without the library; the path in the error below is built
    // from this directory.
    options.mCurrent = project.current ();
    const RunResult run = run_step ("VOLMOMeshProcess", project.project (), options);
    EXPECT_EQ (run.mExitCode, 1);
    EXPECT_TRUE (run.logged ({"ERROR", "loading '" + project.current ().string () + "/libopenMVG_volmo.so' failed"}));
    // Only the prefix is compared, because the rest is the system loader's own wording.
    EXPECT_TRUE (run.logged_prefix ("ERROR", "Error = "));
    EXPECT_NE (run.mStderr.find ("dynamic_assert failed : "), std::string::npos);
    // The handle node announces itself before it loads, so its line appears although it fails. The
    // mesh node and the input nodes after it stay silent.
    EXPECT_TRUE (run.logged ({"INFO", "CON_mVOLMOHandle"}));
    EXPECT_FALSE (run.logged ({"INFO", "ACT_mVOLMOMesh"}));
    EXPECT_FALSE (run.logged ({"INFO", "CON_mPanoramaJson"}));
    EXPECT_FALSE (project.exists ("caches/mesh/floor_0"));
}

} // namespace
} // namespace mesh_test
