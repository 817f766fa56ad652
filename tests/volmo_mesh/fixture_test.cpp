// The stand-in's mesh run end to end: the files of every floor and level,
// the same at any worker count, and the inputs that an earlier stage owns
// left as they are.

#include "mesh_run.hpp"

#include <gtest/gtest.h>

namespace mesh_test {
namespace {

// Level 0 keeps the ground square (clusters 4 and 1) and the upper square;
// level 1 one triangle of each, its float 0.1 written with 6 digits. The
// attic triangle is seen from the panorama of subgroup 2, which no floor
// group has; the unused vertices are left out.
const std::map<std::string, std::string> FIXTURE_OBJ = {
    {"floor_0/lod_0/partition.obj", "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 0\ng 0\nf 1 3 4\ng 1\nf 1 2 3\n"},
    {"floor_0/lod_1/partition.obj", "v 0.1 0.1 0\nv 2.25 0 0\nv 0 2 0\ng 0\nf 1 2 3\n"},
    {"floor_1/lod_0/partition.obj", "v 0 0 3\nv 2 0 3\nv 2 2 3\nv 0 2 3\ng 0\nf 1 2 3\nf 1 3 4\n"},
    {"floor_1/lod_1/partition.obj", "v 0.1 0.1 3\nv 2.25 0 3\nv 0 2 3\ng 0\nf 1 2 3\n"},
};

// The default asks for more workers than the machine has threads: all of
// them. A count of 0 or below runs on one worker.
TEST (VOLMOMeshFixture, SameFilesAtAnyWorkerCount) {
    for (const std::string& i :
         {std::string ("1"), std::string ("4"), std::string (), std::string ("0"), std::string ("-3")}) {
        SCOPED_TRACE ("mThreadConcurrency " + (i.empty () ? std::string ("default") : i));
        const MeshProject project;
        if (!i.empty ())
            project.write ("setting.xml", setting_xml ({{"mThreadConcurrency", i}}));
        const RunResult run = project.run ("fixture");
        ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
        EXPECT_TRUE (run.logged ({"PRINT", "volmo: mesh inputs written"}));
        EXPECT_EQ (folder_names (project.mesh_folder ()),
                   (std::vector<std::string>{"floor_0", "floor_1", "lod_0.ply", "lod_1.ply", "lod_mesh.json"}));
        for (const auto& [name, bytes] : FIXTURE_OBJ)
            EXPECT_EQ (project.read ("caches/mesh/" + name), bytes) << name;
    }
}

// The levels are the library's to write every time; the panoramas, the
// point cloud and the floor groups come from earlier stages.
TEST (VOLMOMeshFixture, InputsOfEarlierStagesAreKept) {
    const MeshProject project;
    const std::string floor_groups = floor_group_json ({1});
    project.write ("caches/floor_group_fix.json", floor_groups);
    project.write ("caches/mesh/lod_0.ply", "stale");
    const RunResult run = project.run ("fixture");
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    EXPECT_EQ (project.read ("caches/floor_group_fix.json"), floor_groups);
    EXPECT_EQ (folder_names (project.mesh_folder ()),
               (std::vector<std::string>{"floor_1", "lod_0.ply", "lod_1.ply", "lod_mesh.json"}));
    EXPECT_EQ (project.obj (1, 0), FIXTURE_OBJ.at ("floor_1/lod_0/partition.obj"));
}

} // namespace
} // namespace mesh_test
