#pragma once

// The output of the mesh floor-split step: under the mesh folder, one folder
// "floor_<subgroup>" per floor group, one "lod_<level>" per level inside it,
// and in each a Wavefront OBJ "partition.obj" with the floor's vertices,
// its faces grouped by cluster, and nothing else.

#include "containment/ProjectFolder.hpp"
#include "mesh/MeshRecords.hpp"

#include <memory>
#include <string_view>

namespace ZORV::mesh {

// Every floor and level folder, made before any labelling; folders that
// exist stay as they are. A folder that cannot be made fails, and so does
// one that leads out of the project (resolved beneath it as it is made, so
// nothing is made outside).
void build_floor_folders (const ProjectFolder& project, const QOB::String<char>& mesh_folder,
                          const QOB::ArrayList<NDS_mFloorGroupFix>& floors, const QOB::int64& level_count);

// The mesh folder, "floor_", subgroup, "/lod_", level, "/partition.obj".
QOB::String<char> partition_obj_path (const QOB::String<char>& mesh_folder, const QOB::int64& subgroup,
                                      const QOB::int64& level);

// The bytes of one file, in room that was never zeroed.
struct ObjText {
    std::unique_ptr<char[]> mBytes;
    std::size_t mSize = 0;

    std::string_view text () const { return std::string_view (mBytes.get (), mSize); }
};

// The file's text: "v x y z" per vertex (6 significant digits, as a standard
// stream writes a double), then per cluster group in ascending cluster
// order "g <ordinal>" and "f a b c" per face (vertex numbers from 1), every
// line ending with "\n". A floor without vertices and faces gives "".
ObjText partition_obj_text (const FloorMesh& floor);

// Replaces the file at path with the floor's text as a whole; a symbolic
// link at the path is replaced, never followed. A file that cannot be
// written, or whose folder leads out of the project, gives an ERROR line
// with the path after the writer's own, then the failure.
void write_partition_obj (const ProjectFolder& project, const QOB::String<char>& path, const FloorMesh& floor);

} // namespace ZORV::mesh
