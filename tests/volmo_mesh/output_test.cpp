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
    const MeshProject project;
    write_one_floor (project, lod_ply ({"123.456789 2000000 0.00000125", "-0 0.5 -12.3456789", "100 1500000 0.00002"},
                                       {{"0 1 2", 0}}));
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    EXPECT_EQ (project.obj (0, 0), "v 123.457 2e+06 1.25e-06\nv -0 0.5 -12.3457\nv 100 1.5e+06 2e-05\ng 0\nf 1 2 3\n");
}

// Cluster values are cut to their low 32 bits: 4294967297 is 1, so its face
// comes before the face of cluster 2.
TEST (VOLMOMeshOutput, ClusterKeepsItsLow32Bits) {
    const MeshProject project;
    write_one_floor (project, "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                              "property float z\nelement face 2\nproperty list uchar int vertex_indices\n"
                              "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty int64 cluster\n"
                              "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2 1 2 3 2\n3 0 2 1 1 2 3 4294967297\n");
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    EXPECT_EQ (project.obj (0, 0), "v 0 0 0\nv 1 0 0\nv 0 1 0\ng 0\nf 1 3 2\ng 1\nf 1 2 3\n");
}

// A file that cannot be written ends the run with its path; the files
// written before it stay.
TEST (VOLMOMeshOutput, FileThatCannotBeWrittenEndsTheRun) {
    const MeshProject project;
    project.write_two_floors ();
    fs::create_directories (project.mesh_folder () / MeshProject::obj_name (1, 0));
    const RunResult run = project.run ();
    EXPECT_EQ (run.mExitCode, 1);
    EXPECT_NE (run.mStderr.find ("dynamic_assert failed : "), std::string::npos) << run.mStderr;
    const std::string partition = (project.mesh_folder () / MeshProject::obj_name (1, 0)).string ();
    EXPECT_TRUE (run.logged ({"ERROR", "partition.obj not written : " + partition}));
    EXPECT_TRUE (run.logged_prefix ("ERROR", "file not saved : " + partition));
    EXPECT_FALSE (run.logged ({"INFO", "all done"}));
    ASSERT_FALSE (run.mLog.empty ());
    EXPECT_EQ (run.mLog.back ().mLevel, "ERROR");
    EXPECT_EQ (project.obj (0, 0), "v 0 0 0\nv 1 0 0\nv 0 1 0\ng 0\nf 1 2 3\n");
    EXPECT_TRUE (fs::is_directory (project.mesh_folder () / MeshProject::obj_name (1, 0)));
}

// A face that names a vertex the level does not have fails its worker
// before any vertex is read; nothing of the level is written.
TEST (VOLMOMeshOutput, FaceIndexOutsideTheVerticesFailsTheLevel) {
    for (const std::string& i : {std::string ("3 4 7"), std::string ("3 -1 5")}) {
        SCOPED_TRACE (i);
        const MeshProject project;
        project.write_two_floors ();
        project.write (
            "caches/mesh/lod_0.ply",
            lod_ply ({"0 0 0", "1 0 0", "0 1 0", "0 0 3", "1 0 3", "0 1 3", "4 4 4"}, {{"0 1 2", 3}, {i, 3}}));
        const RunResult run = project.run ();
        EXPECT_EQ (run.mExitCode, 1);
        EXPECT_EQ (failed_condition (run), "vertex >= 0 && vertex < vertex_count");
        const std::string index_text = i == "3 4 7" ? "7" : "-1";
        EXPECT_TRUE (
            run.logged ({"ERROR", "refused value : vertex_indices = " + index_text + " in " + project.working_path () +
                                      "caches/mesh/lod_0.ply : face 1 names none of the 7 vertices"}));
        EXPECT_TRUE (run.logged ({"DEBUG", "async processing"}));
        EXPECT_FALSE (run.logged ({"INFO", "all done"}));
        EXPECT_TRUE (fs::is_directory (project.mesh_folder () / "floor_0/lod_0"));
        EXPECT_TRUE (folder_names (project.mesh_folder () / "floor_0/lod_0").empty ());
        EXPECT_TRUE (folder_names (project.mesh_folder () / "floor_1/lod_0").empty ());
    }
}

} // namespace
} // namespace mesh_test
