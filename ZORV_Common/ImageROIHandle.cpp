/*
 * The library is opened before anything else, because each link_entry call resolves its named
 * entry from mDLL and fills the function pointer passed with it.
 */
#include "ImageROIHandle.hpp"

#include "StereoRotCamLibrary.hpp"

namespace ZORV {

ImageROIHandle::ImageROIHandle () {
    open_stereo_rot_cam (mDLL);
    link_entry (mDLL, mCreateOptFlowStitchHandle, "TROV_CreateOptFlowStitchHandle");
    link_entry (mDLL, mDestroyOptFlowStitchHandle, "TROV_DestroyOptFlowStitchHandle");
    link_entry (mDLL, mInitOptFlowStitchHandle, "TROV_InitOptFlowStitchHandle");
    link_entry (mDLL, mExecutePanoRepairHandle, "TROV_ExecutePanoRepairHandle");
    link_entry (mDLL, mGetOptFlowStitchCode, "TROV_GetOptFlowStitchCode");
}

} // namespace ZORV
