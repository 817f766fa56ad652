#pragma once

// The stereo-rotation camera library "libStereoRotCam.so", loaded from the
// current directory, and the stitchers it hands out. Every step that uses the
// library shares the loading, the image stitcher's create, destroy, init and
// code entries, and the way a stitcher is held: a record of the library's
// pointer and the closure that destroys it, in a UniqueRef, so that the
// destroy entry runs exactly once for every stitcher the create entry gave.

#include "DLL.hpp"
#include "stand-ins/StereoRotCam/StereoRotCam.h"

#include "qob_core.hpp"
#include "qob_string.hpp"
#include "geometry/pack.hpp"

namespace ZORV {

// Loads the library from the current directory, or fails with the loader's
// messages.
void open_stereo_rot_cam (DLL& dll);

// Sets entry to the address of the named entry; a missing one fails with
// the loader's messages.
template <class F>
void link_stereo_rot_entry (DLL& dll, const char* name, F*& entry) {
    entry = reinterpret_cast<F*> (dll.link (QOB::String<char> (name)));
}

// The image stitcher's life, the same for every user of the library.
struct OptFlowStitcherEntries {
    decltype (&TROV_CreateOptFlowStitchHandle) mCreate = nullptr;
    decltype (&TROV_DestroyOptFlowStitchHandle) mDestroy = nullptr;
    decltype (&TROV_InitOptFlowStitchHandle) mInit = nullptr;
    decltype (&TROV_GetOptFlowStitchCode) mCode = nullptr;

    // Create, destroy and init, in that order: each user links its own
    // execute entries right after them, then link_code.
    void link_lifetime (DLL& dll);
    void link_code (DLL& dll);
};

// A stitcher of the library and the closure that destroys it.
template <class PARAMS>
using StitcherRecord = QOB::PACK<PARAMS*, QOB::Function<void ()>>;

template <class PARAMS>
using StitcherRef = QOB::UniqueRef<StitcherRecord<PARAMS>>;

using OptFlowStitcherRef = StitcherRef<TROV_StereoRotStitch::TROV_OptFlowStitchParams>;
using VideoStitcherRef = StitcherRef<TROV_StereoRotVideoStitch::TROV_VideoStitchParams>;

// Puts a new stitcher from create into stitcher; the one it held, if any, is
// destroyed after the new one exists. destroy (pointer) runs once for the new
// stitcher when the reference is released or replaced. A null stitcher fails
// "me.mP1 != nullptr" and leaves stitcher as it was, with nothing to destroy.
template <class PARAMS, class CREATE, class DESTROY>
void renew_stitcher (StitcherRef<PARAMS>& stitcher, const CREATE& create, const DESTROY& destroy) {
    stitcher = StitcherRef<PARAMS> (
        [&create, &destroy] (StitcherRecord<PARAMS>& me) {
            me.mP1 = create ();
            dynamic_assert (me.mP1 != nullptr);
            me.mP2 = QOB::Function<void ()> ([destroy, &me] () { destroy (me.mP1); });
        },
        [] (StitcherRecord<PARAMS>& me) { me.mP2.invoke (); });
}

// The image stitcher of a handle whose mOptFlow binds its entries. The handle
// is looked up at every call, so it must hold until the stitcher is gone.
template <class HANDLE>
void renew_optflow_stitcher (OptFlowStitcherRef& stitcher, const QOB::AutoRef<HANDLE>& handle) {
    renew_stitcher (
        stitcher, [&handle] () { return handle.to ().mOptFlow.mCreate (); },
        [&handle] (TROV_StereoRotStitch::TROV_OptFlowStitchParams* const& me) { handle.to ().mOptFlow.mDestroy (me); });
}

// The stitching step's handle: the library with its twelve entries, linked
// in this order.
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

// The actor of a handle node: a handle is made only while the reference is
// empty; a failed load leaves it empty.
void make_stereo_rot_stitch_handle (QOB::AutoRef<StereoRotStitchHandle>& handle);

void renew_video_stitcher (VideoStitcherRef& stitcher, const QOB::AutoRef<StereoRotStitchHandle>& handle);

} // namespace ZORV
