#include "native/StitchHandle.hpp"

#include "ConsistencyProc.hpp"

#include "qob_filesystem.hpp"

namespace ZORV {

namespace {

template <class ENTRY>
void link_entry (DLL& library, ENTRY& entry, const char* name) {
    entry = reinterpret_cast<ENTRY> (library.link (QOB::String<char> (name)));
}

} // namespace

StitchHandle::StitchHandle () {
    const QOB::String<char> r1x = QOB::FileSystemProc::current_directory ();
    const QOB::String<char> r2x = r1x + QOB::Plain<char> ("libStitch.so");
    const QOB::String<char> r3x = r1x + QOB::Plain<char> ("Stitch.dll");
    mLibrary.open (choose_platform_path (r3x, r2x));
    link_entry (mLibrary, mCreateOptFlowStitchHandle, "TROV_CreateOptFlowStitchHandle");
    link_entry (mLibrary, mDestroyOptFlowStitchHandle, "TROV_DestroyOptFlowStitchHandle");
    link_entry (mLibrary, mInitOptFlowStitchHandle, "TROV_InitOptFlowStitchHandle");
    link_entry (mLibrary, mExecuteOptFlowStitchHandle, "TROV_ExecuteOptFlowStitchHandle");
    link_entry (mLibrary, mExecuteOptFlowStitchHDRHandle, "TROV_ExecuteOptFlowStitchHDRHandle");
    link_entry (mLibrary, mGetOptFlowStitchCode, "TROV_GetOptFlowStitchCode");
    link_entry (mLibrary, mCreateVideoStitchHandle, "TROV_CreateVideoStitchHandle");
    link_entry (mLibrary, mDestroyVideoStitchHandle, "TROV_DestroyVideoStitchHandle");
    link_entry (mLibrary, mInitVideoStitchHandle, "TROV_InitVideoStitchHandle");
    link_entry (mLibrary, mExecuteVideoStitchHandle, "TROV_ExecuteVideoStitchHandle");
    link_entry (mLibrary, mGetVideoStitchCode, "TROV_GetVideoStitchCode");
}

} // namespace ZORV
