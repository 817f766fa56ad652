#pragma once

// The panoramas of "caches/panorama.json": one record per element of its
// "sweepLocations" array, in array order, with the pose as a matrix, the
// position, the group numbers and the panoramas listed as visible.

#include "mesh/MeshRecords.hpp"

#include "qob_serialization.hpp"

namespace ZORV::mesh {

// qx, qy, qz, qw of "pose" / "rotation", then tx, ty, tz of "pose" /
// "translation" of element i; 0.0 for each one missing.
QOB::POSE read_pose (const QOB::Array<QOB::JsonParser>& elements, const QOB::int64& i);

// Every element of "sweepLocations" of panorama_json, the parsed file at
// path; none when the member is missing or no array. An element needs a
// "uuid" text (an empty or missing one is refused, naming the file and the
// element's index) and group numbers of 0 or more; "visibles" names
// panoramas by their "id" (the first element that carries an id owns it; an
// element without one goes by its index). A "uuid" that is not valid
// UTF-8, or that the local code page cannot hold, and a pose number that is
// not finite are refused, naming the file.
QOB::Array<CON_mPanorama_mEach> read_panoramas (const QOB::String<char>& path, const QOB::JsonParser& panorama_json);

} // namespace ZORV::mesh
