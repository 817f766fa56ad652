/*
 * Binds the stitching library at run time: the constructor opens it and fills the function
 * pointers, and callers then go straight through those members.
 */
#include "native/StitchHandle.hpp"

#include "native/NativeLibrary.hpp"

namespace ZORV {

StitchHandle::StitchHandle () {
    open_native_library (mLibrary, "Stitch");
    // The library has to be open before the first lookup. Entry names are plain text to the
    // compiler, so a misspelt one still builds and shows only when a handle is constructed.
    link_entry (mLibrary, mCreateOptFlowStitchHandle, "TROV_CreateOptFlowStitchHandle");
    link_entry (mLibrary, mDestroyOptFlowStitchHandle, "TROV_DestroyOptFlowStitchHandle");
    link_entry (mLibrary, mInitOptFlowStitchHandle, "TROV_InitOptFlowStitchHandle");
    link_entry (mLibrary, mExecuteOptFlowStitchHandle, "TROV_ExecuteOptFlowStitchHandle");
    link_entry (mLibrary, mExecuteOptFlowStitchHDRHandle, "TROV_ExecuteOptFlowStitchHDRHandle");
    link_entry (mLibrary, mGetOptFlowStitchCode, "TROV_GetOptFlowStitchCode");
    link_entry (mLibrary, mCreateVideoStitchHandle, "TROV_CreateVideoStitchHandle");
    link_entry (mLibrary, mDestroyVideoStitchHandle, "TROV_DestroyVideoStitchHandle");
    link_entry (mLibrary, mInitVideoStitchHandle, "TROV_InitVideoStitchHandle");
    link_entry (mLibrary, mExecuteVideoStitchHandle, "TROV_ExecuteVideoStitchHandle");
    link_entry (mLibrary, mGetVideoStitchCode, "TROV_GetVideoStitchCode");
}

} // namespace ZORV
