#pragma once

// StereoRotStitchMainProcess: the stereo-rotation stitching step. Stitches
// the panoramas and videos of the stereo rotating rig that still lack their
// outputs through the stereo-rotation camera library (with HDR, ISP and
// inpainting passes), files the videos into results/videos, writes the
// images list, the video HDR parameters and the upload manifest, and
// rewrites "project.json".

#include "ZORV_Runtime/export.hpp"

namespace ZORV {

class StereoRotStitchMainProcess {
public:
    struct Private {
        class Implement;
    };
};

ZORV_EXPORT QOB::StrongRef<Process> create_StereoRotStitchMainProcess ();

} // namespace ZORV
