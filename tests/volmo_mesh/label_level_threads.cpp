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
    const mesh_grid::MeshGrid r1x = mesh_grid::make_mesh_grid (40, 3);
    const ZORV::KD_Tree r2x = build_point_cloud_tree (r1x.mPoints, make_to_vector ());
    const LabelInput r3x = {r1x.mLevel, r2x, r1x.mPoints, r1x.mPanoramas, 8, {{}, {}, no_project ()}};
    std::vector<int64> r4x;
    for (std::size_t i = 0; i < r1x.mLevel.mFace.size (); i++)
        r4x.push_back (label_face (r3x, int64 (i)));
    for (const int64& i : {int64 (1), int64 (4), QOB::Thread::hardware_concurrency ()}) {
        SCOPED_TRACE (i);
        EXPECT_EQ (label_level (r3x, i), r4x);
    }
}

TEST (VOLMOMeshLabelLevelThreads, FailingFaceEndsTheLabelling) {
    mesh_grid::MeshGrid r1x = mesh_grid::make_mesh_grid (20, 2);
    r1x.mLevel.mFace[300][2] = QOB::int32 (r1x.mLevel.mVertex.size ());
    const ZORV::KD_Tree r2x = build_point_cloud_tree (r1x.mPoints, make_to_vector ());
    const LabelInput r3x = {r1x.mLevel, r2x, r1x.mPoints, r1x.mPanoramas, 8, {{}, {}, no_project ()}};
    for (const int64& i : {int64 (1), int64 (4), QOB::Thread::hardware_concurrency ()}) {
        SCOPED_TRACE (i);
        EXPECT_FAILS_WITH (label_level (r3x, i), "vertex >= 0 && vertex < vertex_count");
    }
}

} // namespace
