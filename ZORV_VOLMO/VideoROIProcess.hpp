#pragma once

// VideoROIProcess: the video region overlay step. Cuts the region of the
// one request of "extras/video-ROI.json" out of its panorama, has the
// "overlay-ffmpeg" script lay it over the request's video, and files the
// two result videos in results/videos/ and "caches/upload.part10.json".

#include "ZORV_Runtime/export.hpp"

namespace ZORV {

class VideoROIProcess {
public:
    struct Private {
        class Implement;
    };
};

ZORV_EXPORT QOB::StrongRef<Process> create_VideoROIProcess ();

} // namespace ZORV
