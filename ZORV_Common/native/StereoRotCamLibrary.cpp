/*
 * Links the shared stitcher entries in two parts around each handle's own; mCode stays null until
 * link_code has run.
 */
#include "native/StereoRotCamLibrary.hpp"

namespace ZORV {

void OptFlowStitcherEntries::link_lifetime (DLL& library) {
    link_entry (library, mCreate, "TROV_CreateOptFlowStitchHandle");
    link_entry (library, mDestroy, "TROV_DestroyOptFlowStitchHandle");
    link_entry (library, mInit, "TROV_InitOptFlowStitchHandle");
}

void OptFlowStitcherEntries::link_code (DLL& library) {
    link_entry (library, mCode, "TROV_GetOptFlowStitchCode");
}

} // namespace ZORV
