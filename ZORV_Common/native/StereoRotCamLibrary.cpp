#include "native/StereoRotCamLibrary.hpp"

#include "ConsistencyProc.hpp"

namespace ZORV {

void open_stereo_rot_cam (DLL& library) {
    const QOB::String<char> r1x = QOB::FileSystemProc::current_directory ();
    const QOB::String<char> r2x = r1x + QOB::Plain<char> ("libStereoRotCam.so");
    const QOB::String<char> r3x = r1x + QOB::Plain<char> ("StereoRotCam.dll");
    library.open (choose_platform_path (r3x, r2x));
}

void OptFlowStitcherEntries::link_lifetime (DLL& library) {
    link_entry (library, mCreate, "TROV_CreateOptFlowStitchHandle");
    link_entry (library, mDestroy, "TROV_DestroyOptFlowStitchHandle");
    link_entry (library, mInit, "TROV_InitOptFlowStitchHandle");
}

void OptFlowStitcherEntries::link_code (DLL& library) {
    link_entry (library, mCode, "TROV_GetOptFlowStitchCode");
}

} // namespace ZORV
