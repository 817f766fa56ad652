#pragma once

// The level-of-detail meshes of the mesh folder: how many levels
// "lod_mesh.json" names, and one level read from its "lod_<i>.ply".

#include "containment/ProjectFolder.hpp"
#include "mesh/MeshRecords.hpp"

namespace ZORV::mesh {

// Levels are numbered in 32 bits: no count beyond that names levels.
inline constexpr QOB::int64 MAX_LOD_SIZE = QOB::VAR32_MAX;

// "lod_size" of the mesh folder's "lod_mesh.json", 0 when it is missing or
// no integer. Without the file (or with a folder of that name) a WARN line
// says so and the count is 0. A count below 0 or above MAX_LOD_SIZE is
// refused, naming the file; a file that cannot be read or parsed fails as
// load_project_json says.
QOB::int64 read_lod_mesh_size (const ProjectFolder& project, const QOB::String<char>& mesh_folder);

// "lod_<level>.ply" of the mesh folder.
QOB::String<char> lod_mesh_path (const QOB::String<char>& mesh_folder, const QOB::int64& level);

// The PLY file at path: "vertex" with "x", "y", "z"; "face" with
// "vertex_indices" (three each), "red", "green", "blue" and "cluster". A
// missing file, element or property, or a face of other than three indices,
// fails; so does a file that is no regular file inside the project (read
// by one open beneath it, and checked as opened). A file that does not parse
// is named, with why, before the reader's own failure goes on.
CON_mMeshReader_mEach read_lod_mesh (const ProjectFolder& project, const QOB::String<char>& path);

} // namespace ZORV::mesh
