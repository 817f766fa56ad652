// The labels of a level do not depend on how many workers compute them, and
// a failing face ends the labelling with its failure at any worker count.

#include "../../bench/mesh_grid.hpp"
#include "mesh/FaceLabelling.hpp"
#include "mesh/FinalPointCloud.hpp"
#include "support/failure.hpp"

#include "qob_thread.hpp"

#include <gtest/gtest.h>

namespace {

using QOB::int64;
using namespace ZORV::mesh;

// Only a refusal of k reads the project's settings, from a folder that
// holds none.
const ZORV::ProjectFolder& no_project () {
    static const ZORV::ProjectFolder ret (QOB::String<char> ("/nonexistent/"));
    return ret;
}

TEST (VOLMOMeshLabelLevelThreads, SameLabelsAtOneFourAndAllWorkers) {
    const mesh_grid::MeshGrid grid = mesh_grid::make_mesh_grid (40, 3);
    const ZORV::KD_Tree tree = build_point_cloud_tree (grid.mPoints, make_to_vector ());
    const LabelInput input = {grid.mLevel, tree, grid.mPoints, grid.mPanoramas, 8, {{}, {}, no_project ()}};
    std::vector<int64> expected;
    for (std::size_t i = 0; i < grid.mLevel.mFace.size (); i++)
        expected.push_back (label_face (input, int64 (i)));
    for (const int64& i : {int64 (1), int64 (4), QOB::Thread::hardware_concurrency ()}) {
        SCOPED_TRACE (i);
        EXPECT_EQ (label_level (input, i), expected);
    }
}

TEST (VOLMOMeshLabelLevelThreads, FailingFaceEndsTheLabelling) {
    mesh_grid::MeshGrid grid = mesh_grid::make_mesh_grid (20, 2);
    grid.mLevel.mFace[300][2] = QOB::int32 (grid.mLevel.mVertex.size ());
    const ZORV::KD_Tree tree = build_point_cloud_tree (grid.mPoints, make_to_vector ());
    const LabelInput input = {grid.mLevel, tree, grid.mPoints, grid.mPanoramas, 8, {{}, {}, no_project ()}};
    for (const int64& i : {int64 (1), int64 (4), QOB::Thread::hardware_concurrency ()}) {
        SCOPED_TRACE (i);
        EXPECT_FAILS_WITH (label_level (input, i), "vertex >= 0 && vertex < vertex_count");
    }
}

} // namespace
