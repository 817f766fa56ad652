#pragma once

// ImageROIProcess: the image region repair step. Repairs the regions that
// "extras/image-ROI.json" requests in the stitched panoramas that
// "caches/stitch_data.json" describes, through the stereo-rotation camera
// library on a worker pool.

#include "ZORV_Runtime/export.hpp"

namespace ZORV {

class ImageROIProcess {
public:
    struct Private {
        class Implement;
    };
};

ZORV_EXPORT QOB::StrongRef<Process> create_ImageROIProcess ();

} // namespace ZORV
