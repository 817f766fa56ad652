#pragma once

// VideoTransferProcess: the video transfer step. Converts the stitched
// videos that "extras/required_videos.json" asks for through the stitching
// library on a worker pool, writes every stitched video's HDR value and
// field of view to "caches/videos/videos_hdr_param.json", and files the
// delivered videos in results/videos/ and "caches/upload.part10.json".

#include "ZORV_Runtime/export.hpp"

namespace ZORV {

class VideoTransferProcess {
public:
    struct Private {
        class Implement;
    };
};

ZORV_EXPORT QOB::StrongRef<Process> create_VideoTransferProcess ();

} // namespace ZORV
