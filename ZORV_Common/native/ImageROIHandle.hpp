#pragma once

// ImageROIHandle: the image stitcher and panorama repair entries of the
// stereo-rotation camera library, which the image region repair step calls.

#include "native/StereoRotCamLibrary.hpp"

namespace ZORV {

class ImageROIHandle {
public:
    // Loads the library and resolves the five entries (create, destroy,
    // init, repair, code), or fails with the loader's messages.
    ImageROIHandle ();

    ImageROIHandle (const ImageROIHandle&) = delete;
    ImageROIHandle& operator= (const ImageROIHandle&) = delete;

    DLL mDLL;
    OptFlowStitcherEntries mOptFlow;
    decltype (&TROV_ExecutePanoRepairHandle) mExecutePanoRepairHandle = nullptr;
};

} // namespace ZORV
