// Which floor a face goes to, seen in the files: the rules of the per-face
// choice, cluster groups, empty and duplicate floors, and a run over the
// files of an earlier one.

#include "mesh_run.hpp"

#include <gtest/gtest.h>

namespace mesh_test {
namespace {

// Three faces, each with its own two nearest points and a panorama of its
// own subgroup per point (subgroups 0 to 5, one floor group each):
//   A faces up; both panoramas lie 5 from its centre: the later point's wins.
//   B faces down, both panoramas lie above it: the nearest point's stays,
//     although the other panorama is nearer.
//   C has two equal corners, so no normal: everything counts as in front
//     and the nearer panorama wins, although it is the later point's.
TEST (VOLMOMeshLabelling, RulesOfThePerFaceChoice) {
    const MeshProject project;
    project.write ("caches/mesh/lod_mesh.json", "{\"lod_size\":1}");
    project.write ("caches/mesh/lod_0.ply",
                   lod_ply ({"-1 -1 0", "2 -1 0", "-1 2 0", "19 -1 10", "19 2 10", "22 -1 10", "40 0 0", "41 0 0"},
                            {{"0 1 2", 0}, {"3 4 5", 0}, {"6 6 7", 0}}));
    const std::vector<Point> points = {{"0 0 0", 0},     {"0.5 0 0", 1},  {"20 0 10", 2},
                                       {"20.5 0 10", 3}, {"40.3 0 0", 4}, {"40.6 0 0", 5}};
    project.write ("caches/reconstruction/final_data.ply", points_ply (points));
    project.write ("caches/reconstruction/final_data.json", chunk_json (points.size ()));
    project.write ("caches/panorama.json", panorama_json ({{"a-straight", "\"x\":0,\"y\":0,\"z\":5", 0},
                                                           {"a-slanted", "\"x\":3,\"y\":0,\"z\":4", 1},
                                                           {"b-far", "\"x\":20,\"y\":0,\"z\":13", 2},
                                                           {"b-near", "\"x\":20,\"y\":0,\"z\":12", 3},
                                                           {"c-far", "\"x\":40.3,\"y\":0,\"z\":-9", 4},
                                                           {"c-near", "\"x\":40.3,\"y\":0,\"z\":-1", 5}}));
    project.write ("caches/floor_group_fix.json", floor_group_json ({0, 1, 2, 3, 4, 5}));
    project.write ("setting.xml", setting_xml ({{"mPointCloudSearchCount", "2"}}));
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    EXPECT_EQ (project.obj (1, 0), "v -1 -1 0\nv 2 -1 0\nv -1 2 0\ng 0\nf 1 2 3\n");
    EXPECT_EQ (project.obj (2, 0), "v 19 -1 10\nv 19 2 10\nv 22 -1 10\ng 0\nf 1 2 3\n");
    EXPECT_EQ (project.obj (5, 0), "v 40 0 0\nv 41 0 0\ng 0\nf 1 1 2\n");
    // Floors without faces get a file of 0 bytes.
    for (const int& i : {0, 3, 4}) {
        EXPECT_TRUE (fs::is_regular_file (project.mesh_folder () / MeshProject::obj_name (i, 0))) << i;
        EXPECT_EQ (fs::file_size (project.mesh_folder () / MeshProject::obj_name (i, 0)), 0u) << i;
    }
}

// Clusters 7, -2 and 7 give group 0 with the face of -2, then group 1 with
// both faces of 7; the unused vertex between the used ones is left out.
// The floor group is listed twice, so its file is written twice, the same.
// A stale floor stays; a longer file of an earlier run is replaced whole.
TEST (VOLMOMeshLabelling, ClusterGroupsDuplicateFloorsAndAnEarlierRun) {
    const MeshProject project;
    project.write ("caches/mesh/lod_mesh.json", "{\"lod_size\":1}");
    project.write ("caches/mesh/lod_0.ply", lod_ply ({"0 0 0", "1 0 0", "9 9 9", "0 1 0", "1 1 0"},
                                                     {{"0 1 3", 7}, {"1 4 3", -2}, {"0 1 4", 7}}));
    project.write ("caches/reconstruction/final_data.ply", points_ply ({{"0.5 0.5 0", 0}, {"0.2 0.2 0", 0}}));
    project.write ("caches/reconstruction/final_data.json", chunk_json (2));
    project.write ("caches/panorama.json", panorama_json ({{"room", "\"x\":0.5,\"y\":0.5,\"z\":1.5", 0}}));
    project.write ("caches/floor_group_fix.json", floor_group_json ({0, 0}));
    project.write ("setting.xml", setting_xml ({{"mPointCloudSearchCount", "2"}}));
    project.write ("caches/mesh/floor_9/lod_0/partition.obj", "stale floor");
    project.write ("caches/mesh/floor_0/lod_0/partition.obj", std::string (1000, 'x'));
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    EXPECT_EQ (project.obj (0, 0), "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\ng 0\nf 2 4 3\ng 1\nf 1 2 3\nf 1 2 4\n");
    EXPECT_EQ (project.obj (9, 0), "stale floor");
    EXPECT_EQ (folder_names (project.mesh_folder () / "floor_0/lod_0"), std::vector<std::string>{"partition.obj"});
}

} // namespace
} // namespace mesh_test
