#pragma once

// The share of one level that one floor receives: the faces whose panorama
// has the floor's subgroup, with only the vertices they use.

#include "mesh/MeshRecords.hpp"

namespace ZORV::mesh {

// labels: the panorama of every face of level (label_level). A face with the
// label -1 belongs to no floor.
FloorMesh split_floor (const CON_mMeshReader_mEach& level, const std::vector<QOB::int64>& labels,
                       const QOB::Array<CON_mPanorama_mEach>& panoramas, const QOB::int64& subgroup);

} // namespace ZORV::mesh
