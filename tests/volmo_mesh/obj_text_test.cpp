// The floor's share of a level and the text of its "partition.obj".

#include "mesh/FloorSplit.hpp"
#include "mesh/PartitionObj.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace {

using QOB::int64;
using namespace ZORV::mesh;

FloorMesh one_vertex (const double& value) {
    FloorMesh ret;
    ret.mMesh.mVertex = {{value, 0, 1}};
    return ret;
}

TEST (VOLMOMeshObjText, CoordinatesAsAStandardStreamWritesThem) {
    for (const auto& [value, text] : std::vector<std::pair<double, std::string>>{
             {123.456789, "123.457"},
             {2e6, "2e+06"},
             {1.25e-6, "1.25e-06"},
             {-0.0, "-0"},
             {0.5, "0.5"},
             {-12.3456789, "-12.3457"},
             {100, "100"},
             {1.5e6, "1.5e+06"},
             {2e-5, "2e-05"},
             {0.0001, "0.0001"},
             {123456, "123456"},
             {999999.5, "1e+06"},
             {1e300, "1e+300"},
             {0.1f, "0.1"},
         }) {
        SCOPED_TRACE (text);
        EXPECT_EQ (partition_obj_text (one_vertex (value)).text (), "v " + text + " 0 1\n");
        std::ostringstream stream;
        stream << value;
        EXPECT_EQ (stream.str (), text);
    }
    // What the stream writes for values that are no numbers.
    for (const double& i : {std::numeric_limits<double>::infinity (), -std::numeric_limits<double>::infinity (),
                            std::numeric_limits<double>::quiet_NaN ()}) {
        std::ostringstream stream;
        stream << "v " << i << " 0 1\n";
        EXPECT_EQ (partition_obj_text (one_vertex (i)).text (), stream.str ());
    }
}

// Faces 0 and 2 (clusters 7) and 3 (cluster -2) are the floor's; face 1 is
// labelled with the other floor's panorama, and vertex 2 only it uses.
TEST (VOLMOMeshObjText, FloorShareGroupedByCluster) {
    CON_mMeshReader_mEach level;
    level.mVertex = {{0, 0, 0}, {1, 0, 0}, {5, 5, 5}, {0, 1, 0}, {1, 1, 0}};
    level.mFace = {{0, 1, 3}, {1, 2, 4}, {1, 4, 3}, {0, 1, 4}};
    level.mCluster = {7, 9, 7, -2};
    QOB::Array<CON_mPanorama_mEach> panoramas = QOB::Array<CON_mPanorama_mEach> (2);
    panoramas[0].mSubgroup = 4;
    panoramas[1].mSubgroup = 6;
    const FloorMesh share = split_floor (level, {0, 1, 0, 0}, panoramas, 4);
    EXPECT_EQ (share.mMesh.mVertex, (std::vector<std::array<double, 3>>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
    EXPECT_EQ (share.mMesh.mFace, (std::vector<std::array<QOB::int32, 3>>{{0, 1, 2}, {1, 3, 2}, {0, 1, 3}}));
    EXPECT_EQ (share.mClusterGroups, (CLUSTER_GROUPS{{-2, {2}}, {7, {0, 1}}}));
    EXPECT_EQ (partition_obj_text (share).text (),
               "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\ng 0\nf 1 2 4\ng 1\nf 1 2 3\nf 2 4 3\n");
    // A subgroup that no panorama has, and a face without a label.
    EXPECT_EQ (partition_obj_text (split_floor (level, {0, 1, 0, 0}, panoramas, 5)).text (), "");
    EXPECT_EQ (split_floor (level, {-1, -1, -1, 1}, panoramas, 6).mMesh.mVertex,
               (std::vector<std::array<double, 3>>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
}

} // namespace
