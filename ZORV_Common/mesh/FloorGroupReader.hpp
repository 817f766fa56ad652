#pragma once

// The floor groups of "caches/floor_group_fix.json": one entry per element
// of its "floor_group" array, at positions 0 .. n - 1 in array order;
// entries with the same subgroup are all kept.

#include "mesh/MeshRecords.hpp"

#include "qob_serialization.hpp"

namespace ZORV::mesh {

// The groups of floor_group_json, the parsed file at path. None for the
// empty handle (no file) and when "floor_group" is missing or no array. A
// negative "subgroup" fails, naming the file; a missing or unreadable one
// is 0.
QOB::ArrayList<NDS_mFloorGroupFix> read_floor_groups (const QOB::String<char>& path,
                                                      const QOB::JsonParser& floor_group_json);

} // namespace ZORV::mesh
