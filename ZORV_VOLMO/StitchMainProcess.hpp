#pragma once

// StitchMainProcess: the stitching step. Stitches the panoramas and videos of
// "caches/stitch_data.json" that are still missing through the stitching
// library, runs the image conversion script, writes "caches/images.json",
// "caches/videos/videos_hdr_param.json" and "caches/upload.part6.json", and
// files the stitched videos into results/videos/.

#include "ZORV_Runtime/export.hpp"

namespace ZORV {

class StitchMainProcess {
public:
    struct Private {
        class Implement;
    };
};

ZORV_EXPORT QOB::StrongRef<Process> create_StitchMainProcess ();

} // namespace ZORV
