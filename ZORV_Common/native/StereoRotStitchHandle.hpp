#pragma once

// The stereo-rotation stitching step's handle on "libStereoRotCam.so": the
// image stitcher's shared entries, its stitch, HDR and ISP executes, and the
// video stitcher. Stitchers are held as library instances, so that the
// destroy entry runs exactly once for every stitcher the create entry gave.

#include "native/StereoRotCamLibrary.hpp"

namespace ZORV {

using VideoStitcherRef = LibraryObject<TROV_StereoRotVideoStitch::TROV_VideoStitchParams>;

// The library with its twelve entries, linked in this order.
class StereoRotStitchHandle {
public:
    StereoRotStitchHandle ();

    StereoRotStitchHandle (const StereoRotStitchHandle&) = delete;
    StereoRotStitchHandle& operator= (const StereoRotStitchHandle&) = delete;

    DLL mDLL;
    OptFlowStitcherEntries mOptFlow;
    decltype (&TROV_ExecuteOptFlowStitchHandle) mExecute = nullptr;
    decltype (&TROV_ExecuteOptFlowStitchHDRHandle) mExecuteHDR = nullptr;
    decltype (&TROV_ExecuteISPHandle) mExecuteISP = nullptr;
    decltype (&TROV_CreateVideoStitchHandle) mCreateVideo = nullptr;
    decltype (&TROV_DestroyVideoStitchHandle) mDestroyVideo = nullptr;
    decltype (&TROV_InitVideoStitchHandle) mInitVideo = nullptr;
    decltype (&TROV_ExecuteVideoStitchHandle) mExecuteVideo = nullptr;
    decltype (&TROV_GetVideoStitchCode) mVideoCode = nullptr;
};

// A new video stitcher of the handle, put into stitcher.
void renew_video_stitcher (VideoStitcherRef& stitcher, const QOB::AutoRef<StereoRotStitchHandle>& handle);

} // namespace ZORV
