// The per-floor files: how numbers are written, and the files that cannot be
// written or whose level cannot be labelled.

#include "mesh_run.hpp"

#include <gtest/gtest.h>

namespace mesh_test {
namespace {

// One panorama and k = 1: every face goes to floor 0, whatever its shape.
void write_one_floor (const MeshProject& project, const std::string& lod) {
    project.write ("caches/mesh/lod_mesh.json", "{\"lod_size\":1}");
    project.write ("caches/mesh/lod_0.ply", lod);
    project.write ("caches/reconstruction/final_data.ply", points_ply ({{"0 0 0", 0}}));
    project.write ("caches/reconstruction/final_data.json", chunk_json (1));
    project.write ("caches/panorama.json", panorama_json ({{"room", "\"x\":0,\"y\":0,\"z\":1", 0}}));
    project.write ("caches/floor_group_fix.json", floor_group_json ({0}));
    project.write ("setting.xml", setting_xml ({{"mPointCloudSearchCount", "1"}}));
}

// Six significant digits, fixed or exponent form as a standard stream
// writes a double, trailing zeros removed, the sign of zero kept.
TEST (VOLMOMeshOutput, CoordinatesAsAStreamWritesThem) {
    const MeshProject r1x;
    write_one_floor (
        r1x, lod_ply ({"123.456789 2000000 0.00000125", "-0 0.5 -12.3456789", "100 1500000 0.00002"}, {{"0 1 2", 0}}));
    const RunResult r2x = r1x.run ();
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
    EXPECT_EQ (r1x.obj (0, 0), "v 123.457 2e+06 1.25e-06\nv -0 0.5 -12.3457\nv 100 1.5e+06 2e-05\ng 0\nf 1 2 3\n");
}

// Cluster values are cut to their low 32 bits: 4294967297 is 1, so its face
// comes before the face of cluster 2.
TEST (VOLMOMeshOutput, ClusterKeepsItsLow32Bits) {
    const MeshProject r1x;
    write_one_floor (r1x, "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                          "property float z\nelement face 2\nproperty list uchar int vertex_indices\n"
                          "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty int64 cluster\n"
                          "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2 1 2 3 2\n3 0 2 1 1 2 3 4294967297\n");
    const RunResult r2x = r1x.run ();
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
    EXPECT_EQ (r1x.obj (0, 0), "v 0 0 0\nv 1 0 0\nv 0 1 0\ng 0\nf 1 3 2\ng 1\nf 1 2 3\n");
}

// A file that cannot be written ends the run with its path; the files
// written before it stay.
TEST (VOLMOMeshOutput, FileThatCannotBeWrittenEndsTheRun) {
    const MeshProject r1x;
    r1x.write_two_floors ();
    fs::create_directories (r1x.mesh_folder () / MeshProject::obj_name (1, 0));
    const RunResult r2x = r1x.run ();
    EXPECT_EQ (r2x.mExitCode, 1);
    EXPECT_NE (r2x.mStderr.find ("dynamic_assert failed : "), std::string::npos) << r2x.mStderr;
    const std::string r3x = (r1x.mesh_folder () / MeshProject::obj_name (1, 0)).string ();
    EXPECT_TRUE (r2x.logged ({"ERROR", "partition.obj not written : " + r3x}));
    EXPECT_TRUE (r2x.logged_prefix ("ERROR", "file not saved : " + r3x));
    EXPECT_FALSE (r2x.logged ({"INFO", "all done"}));
    ASSERT_FALSE (r2x.mLog.empty ());
    EXPECT_EQ (r2x.mLog.back ().mLevel, "ERROR");
    EXPECT_EQ (r1x.obj (0, 0), "v 0 0 0\nv 1 0 0\nv 0 1 0\ng 0\nf 1 2 3\n");
    EXPECT_TRUE (fs::is_directory (r1x.mesh_folder () / MeshProject::obj_name (1, 0)));
}

// A face that names a vertex the level does not have fails its worker
// before any vertex is read; nothing of the level is written.
TEST (VOLMOMeshOutput, FaceIndexOutsideTheVerticesFailsTheLevel) {
    for (const std::string& i : {std::string ("3 4 7"), std::string ("3 -1 5")}) {
        SCOPED_TRACE (i);
        const MeshProject r1x;
        r1x.write_two_floors ();
        r1x.write ("caches/mesh/lod_0.ply",
                   lod_ply ({"0 0 0", "1 0 0", "0 1 0", "0 0 3", "1 0 3", "0 1 3", "4 4 4"}, {{"0 1 2", 3}, {i, 3}}));
        const RunResult r2x = r1x.run ();
        EXPECT_EQ (r2x.mExitCode, 1);
        EXPECT_EQ (failed_condition (r2x), "vertex >= 0 && vertex < vertex_count");
        const std::string r3x = i == "3 4 7" ? "7" : "-1";
        EXPECT_TRUE (r2x.logged ({"ERROR", "refused value : vertex_indices = " + r3x + " in " + r1x.working_path () +
                                               "caches/mesh/lod_0.ply : face 1 names none of the 7 vertices"}));
        EXPECT_TRUE (r2x.logged ({"DEBUG", "async processing"}));
        EXPECT_FALSE (r2x.logged ({"INFO", "all done"}));
        EXPECT_TRUE (fs::is_directory (r1x.mesh_folder () / "floor_0/lod_0"));
        EXPECT_TRUE (folder_names (r1x.mesh_folder () / "floor_0/lod_0").empty ());
        EXPECT_TRUE (folder_names (r1x.mesh_folder () / "floor_1/lod_0").empty ());
    }
}

} // namespace
} // namespace mesh_test
