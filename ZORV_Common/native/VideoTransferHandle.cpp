#include "native/VideoTransferHandle.hpp"

#include "ConsistencyProc.hpp"

#include "qob_filesystem.hpp"

namespace ZORV {

VideoTransferHandle::VideoTransferHandle () {
    const QOB::String<char> r1x = QOB::FileSystemProc::current_directory ();
    const QOB::String<char> r2x = r1x + QOB::Plain<char> ("libStitch.so");
    const QOB::String<char> r3x = r1x + QOB::Plain<char> ("Stitch.dll");
    mDLL.open (choose_platform_path (r3x, r2x));
    mVideoTransfer = reinterpret_cast<TRANSFER_ENTRY*> (mDLL.link (QOB::String<char> ("TROV_VideoTransfer")));
    mVideoTransferHDR = reinterpret_cast<TRANSFER_HDR_ENTRY*> (mDLL.link (QOB::String<char> ("TROV_VideoTransferHDR")));
}

} // namespace ZORV
