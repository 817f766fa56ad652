#pragma once

// ImageFilterHandle: the filter entries of the stereo-rotation camera library,
// which the image filter step calls.

#include "DLL.hpp"

#include "stand-ins/StereoRotCam/StereoRotCam.h"

namespace ZORV {

class ImageFilterHandle {
public:
    // Loads the library and resolves the five entries, or fails with the
    // loader's messages.
    ImageFilterHandle ();

    ImageFilterHandle (const ImageFilterHandle&) = delete;
    ImageFilterHandle& operator= (const ImageFilterHandle&) = delete;

    DLL mDLL;
    decltype (&TROV_CreateFilterHandle) mCreateFilterHandle = nullptr;
    decltype (&TROV_DestroyFilterHandle) mDestroyFilterHandle = nullptr;
    decltype (&TROV_InitFilterHandle) mInitFilterHandle = nullptr;
    decltype (&TROV_ExecuteFilterHandle) mExecuteFilterHandle = nullptr;
    decltype (&TROV_GetFilterCode) mGetFilterCode = nullptr;
};

} // namespace ZORV
