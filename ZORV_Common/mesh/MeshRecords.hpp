#pragma once

// The records of the mesh floor-split step: one level-of-detail mesh, one
// panorama, one chunk and one point of the final point cloud, one floor
// group, and the share of a level that one floor receives. Every record is
// all zero or empty when value-initialised.

#include "qob_geometry.hpp"
#include "qob_string.hpp"

#include <array>
#include <map>
#include <vector>

namespace ZORV::mesh {

// One level-of-detail mesh; vertex and face numbers are those of its file.
// mFace, mCluster and mColor hold one entry per face.
struct CON_mMeshReader_mEach {
    std::vector<std::array<double, 3>> mVertex;
    // Indices into mVertex as read: nothing compares them with its length.
    std::vector<std::array<QOB::int32, 3>> mFace;
    std::vector<QOB::int32> mCluster;
    std::vector<std::array<QOB::uint8, 3>> mColor;
};

// One panorama of "caches/panorama.json"; its index is its position there.
struct CON_mPanorama_mEach {
    QOB::String<char> mName;
    QOB::Matrix<double> mPose;
    QOB::Matrix<double> mPoseInverse;
    // The pose applied to (0, 0, 0, 1): w is 1.
    QOB::Vector<double> mPosition;
    QOB::int64 mGroup = 0;
    // The floor number that the floor groups are compared with.
    QOB::int64 mSubgroup = 0;
    QOB::int64 mDevice = 0;
    QOB::int64 mSubdevice = 0;
    // Bit j: panorama j is listed as visible from this one.
    QOB::BitSet<> mVisibles;
};

// One chunk of "caches/reconstruction/final_data.json": a run of points.
struct NDS_mFinalPointCloudChunk {
    QOB::String<QOB::uint8> mNode;
    double mWidth;
    QOB::Array<double, QOB::ARGC<3>> mCenter;
    // x_min, x_max, y_min, y_max, z_min, z_max.
    QOB::Array<double, QOB::ARGC<6>> mBound;
    QOB::int64 mLength;
    QOB::int64 mBegin;
    QOB::int64 mEnd;
};

// One point of "caches/reconstruction/final_data.ply".
struct NDS_mFinalPointCloud {
    // The panorama that saw the point, meant as a position in the panoramas.
    QOB::int64 mPanoramaIndex;
    QOB::Array<float, QOB::ARGC<3>> mPosition;
    QOB::Array<float, QOB::ARGC<3>> mNormal;
};

// One floor group of "caches/floor_group_fix.json"; the split knows a floor
// by its subgroup alone.
struct NDS_mFloorGroupFix {
    QOB::int64 mSubgroup = 0;
    QOB::String<QOB::uint8> mName;
};

// Face positions in mFace, ascending, by cluster value, ascending.
using CLUSTER_GROUPS = std::map<QOB::int32, std::vector<QOB::int64>>;

// The faces of one level that one floor receives: its vertices renumbered
// compactly (they keep their relative order), its faces in face order, and
// the faces grouped by cluster. mColor stays empty.
struct FloorMesh {
    CON_mMeshReader_mEach mMesh;
    CLUSTER_GROUPS mClusterGroups;
};

} // namespace ZORV::mesh
