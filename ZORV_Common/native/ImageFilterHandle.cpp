/*
 * Resolves the filter entries through one opened mDLL.
 */
#include "native/ImageFilterHandle.hpp"

#include "native/StereoRotCamLibrary.hpp"

namespace ZORV {

ImageFilterHandle::ImageFilterHandle () {
    open_native_library (mDLL, "StereoRotCam");
    // The compiler cannot compare the name with the member: a swapped pair would still build and
    // call the wrong function.
    link_entry (mDLL, mCreateFilterHandle, "TROV_CreateFilterHandle");
    link_entry (mDLL, mDestroyFilterHandle, "TROV_DestroyFilterHandle");
    link_entry (mDLL, mInitFilterHandle, "TROV_InitFilterHandle");
    link_entry (mDLL, mExecuteFilterHandle, "TROV_ExecuteFilterHandle");
    link_entry (mDLL, mGetFilterCode, "TROV_GetFilterCode");
}

} // namespace ZORV
