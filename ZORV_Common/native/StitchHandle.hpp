#pragma once

// StitchHandle: the stitching library "libStitch.so", loaded from the current
// directory, with the eleven entry points of its image and video stitchers.
// The stitching step holds it in its CON_mStitchHandle node; the entry
// types come from the library's own header, so caller and library cannot
// drift apart.

#include "DLL.hpp"
#include "stand-ins/Stitch/stitch_abi.h"

#include "qob_string.hpp"

namespace ZORV {

class StitchHandle {
public:
    // Loads the library and resolves every entry point, even those that a
    // run will not call, or fails with the loader's messages.
    StitchHandle ();

    StitchHandle (const StitchHandle&) = delete;
    StitchHandle& operator= (const StitchHandle&) = delete;

    DLL mLibrary;
    decltype (&TROV_CreateOptFlowStitchHandle) mCreateOptFlowStitchHandle = nullptr;
    decltype (&TROV_DestroyOptFlowStitchHandle) mDestroyOptFlowStitchHandle = nullptr;
    decltype (&TROV_InitOptFlowStitchHandle) mInitOptFlowStitchHandle = nullptr;
    decltype (&TROV_ExecuteOptFlowStitchHandle) mExecuteOptFlowStitchHandle = nullptr;
    decltype (&TROV_ExecuteOptFlowStitchHDRHandle) mExecuteOptFlowStitchHDRHandle = nullptr;
    decltype (&TROV_GetOptFlowStitchCode) mGetOptFlowStitchCode = nullptr;
    decltype (&TROV_CreateVideoStitchHandle) mCreateVideoStitchHandle = nullptr;
    decltype (&TROV_DestroyVideoStitchHandle) mDestroyVideoStitchHandle = nullptr;
    decltype (&TROV_InitVideoStitchHandle) mInitVideoStitchHandle = nullptr;
    decltype (&TROV_ExecuteVideoStitchHandle) mExecuteVideoStitchHandle = nullptr;
    decltype (&TROV_GetVideoStitchCode) mGetVideoStitchCode = nullptr;
};

} // namespace ZORV
