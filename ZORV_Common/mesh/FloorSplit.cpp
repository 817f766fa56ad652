#include "mesh/FloorSplit.hpp"

namespace ZORV::mesh {

using QOB::int32;
using QOB::int64;

FloorMesh split_floor (const CON_mMeshReader_mEach& level, const std::vector<QOB::int64>& labels,
                       const QOB::Array<CON_mPanorama_mEach>& panoramas, const QOB::int64& subgroup) {
    const std::size_t r1x = level.mVertex.size ();
    const std::size_t r2x = level.mFace.size ();
    dynamic_assert (labels.size () == r2x);
    const auto in_floor = [&] (const std::size_t& face) {
        return labels[face] != -1 && panoramas[labels[face]].mSubgroup == subgroup;
    };
    FloorMesh ret;
    std::vector<bool> rax (r1x, false);
    for (std::size_t i = 0; i < r2x; i++) {
        if (!in_floor (i))
            continue;
        for (const int32& vertex : level.mFace[i]) {
            dynamic_assert (vertex >= 0 && std::size_t (vertex) < r1x);
            rax[std::size_t (vertex)] = true;
        }
    }
    // Kept vertices keep their relative order.
    std::vector<int32> rbx (r1x, -1);
    for (std::size_t i = 0; i < r1x; i++) {
        if (!rax[i])
            continue;
        rbx[i] = int32 (ret.mMesh.mVertex.size ());
        ret.mMesh.mVertex.push_back (level.mVertex[i]);
    }
    for (std::size_t i = 0; i < r2x; i++) {
        if (!in_floor (i))
            continue;
        const std::array<int32, 3>& r3x = level.mFace[i];
        ret.mMesh.mFace.push_back ({rbx[std::size_t (r3x[0])], rbx[std::size_t (r3x[1])], rbx[std::size_t (r3x[2])]});
        ret.mMesh.mCluster.push_back (level.mCluster[i]);
    }
    for (std::size_t i = 0; i < ret.mMesh.mCluster.size (); i++)
        ret.mClusterGroups[ret.mMesh.mCluster[i]].push_back (int64 (i));
    return ret;
}

} // namespace ZORV::mesh
