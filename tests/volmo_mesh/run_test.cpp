// The mesh step end to end: the enable decision, the working folder, the
// order in which the nodes play with what each prints, the library's mesh
// run with its arguments, and the library's failures.

#include "mesh_run.hpp"

#include <gtest/gtest.h>

namespace mesh_test {
namespace {

const std::vector<LogLine> FRAME_HEAD (const ProjectFolder& project) {
    return {{"PRINT", ""},
            {"INFO", "VOLMOMeshProcess:"},
            {"INFO", "BUILD-TIME = *"},
            {"WARN", "in scan07 (" + project.working_path () + ")"}};
}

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
        const MeshProject r1x;
        r1x.write ("caches/split_data.json", i.mSplitData);
        const RunResult r2x = r1x.run ("fixture");
        EXPECT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
        if (i.mEnabled) {
            EXPECT_TRUE (r2x.logged ({"INFO", "ACT_mSplitFloorMesh"}));
            EXPECT_EQ (folder_names (r1x.mesh_folder () / "floor_0"), (std::vector<std::string>{"lod_0", "lod_1"}));
            EXPECT_EQ (r2x.mLog.back (), (LogLine{"PRINT", ""}));
            continue;
        }
        std::vector<LogLine> r3x = FRAME_HEAD (r1x);
        r3x.insert (
            r3x.end (),
            {{"WARN", "skip VOLMOMeshProcess"}, {"WARN", "total time costs : *"}, {"INFO", "all done"}, {"PRINT", ""}});
        EXPECT_EQ (r2x.stable_log (), r3x);
        // Neither the mesh folder nor a library call.
        EXPECT_EQ (folder_names (r1x.project () / "caches"), std::vector<std::string>{"split_data.json"});
    }
}

// As a shell completes it, with a trailing separator, the folder is the
// folder itself.
TEST (VOLMOMeshRun, FolderNameWithTrailingSeparatorRunsAsTheFolder) {
    const MeshProject r1x;
    RunOptions r2x;
    r2x.mEnvironment["VOLMO_STANDIN_MESH"] = "fixture";
    const RunResult r3x = run_step ("VOLMOMeshProcess", r1x.project ().string () + "/", r2x);
    EXPECT_EQ (r3x.mExitCode, 0) << r3x.mStderr;
    EXPECT_TRUE (r3x.logged ({"WARN", "in scan07 (" + r1x.working_path () + ")"}));
    EXPECT_TRUE (r1x.exists ("caches/mesh"));
}

// Two triangles, one per floor; each face looks at its two nearest points,
// which were seen from the panorama above it.
TEST (VOLMOMeshRun, TwoFloorsFromTheTwoNearestPoints) {
    const MeshProject r1x;
    r1x.write_two_floors ();
    const RunResult r2x = r1x.run ();
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
    const std::string r3x = r1x.project ().string ();
    std::vector<LogLine> r4x = FRAME_HEAD (r1x);
    r4x.insert (r4x.end (), {
                                {"INFO", "ACT_mWorkingPath"},
                                {"INFO", "CON_mVOLMOHandle"},
                                {"INFO", "ACT_mVOLMOMesh"},
                                {"PRINT", ""},
                                {"PRINT", "volmo: run type mesh"},
                                {"PRINT", "volmo: working folder " + r3x},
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
    EXPECT_EQ (r2x.stable_log (), r4x);
    // The library's printf reaches the terminal only.
    EXPECT_NE (r2x.mStdout.find ("volmo: printf goes past the capture\n"), std::string::npos);
    // Count 3: an empty text, the run type, the folder without its "/".
    EXPECT_EQ (r1x.read ("caches/volmo_args.txt"), "3\n\nmesh\n" + r3x + "\n");
    EXPECT_EQ (folder_names (r1x.mesh_folder ()),
               (std::vector<std::string>{"floor_0", "floor_1", "lod_0.ply", "lod_mesh.json"}));
    EXPECT_EQ (r1x.obj (0, 0), "v 0 0 0\nv 1 0 0\nv 0 1 0\ng 0\nf 1 2 3\n");
    EXPECT_EQ (r1x.obj (1, 0), "v 0 0 3\nv 1 0 3\nv 0 1 3\ng 0\nf 1 2 3\n");
}

TEST (VOLMOMeshRun, LibraryResultOtherThanZeroEndsTheRun) {
    const MeshProject r1x;
    const RunResult r2x = r1x.run ("fixture", {{"VOLMO_STANDIN_RESULT", "3"}});
    EXPECT_EQ (r2x.mExitCode, 1);
    EXPECT_EQ (failed_condition (r2x), "mMainReturnValue == 0");
    ASSERT_GE (r2x.mLog.size (), 3u);
    const std::vector<LogLine> r3x (r2x.mLog.end () - 3, r2x.mLog.end ());
    EXPECT_EQ (r3x,
               (std::vector<LogLine>{
                   {"PRINT", "volmo: mesh run returns 3 as asked"}, {"PRINT", ""}, {"DEBUG", "return value = 3"}}));
    EXPECT_FALSE (r2x.logged ({"ERROR", "VOLMOMeshProcess error"}));
    // The result alone was asked for: no input was written, none was read.
    EXPECT_TRUE (folder_names (r1x.mesh_folder ()).empty ());
    EXPECT_FALSE (r1x.exists ("caches/panorama.json"));
}

// The library comes from the current directory only.
TEST (VOLMOMeshRun, MissingLibraryFailsToLoad) {
    const MeshProject r1x;
    r1x.write_two_floors ();
    RunOptions r2x;
    r2x.mCurrent = r1x.current ();
    const RunResult r3x = run_step ("VOLMOMeshProcess", r1x.project (), r2x);
    EXPECT_EQ (r3x.mExitCode, 1);
    EXPECT_TRUE (r3x.logged ({"ERROR", "loading '" + r1x.current ().string () + "/libopenMVG_volmo.so' failed"}));
    EXPECT_TRUE (r3x.logged_prefix ("ERROR", "Error = "));
    EXPECT_NE (r3x.mStderr.find ("dynamic_assert failed : "), std::string::npos);
    EXPECT_TRUE (r3x.logged ({"INFO", "CON_mVOLMOHandle"}));
    EXPECT_FALSE (r3x.logged ({"INFO", "ACT_mVOLMOMesh"}));
    EXPECT_FALSE (r3x.logged ({"INFO", "CON_mPanoramaJson"}));
    EXPECT_FALSE (r1x.exists ("caches/mesh/floor_0"));
}

} // namespace
} // namespace mesh_test
