#include "mesh/PanoramaReader.hpp"

#include "ConsistencyProc.hpp"
#include "mesh/FiniteValue.hpp"
#include "project/JsonMembers.hpp"

namespace ZORV::mesh {

using QOB::int64;
using QOB::JsonParser;
using QOB::Plain;
using QOB::uint8;

namespace {

// Ids are collected first, so that "visibles" may name later elements.
void read_visibles (const QOB::Array<JsonParser>& elements, const QOB::Set<int64>& index_of,
                    QOB::Array<CON_mPanorama_mEach>& mPanorama) {
    for (int64 i = 0; i < elements.length (); i++) {
        mPanorama[i].mVisibles = QOB::BitSet<> (elements.length ());
        const QOB::Array<JsonParser> r1x = elements[i].child (Plain<uint8> ("visibles")).child_list ();
        ConsistencyProc::compute_read_array_from_json (r1x, index_of, mPanorama[i].mVisibles);
    }
}

// Group numbers count from 0; the caller's check fails right after.
void report_if_negative (const QOB::String<char>& path, const Plain<char>& member, const int64& value) {
    if (value < 0)
        ConsistencyProc::report_refused_value (path, member, value);
}

// The members of read_pose, in its order.
constexpr QOB::Plain<char> POSE_MEMBERS[] = {
    "pose.rotation.x",    "pose.rotation.y",    "pose.rotation.z",    "pose.rotation.w",
    "pose.translation.x", "pose.translation.y", "pose.translation.z",
};

// The pose places the panorama whose distance to each face is measured.
void check_finite_pose (const QOB::String<char>& path, const QOB::POSE& pose, const int64& panorama) {
    for (int64 k = 0; k < pose.size (); k++)
        check_finite (path, POSE_MEMBERS[k], pose[k], "panorama", panorama);
}

} // namespace

QOB::POSE read_pose (const QOB::Array<JsonParser>& elements, const QOB::int64& i) {
    const JsonParser r1x = elements[i].child (Plain<uint8> ("pose"));
    const JsonParser r2x = r1x.child (Plain<uint8> ("rotation"));
    const JsonParser r3x = r1x.child (Plain<uint8> ("translation"));
    return QOB::POSE ({json_number (r2x, "x"), json_number (r2x, "y"), json_number (r2x, "z"), json_number (r2x, "w"),
                       json_number (r3x, "x"), json_number (r3x, "y"), json_number (r3x, "z")});
}

QOB::Array<CON_mPanorama_mEach> read_panoramas (const QOB::String<char>& path, const QOB::JsonParser& panorama_json) {
    const QOB::Array<JsonParser> r1x = panorama_json.child (Plain<uint8> ("sweepLocations")).child_list ();
    const int64 n = r1x.length ();
    QOB::Array<CON_mPanorama_mEach> mPanorama = QOB::Array<CON_mPanorama_mEach> (n);
    QOB::Set<int64> index_of = QOB::Set<int64> (n);
    for (int64 i = 0; i < n; i++) {
        const JsonParser& e = r1x[i];
        index_of.add (json_integer (e, "id", i), i);
        mPanorama[i].mName = ConsistencyProc::checked_local_text (
            path, "uuid", e.child (Plain<uint8> ("uuid")).value (QOB::String<uint8> ()));
        if (mPanorama[i].mName.empty ())
            ConsistencyProc::report_refused_value (path, "uuid", "\"\"", "panorama ", i, " has no name");
        dynamic_assert (!mPanorama[i].mName.empty ());
        const QOB::POSE r7x = read_pose (r1x, i);
        check_finite_pose (path, r7x, i);
        mPanorama[i].mPose = QOB::pose_to_matrix (r7x);
        mPanorama[i].mPoseInverse = mPanorama[i].mPose.inverse ();
        mPanorama[i].mPosition = mPanorama[i].mPose.mul (QOB::Vector<double> (0.0, 0.0, 0.0, 1.0));
        const int64 r8x = json_integer (e, "group", int64 (0));
        const int64 r9x = json_integer (e, "subgroup", int64 (0));
        report_if_negative (path, "group", r8x);
        dynamic_assert_as ("r8x >= 0", r8x >= 0);
        report_if_negative (path, "subgroup", r9x);
        dynamic_assert_as ("r9x >= 0", r9x >= 0);
        mPanorama[i].mGroup = r8x;
        mPanorama[i].mSubgroup = r9x;
        const int64 r10x = json_integer (e, "device", int64 (0));
        const int64 r11x = json_integer (e, "subdevice", int64 (0));
        report_if_negative (path, "device", r10x);
        dynamic_assert_as ("r10x >= 0", r10x >= 0);
        report_if_negative (path, "subdevice", r11x);
        dynamic_assert_as ("r11x >= 0", r11x >= 0);
        mPanorama[i].mDevice = r10x;
        mPanorama[i].mSubdevice = r11x;
    }
    read_visibles (r1x, index_of, mPanorama);
    return mPanorama;
}

} // namespace ZORV::mesh
