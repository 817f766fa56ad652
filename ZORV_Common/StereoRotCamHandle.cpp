/*
 * Opens the stereo-rotation library and resolves its entries into the function pointers of one
 * handle, through which video stitchers are then created and destroyed. The library must be open
 * before an entry is linked, and the handle must outlive the stitchers made from it.
 */
#include "StereoRotCamHandle.hpp"

#include "ConsistencyProc.hpp"

#include "qob_filesystem.hpp"

namespace ZORV {

void open_stereo_rot_cam (DLL& dll) {
    // The file names are appended without a separator, so the directory text has to end with one.
    const QOB::String<char> r1x = QOB::FileSystemProc::current_directory ();
    const QOB::String<char> r2x = r1x + QOB::Plain<char> ("libStereoRotCam.so");
    const QOB::String<char> r3x = r1x + QOB::Plain<char> ("StereoRotCam.dll");
    dll.open (choose_platform_path (r3x, r2x));
}

void OptFlowStitcherEntries::link_lifetime (DLL& dll) {
    link_stereo_rot_entry (dll, "TROV_CreateOptFlowStitchHandle", mCreate);
    link_stereo_rot_entry (dll, "TROV_DestroyOptFlowStitchHandle", mDestroy);
    link_stereo_rot_entry (dll, "TROV_InitOptFlowStitchHandle", mInit);
}

void OptFlowStitcherEntries::link_code (DLL& dll) {
    link_stereo_rot_entry (dll, "TROV_GetOptFlowStitchCode", mCode);
}

// A missing entry fails the construction, so a finished handle has all its pointers set.
StereoRotStitchHandle::StereoRotStitchHandle () {
    open_stereo_rot_cam (mDLL);
    mOptFlow.link_lifetime (mDLL);
    link_stereo_rot_entry (mDLL, "TROV_ExecuteOptFlowStitchHandle", mExecute);
    link_stereo_rot_entry (mDLL, "TROV_ExecuteOptFlowStitchHDRHandle", mExecuteHDR);
    link_stereo_rot_entry (mDLL, "TROV_ExecuteISPHandle", mExecuteISP);
    mOptFlow.link_code (mDLL);
    link_stereo_rot_entry (mDLL, "TROV_CreateVideoStitchHandle", mCreateVideo);
    link_stereo_rot_entry (mDLL, "TROV_DestroyVideoStitchHandle", mDestroyVideo);
    link_stereo_rot_entry (mDLL, "TROV_InitVideoStitchHandle", mInitVideo);
    link_stereo_rot_entry (mDLL, "TROV_ExecuteVideoStitchHandle", mExecuteVideo);
    link_stereo_rot_entry (mDLL, "TROV_GetVideoStitchCode", mVideoCode);
}

void make_stereo_rot_stitch_handle (QOB::AutoRef<StereoRotStitchHandle>& handle) {
    // Keeping the present handle matters because the destroy closures of live stitchers call
    // through it.
    if (handle.exist ())
        return;
    handle = QOB::AutoRef<StereoRotStitchHandle>::make ();
}

// Both closures hold the reference itself, not a copy, so that very AutoRef object must stay in
// place and filled until the stitcher is released.
void renew_video_stitcher (VideoStitcherRef& stitcher, const QOB::AutoRef<StereoRotStitchHandle>& handle) {
    renew_stitcher (
        stitcher, [&handle] () { return handle.to ().mCreateVideo (); },
        [&handle] (TROV_StereoRotVideoStitch::TROV_VideoStitchParams* const& me) { handle.to ().mDestroyVideo (me); });
}

} // namespace ZORV
