#pragma once

// ImageROIHandle: the stitcher and panorama repair entries of the
// stereo-rotation camera library, which the image region repair step calls.

#include "DLL.hpp"

#include "stand-ins/StereoRotCam/StereoRotCam.h"

namespace ZORV {

class ImageROIHandle {
public:
    // Loads the library and resolves the five entries, or fails with the
    // loader's messages.
    ImageROIHandle ();

    ImageROIHandle (const ImageROIHandle&) = delete;
    ImageROIHandle& operator= (const ImageROIHandle&) = delete;

    DLL mDLL;
    decltype (&TROV_CreateOptFlowStitchHandle) mCreateOptFlowStitchHandle = nullptr;
    decltype (&TROV_DestroyOptFlowStitchHandle) mDestroyOptFlowStitchHandle = nullptr;
    decltype (&TROV_InitOptFlowStitchHandle) mInitOptFlowStitchHandle = nullptr;
    decltype (&TROV_ExecutePanoRepairHandle) mExecutePanoRepairHandle = nullptr;
    decltype (&TROV_GetOptFlowStitchCode) mGetOptFlowStitchCode = nullptr;
};

} // namespace ZORV
