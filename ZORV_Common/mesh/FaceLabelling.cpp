#include "mesh/FaceLabelling.hpp"

#include "ConsistencyProc.hpp"

#include "qob_debugger.hpp"
#include "qob_thread.hpp"

#include <algorithm>
#include <limits>

namespace ZORV::mesh {

using QOB::int64;
using QOB::Vector;

namespace {

// Before any vertex is read: a face must name vertices of its own level.
void check_face_vertices (const LabelInput& input, const int64& face) {
    const int64 vertex_count = int64 (input.mLevel.mVertex.size ());
    for (const QOB::int32& i : input.mLevel.mFace[std::size_t (face)]) {
        const int64 vertex = i;
        if (!(vertex >= 0 && vertex < vertex_count))
            ConsistencyProc::report_refused_value (input.mFiles.mLevel, "vertex_indices", vertex, "face ", face,
                                                   " names none of the ", vertex_count, " vertices");
        dynamic_assert (vertex >= 0 && vertex < vertex_count);
    }
}

// A point names its panorama by position in the list; one outside it fails
// at the list's own check, right after this line says which point it was.
void report_point_panorama (const LabelInput& input, const int64& point) {
    const int64 panorama = input.mPoints[point].mPanoramaIndex;
    const int64 panorama_count = input.mPanoramas.size ();
    if (!(panorama >= 0 && panorama < panorama_count))
        ConsistencyProc::report_refused_value (input.mFiles.mPoints, "cam", panorama, "vertex ", point,
                                               " names none of the ", panorama_count, " panoramas");
}

// Every face asks for k nearest points, so a k that the points cannot
// answer fails each face at its search: said once, before the faces run.
void report_search_count (const LabelInput& input) {
    const int64 k = input.mSearchCount;
    const int64 point_count = input.mPoints.size ();
    if (input.mLevel.mFace.empty () || (k >= 1 && k <= point_count))
        return;
    constexpr char SEARCH_COUNT[] = "mPointCloudSearchCount";
    const QOB::String<char> setting_file = ConsistencyProc::setting_file_of (
        input.mFiles.mProject, QOB::Plain<QOB::uint8> ("VOLMOMeshProcess"), QOB::Plain<QOB::uint8> (SEARCH_COUNT));
    ConsistencyProc::report_refused_value (setting_file, SEARCH_COUNT, k, "must be from 1 to the ", point_count,
                                           " points of ", input.mFiles.mPoints);
}

Vector<double> point_of (const std::array<double, 3>& vertex) {
    return Vector<double> (vertex[0], vertex[1], vertex[2], 1.0);
}

} // namespace

QOB::int64 label_face (const LabelInput& input, const QOB::int64& face) {
    dynamic_assert (face >= 0 && face < int64 (input.mLevel.mFace.size ()));
    check_face_vertices (input, face);
    const std::array<QOB::int32, 3>& corners = input.mLevel.mFace[std::size_t (face)];
    const Vector<double> a = point_of (input.mLevel.mVertex[std::size_t (corners[0])]);
    const Vector<double> b = point_of (input.mLevel.mVertex[std::size_t (corners[1])]);
    const Vector<double> c = point_of (input.mLevel.mVertex[std::size_t (corners[2])]);
    const Vector<double> n = QOB::triangle_normal (a, b, c);
    // A product with the third, not a division by 3.
    Vector<double> m = ((a + b) + c) * (1.0 / 3.0);
    m[3] = 1.0;
    // A k below 1 asks for no point, so the first answer is missing; room
    // is made for the answer only, and a k above the point count fails in
    // the search.
    const int64 search_count = std::max (input.mSearchCount, int64 (0));
    const QOB::Array<KD_Tree::HIT> hits = input.mTree.find_nns (
        m, search_count, QOB::Array<KD_Tree::HIT> (std::min (search_count, input.mPoints.size ())));
    int64 ret = input.mPoints[hits[0].mP1].mPanoramaIndex;
    double best = std::numeric_limits<double>::max ();
    for (const KD_Tree::HIT& j : hits) {
        report_point_panorama (input, j.mP1);
        const int64 p = input.mPoints[j.mP1].mPanoramaIndex;
        const Vector<double> d = input.mPanoramas[p].mPosition - m;
        // Behind the face; not a number is not behind.
        if (0 > d.dot (n))
            continue;
        const double dist = d.magnitude ();
        // Not greater: on equal distance the later point wins.
        if (!(dist > best)) {
            ret = p;
            best = dist;
        }
    }
    return ret;
}

std::vector<QOB::int64> label_level (const LabelInput& input, const QOB::int64& thread_concurrency) {
    const int64 face_count = int64 (input.mLevel.mFace.size ());
    // Each worker writes only the slot of its own face.
    std::vector<int64> ret (std::size_t (face_count), 0);
    const QOB::WorkThread<int64> workers;
    workers.start (QOB::WorkThread<int64>::worker_count (thread_concurrency), [&ret, &input] (const int64& face) {
        ret[std::size_t (face)] = -1;
        ret[std::size_t (face)] = label_face (input, face);
    });
    QOB::console_debug ("async processing");
    report_search_count (input);
    workers.post_all (QOB::Array<int64>::make (0, face_count));
    workers.join ();
    workers.release_work_thread ();
    return ret;
}

} // namespace ZORV::mesh
