/*
 * Cuts one floor out of a level in passes that build on each other: mark the vertices its faces
 * use, number those afresh, copy the faces with the new numbers, then group the copied faces by
 * cluster.
 */
#include "mesh/FloorSplit.hpp"

namespace ZORV::mesh {

using QOB::int32;
using QOB::int64;

FloorMesh split_floor (const CON_mMeshReader_mEach& level, const std::vector<QOB::int64>& labels,
                       const QOB::Array<CON_mPanorama_mEach>& panoramas, const QOB::int64& subgroup) {
    const std::size_t vertex_count = level.mVertex.size ();
    const std::size_t face_count = level.mFace.size ();
    dynamic_assert (labels.size () == face_count);
    const auto in_floor = [&] (const std::size_t& face) {
        // The test for -1 must come first, since it guards the lookup; any other label has to be a
        // position in panoramas.
        return labels[face] != -1 && panoramas[labels[face]].mSubgroup == subgroup;
    };
    FloorMesh ret;
    std::vector<bool> kept (vertex_count, false);
    for (std::size_t i = 0; i < face_count; i++) {
        if (!in_floor (i))
            continue;
        for (const int32& vertex : level.mFace[i]) {
            // The last pass indexes new_index without checking again and relies on this.
            dynamic_assert (vertex >= 0 && std::size_t (vertex) < vertex_count);
            kept[std::size_t (vertex)] = true;
        }
    }
    // Kept vertices keep their relative order.
    std::vector<int32> new_index (vertex_count, -1);
    for (std::size_t i = 0; i < vertex_count; i++) {
        if (!kept[i])
            continue;
        // If only vertices 2, 5 and 7 are kept, they become 0, 1 and 2, and face (7, 2, 5) becomes
        // (2, 0, 1).
        new_index[i] = int32 (ret.mMesh.mVertex.size ());
        ret.mMesh.mVertex.push_back (level.mVertex[i]);
    }
    for (std::size_t i = 0; i < face_count; i++) {
        if (!in_floor (i))
            continue;
        const std::array<int32, 3>& corners = level.mFace[i];
        ret.mMesh.mFace.push_back ({new_index[std::size_t (corners[0])], new_index[std::size_t (corners[1])],
                                    new_index[std::size_t (corners[2])]});
        ret.mMesh.mCluster.push_back (level.mCluster[i]);
    }
    // Positions count the floor's own faces, not the level's; rising i keeps each group ascending.
    for (std::size_t i = 0; i < ret.mMesh.mCluster.size (); i++)
        ret.mClusterGroups[ret.mMesh.mCluster[i]].push_back (int64 (i));
    return ret;
}

} // namespace ZORV::mesh
