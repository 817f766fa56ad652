#pragma once

// The stand-in's "mesh" run: the inputs of the mesh floor-split step, small
// enough to check by hand. Three panoramas on three floors (subgroups 0, 1
// and 2), nine reconstructed points, two floor groups (0 and 1, so the
// faces seen from the subgroup 2 panorama belong to no floor), and two
// levels of detail, one ASCII and one binary little-endian, each with a
// vertex that no face uses.

#include <filesystem>

namespace volmo_standin {

// Writes "caches/mesh/lod_mesh.json" and every "lod_<i>.ply" always, and
// "caches/panorama.json", "caches/reconstruction/final_data.json" and ".ply"
// and "caches/floor_group_fix.json" only where they are absent: an earlier
// stage owns those. False when a file could not be written.
bool write_mesh_fixture (const std::filesystem::path& working_folder);

} // namespace volmo_standin
