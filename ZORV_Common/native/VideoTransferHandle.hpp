#pragma once

// VideoTransferHandle: the stitching library "libStitch.so", loaded from the
// current directory, and its two video transfer entries. The video transfer
// step holds it in its CON_mVideoTransferHandle node and calls the entries
// from its workers.

#include "DLL.hpp"
#include "stand-ins/Stitch/stitch_abi.h"

namespace ZORV {

class VideoTransferHandle {
public:
    using TRANSFER_ENTRY = decltype (TROV_VideoTransfer);
    using TRANSFER_HDR_ENTRY = decltype (TROV_VideoTransferHDR);

    // Loads the library and resolves TROV_VideoTransfer, then
    // TROV_VideoTransferHDR, or fails with the loader's messages.
    VideoTransferHandle ();

    VideoTransferHandle (const VideoTransferHandle&) = delete;
    VideoTransferHandle& operator= (const VideoTransferHandle&) = delete;

    DLL mDLL;
    TRANSFER_ENTRY* mVideoTransfer = nullptr;
    TRANSFER_HDR_ENTRY* mVideoTransferHDR = nullptr;
};

} // namespace ZORV
