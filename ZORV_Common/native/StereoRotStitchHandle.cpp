/*
 * Binds the image and video stitcher entries of one library to a handle, and makes video stitchers
 * that are created and destroyed through that handle.
 */
#include "native/StereoRotStitchHandle.hpp"

namespace ZORV {

StereoRotStitchHandle::StereoRotStitchHandle () {
    open_native_library (mDLL, "StereoRotCam");
    mOptFlow.link_lifetime (mDLL);
    link_entry (mDLL, mExecute, "TROV_ExecuteOptFlowStitchHandle");
    link_entry (mDLL, mExecuteHDR, "TROV_ExecuteOptFlowStitchHDRHandle");
    link_entry (mDLL, mExecuteISP, "TROV_ExecuteISPHandle");
    mOptFlow.link_code (mDLL);
    link_entry (mDLL, mCreateVideo, "TROV_CreateVideoStitchHandle");
    link_entry (mDLL, mDestroyVideo, "TROV_DestroyVideoStitchHandle");
    link_entry (mDLL, mInitVideo, "TROV_InitVideoStitchHandle");
    link_entry (mDLL, mExecuteVideo, "TROV_ExecuteVideoStitchHandle");
    link_entry (mDLL, mVideoCode, "TROV_GetVideoStitchCode");
}

// Both actions keep a reference to the caller's handle variable, not a copy of it, so that
// variable must stay in place and filled until the stitcher is released.
void renew_video_stitcher (VideoStitcherRef& stitcher, const QOB::AutoRef<StereoRotStitchHandle>& handle) {
    stitcher = make_library_object<TROV_StereoRotVideoStitch::TROV_VideoStitchParams> (
        [&handle] () { return handle.to ().mCreateVideo (); },
        [&handle] (TROV_StereoRotVideoStitch::TROV_VideoStitchParams* const& me) { handle.to ().mDestroyVideo (me); });
}

} // namespace ZORV
