/*
 * Builds the panorama records from the parsed sweep list in two passes. The first reads name, pose
 * and numbers of each element and notes which id sits at which position; the second turns the
 * listed visible ids into bits by that table, which therefore has to be complete. Bad values are
 * reported with the file's path and then fail, so a caller gets either the whole list or none.
 */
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
        // Sized to the number of panoramas before it is filled, so every position in the list has
        // a bit.
        mPanorama[i].mVisibles = QOB::BitSet<> (elements.length ());
        const QOB::Array<JsonParser> visibles = elements[i].child (Plain<uint8> ("visibles")).child_list ();
        ConsistencyProc::compute_read_array_from_json (visibles, index_of, mPanorama[i].mVisibles);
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
    // The same k picks the value and its name, so POSE_MEMBERS must have an entry for every value
    // of the pose and change together with read_pose.
    for (int64 k = 0; k < pose.size (); k++)
        check_finite (path, POSE_MEMBERS[k], pose[k], "panorama", panorama);
}

} // namespace

// Gives the rotation as x, y, z, w and then the translation. A missing member reads as 0.0, which
// is finite and so passes check_finite_pose.
QOB::POSE read_pose (const QOB::Array<JsonParser>& elements, const QOB::int64& i) {
    const JsonParser pose = elements[i].child (Plain<uint8> ("pose"));
    const JsonParser rotation = pose.child (Plain<uint8> ("rotation"));
    const JsonParser translation = pose.child (Plain<uint8> ("translation"));
    return QOB::POSE ({json_number (rotation, "x"), json_number (rotation, "y"), json_number (rotation, "z"),
                       json_number (rotation, "w"), json_number (translation, "x"), json_number (translation, "y"),
                       json_number (translation, "z")});
}

QOB::Array<CON_mPanorama_mEach> read_panoramas (const QOB::String<char>& path, const QOB::JsonParser& panorama_json) {
    const QOB::Array<JsonParser> sweep_locations = panorama_json.child (Plain<uint8> ("sweepLocations")).child_list ();
    const int64 n = sweep_locations.length ();
    QOB::Array<CON_mPanorama_mEach> mPanorama = QOB::Array<CON_mPanorama_mEach> (n);
    QOB::Set<int64> index_of = QOB::Set<int64> (n);
    for (int64 i = 0; i < n; i++) {
        const JsonParser& e = sweep_locations[i];
        // An element without an id takes its own position as id, so in a list without ids
        // "visibles" entries count as positions.
        index_of.add (json_integer (e, "id", i), i);
        mPanorama[i].mName = ConsistencyProc::checked_local_text (
            path, "uuid", e.child (Plain<uint8> ("uuid")).value (QOB::String<uint8> ()));
        // Tests the text that checked_local_text returned, as that is what the record keeps.
        if (mPanorama[i].mName.empty ())
            ConsistencyProc::report_refused_value (path, "uuid", "\"\"", "panorama ", i, " has no name");
        dynamic_assert (!mPanorama[i].mName.empty ());
        const QOB::POSE pose = read_pose (sweep_locations, i);
        // Must come before the matrix is built: one value that is not a number would spread into
        // the inverse and the position, where its member could no longer be named.
        check_finite_pose (path, pose, i);
        mPanorama[i].mPose = QOB::pose_to_matrix (pose);
        mPanorama[i].mPoseInverse = mPanorama[i].mPose.inverse ();
        // Multiplying by (0, 0, 0, 1) picks out the matrix's last column, the translation: a pose
        // moved by (1, 2, 3) gives (1, 2, 3, 1).
        mPanorama[i].mPosition = mPanorama[i].mPose.mul (QOB::Vector<double> (0.0, 0.0, 0.0, 1.0));
        const int64 group = json_integer (e, "group", int64 (0));
        const int64 subgroup = json_integer (e, "subgroup", int64 (0));
        // Missing numbers were read as 0 and pass. The subgroup matters most later, as split_floor
        // compares it to choose a floor's faces.
        report_if_negative (path, "group", group);
        dynamic_assert_as ("r8x >= 0", group >= 0);
        report_if_negative (path, "subgroup", subgroup);
        dynamic_assert_as ("r9x >= 0", subgroup >= 0);
        mPanorama[i].mGroup = group;
        mPanorama[i].mSubgroup = subgroup;
        const int64 device = json_integer (e, "device", int64 (0));
        const int64 subdevice = json_integer (e, "subdevice", int64 (0));
        report_if_negative (path, "device", device);
        dynamic_assert_as ("r10x >= 0", device >= 0);
        report_if_negative (path, "subdevice", subdevice);
        dynamic_assert_as ("r11x >= 0", subdevice >= 0);
        mPanorama[i].mDevice = device;
        mPanorama[i].mSubdevice = subdevice;
    }
    read_visibles (sweep_locations, index_of, mPanorama);
    return mPanorama;
}

} // namespace ZORV::mesh
