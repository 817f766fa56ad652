#pragma once

// The level-of-detail meshes of the mesh folder: how many levels
// "lod_mesh.json" names, and one level read from its "lod_<i>.ply".

#include "mesh/MeshRecords.hpp"

namespace ZORV::mesh {

// "lod_size" of the mesh folder's "lod_mesh.json", 0 when it is missing or
// no integer. Without the file (or with a folder of that name) a WARN line
// says so and the count is 0.
QOB::int64 read_lod_mesh_size (const QOB::String<char>& mesh_folder);

// The PLY file at path: "vertex" with "x", "y", "z"; "face" with
// "vertex_indices" (three each), "red", "green", "blue" and "cluster". A
// missing file, element or property, or a face of other than three indices,
// fails.
CON_mMeshReader_mEach read_lod_mesh (const QOB::String<char>& path);

} // namespace ZORV::mesh
