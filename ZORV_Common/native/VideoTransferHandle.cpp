/*
 * Opens the same library as StitchHandle through its own DLL member, linking just the transfer
 * entries.
 */
#include "native/VideoTransferHandle.hpp"

#include "native/NativeLibrary.hpp"

namespace ZORV {

VideoTransferHandle::VideoTransferHandle () {
    open_native_library (mDLL, "Stitch");
    link_entry (mDLL, mVideoTransfer, "TROV_VideoTransfer");
    link_entry (mDLL, mVideoTransferHDR, "TROV_VideoTransferHDR");
}

} // namespace ZORV
