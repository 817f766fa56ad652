#pragma once

// The stereo-rotation camera library, which the stitching, repair and filter
// steps load from the current directory ("libStereoRotCam.so" here), and the
// image stitcher's create, destroy, init and code entries that every user of
// the library shares.

#include "native/NativeLibrary.hpp"
#include "native/LibraryObject.hpp"
#include "stand-ins/StereoRotCam/StereoRotCam.h"

namespace ZORV {

// The image stitcher's life, the same for every user of the library.
struct OptFlowStitcherEntries {
    decltype (&TROV_CreateOptFlowStitchHandle) mCreate = nullptr;
    decltype (&TROV_DestroyOptFlowStitchHandle) mDestroy = nullptr;
    decltype (&TROV_InitOptFlowStitchHandle) mInit = nullptr;
    decltype (&TROV_GetOptFlowStitchCode) mCode = nullptr;

    // Create, destroy and init, in that order: each user links its own
    // execute entries right after them, then link_code.
    void link_lifetime (DLL& library);
    void link_code (DLL& library);
};

using OptFlowStitcherRef = LibraryObject<TROV_StereoRotStitch::TROV_OptFlowStitchParams>;

// A new image stitcher of a handle whose mOptFlow binds its entries, put
// into stitcher. The handle is looked up at every call, so it must hold
// until the stitcher is gone.
template <class HANDLE>
void renew_optflow_stitcher (OptFlowStitcherRef& stitcher, const QOB::AutoRef<HANDLE>& handle) {
    stitcher = make_library_object<TROV_StereoRotStitch::TROV_OptFlowStitchParams> (
        [&handle] () { return handle.to ().mOptFlow.mCreate (); },
        [&handle] (TROV_StereoRotStitch::TROV_OptFlowStitchParams* const& me) { handle.to ().mOptFlow.mDestroy (me); });
}

} // namespace ZORV
