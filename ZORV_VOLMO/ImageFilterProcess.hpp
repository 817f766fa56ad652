#pragma once

// ImageFilterProcess: the image filter step. Filters the panoramas that
// "extras/image-ROI.json" requests, from extras/images/ into caches/images/,
// through the stereo-rotation camera library on a worker pool.

#include "ZORV_Runtime/export.hpp"

namespace ZORV {

class ImageFilterProcess {
public:
    struct Private {
        class Implement;
    };
};

ZORV_EXPORT QOB::StrongRef<Process> create_ImageFilterProcess ();

} // namespace ZORV
