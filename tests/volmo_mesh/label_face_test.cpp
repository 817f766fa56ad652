// The panorama of one face, on hand-made records: one face around the
// origin facing up, two points at 0 and 0.5 from its centre, and the
// panoramas of those points placed case by case.

#include "mesh/FaceLabelling.hpp"
#include "mesh/FinalPointCloud.hpp"
#include "support/failure.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using QOB::int64;
using QOB::Vector;
using namespace ZORV::mesh;

// Only a refusal of k reads the project's settings, from a folder that
// holds none.
const ZORV::ProjectFolder& no_project () {
    static const ZORV::ProjectFolder ret (QOB::String<char> ("/nonexistent/"));
    return ret;
}

struct Scene {
    CON_mMeshReader_mEach mLevel;
    QOB::Array<NDS_mFinalPointCloud> mPoints;
    QOB::Array<CON_mPanorama_mEach> mPanoramas;
};

// Face 0 has the corners (-1, -1, 0), (2, -1, 0), (-1, 2, 0), so its centre
// is the origin; face 1 repeats a corner and has no normal. Point 0 lies at
// the centre, point 1 at (0.5, 0, 0); cams gives their panoramas.
Scene scene (const std::vector<Vector<double>>& panoramas, const std::array<int64, 2>& cams = {0, 1}) {
    Scene ret;
    ret.mLevel.mVertex = {{-1, -1, 0}, {2, -1, 0}, {-1, 2, 0}};
    ret.mLevel.mFace = {{0, 1, 2}, {0, 0, 1}};
    ret.mLevel.mCluster = {0, 0};
    ret.mPoints = QOB::Array<NDS_mFinalPointCloud> (2);
    ret.mPoints[0].mPosition = {0.0f, 0.0f, 0.0f};
    ret.mPoints[1].mPosition = {0.5f, 0.0f, 0.0f};
    ret.mPoints[0].mPanoramaIndex = cams[0];
    ret.mPoints[1].mPanoramaIndex = cams[1];
    ret.mPanoramas = QOB::Array<CON_mPanorama_mEach> (int64 (panoramas.size ()));
    for (std::size_t i = 0; i < panoramas.size (); i++)
        ret.mPanoramas[int64 (i)].mPosition = panoramas[i];
    return ret;
}

int64 label_of (const Scene& scene, const int64& face, const int64& k = 2) {
    const ZORV::KD_Tree tree = build_point_cloud_tree (scene.mPoints, make_to_vector ());
    return label_face (LabelInput{scene.mLevel, tree, scene.mPoints, scene.mPanoramas, k, {{}, {}, no_project ()}},
                       face);
}

Vector<double> at (const double& x, const double& y, const double& z) {
    return Vector<double> (x, y, z, 1.0);
}

TEST (VOLMOMeshLabelFace, NearestPanoramaInFrontOfTheFace) {
    const double NAN_ = std::numeric_limits<double>::quiet_NaN ();
    struct Case {
        std::string mWhat;
        Scene mScene;
        int64 mFace;
        int64 mLabel;
    };
    for (const Case& i : {
             Case{"the nearer of two in front", scene ({at (0, 0, 5), at (0, 0, 2)}), 0, 1},
             Case{"one behind, one in the face's plane", scene ({at (0, 0, -1), at (3, 0, 0)}), 0, 1},
             Case{"both behind: the nearest point's", scene ({at (0, 0, -3), at (0, 0, -1)}), 0, 0},
             Case{"equally far: the later point's", scene ({at (0, 0, 5), at (3, 0, 4)}), 0, 1},
             Case{"equally far, points swapped", scene ({at (0, 0, 5), at (3, 0, 4)}, {1, 0}), 0, 0},
             Case{"no normal: everything is in front", scene ({at (0, 0, -3), at (0, 0, -1)}), 1, 1},
             Case{"a position that is no number is not behind", scene ({at (0, 0, 2), at (NAN_, 0, 0)}), 0, 1},
             Case{"one panorama for both points", scene ({at (0, 0, -2)}, {0, 0}), 0, 0},
         }) {
        SCOPED_TRACE (i.mWhat);
        EXPECT_EQ (label_of (i.mScene, i.mFace), i.mLabel);
    }
}

TEST (VOLMOMeshLabelFace, FailuresOfTheWorker) {
    const Scene two_in_front = scene ({at (0, 0, 5), at (0, 0, 2)});
    EXPECT_FAILS_WITH (label_of (two_in_front, 0, 0), "index >= 0 && index < size ()");
    EXPECT_FAILS_WITH (label_of (two_in_front, 0, -2), "index >= 0 && index < size ()");
    EXPECT_FAILS_WITH (label_of (two_in_front, 0, 3), "r1x == int(n)");
    EXPECT_FAILS_WITH (label_of (scene ({at (0, 0, 5), at (0, 0, 2)}, {0, 5}), 0), "index >= 0 && index < size ()");
    // A position that is no point (w other than 1), in front of the face.
    EXPECT_FAILS_WITH (label_of (scene ({at (0, 0, 5), Vector<double> (0, 0, 2, 2)}), 0), "mVector[3] == REAL (0)");
    Scene broken = scene ({at (0, 0, 5), at (0, 0, 2)});
    broken.mLevel.mFace[0][1] = 3;
    EXPECT_FAILS_WITH (label_of (broken, 0), "vertex >= 0 && vertex < vertex_count");
}

} // namespace
