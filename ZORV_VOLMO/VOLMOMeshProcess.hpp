#pragma once

// VOLMOMeshProcess: the mesh floor-split step. Has the reconstruction
// library build its meshes ("mesh" run), gives every face of every
// level-of-detail mesh the panorama that sees it, and through that
// panorama's subgroup a floor, and writes one OBJ mesh per floor group and
// level: caches/mesh/floor_<subgroup>/lod_<level>/partition.obj.

#include "ZORV_Runtime/export.hpp"

namespace ZORV {

class VOLMOMeshProcess {
public:
    struct Private {
        class Implement;
    };
};

ZORV_EXPORT QOB::StrongRef<Process> create_VOLMOMeshProcess ();

} // namespace ZORV
