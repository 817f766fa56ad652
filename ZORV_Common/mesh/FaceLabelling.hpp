#pragma once

// Face labelling: every face of a level gets the panorama that sees it,
// chosen among the panoramas of the final point cloud's points nearest to
// the face centre: the nearest of them that lies on the side its normal
// points to (or in its plane), later points winning ties; when none does,
// the panorama of the nearest point.

#include "KD_Tree.hpp"
#include "containment/ProjectFolder.hpp"
#include "mesh/MeshRecords.hpp"

namespace ZORV::mesh {

// Where the inputs of one level's labelling come from, for the messages
// that refuse them.
struct LabelFiles {
    // "lod_<i>.ply" of the level.
    QOB::String<char> mLevel;
    // "final_data.ply" of the points.
    QOB::String<char> mPoints;
    // The run's project folder, whose settings give k.
    const ProjectFolder& mProject;
};

// What the labelling of one level reads; shared by every worker, read only.
struct LabelInput {
    const CON_mMeshReader_mEach& mLevel;
    const KD_Tree& mTree;
    const QOB::Array<NDS_mFinalPointCloud>& mPoints;
    const QOB::Array<CON_mPanorama_mEach>& mPanoramas;
    // k: how many nearest points of the cloud each face looks at.
    QOB::int64 mSearchCount;
    LabelFiles mFiles;
};

// The panorama of face, an index into mPanoramas. A face index outside its
// level's vertices fails (with an ERROR line naming the level's file) before
// any vertex is read, as do a k of 0 or below, a k above the number of
// points and a point whose panorama is not in the list (with an ERROR line
// naming the points' file and the point).
QOB::int64 label_face (const LabelInput& input, const QOB::int64& face);

// The panorama of every face of the level, in face order, computed on one
// pool of WorkThread<int64>::worker_count (thread_concurrency) workers. The
// result does not depend on the number of workers. The first failure of a
// face leaves after every running face has finished. A k that fails every
// face is named once, with the "setting.xml" it comes from, before the
// faces run.
std::vector<QOB::int64> label_level (const LabelInput& input, const QOB::int64& thread_concurrency);

} // namespace ZORV::mesh
