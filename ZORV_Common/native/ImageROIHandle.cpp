/*
 * Links the repair entry between the stitcher's lifetime and code entries, all through mDLL.
 */
#include "native/ImageROIHandle.hpp"

namespace ZORV {

ImageROIHandle::ImageROIHandle () {
    open_native_library (mDLL, "StereoRotCam");
    mOptFlow.link_lifetime (mDLL);
    link_entry (mDLL, mExecutePanoRepairHandle, "TROV_ExecutePanoRepairHandle");
    mOptFlow.link_code (mDLL);
}

} // namespace ZORV
