#include "native/CalibHandle.hpp"

#include "ConsistencyProc.hpp"

#include "qob_filesystem.hpp"

namespace ZORV {

CalibHandle::CalibHandle () {
    const QOB::String<char> r1x = QOB::FileSystemProc::current_directory ();
    const QOB::String<char> r2x = r1x + QOB::Plain<char> ("libCalib.so");
    const QOB::String<char> r3x = r1x + QOB::Plain<char> ("Calib.dll");
    mDLL.open (choose_platform_path (r3x, r2x));
    run_shading_main =
        reinterpret_cast<decltype (&::run_shading_main)> (mDLL.link (QOB::String<char> ("run_shading_main")));
    run_analysis_main =
        reinterpret_cast<decltype (&::run_analysis_main)> (mDLL.link (QOB::String<char> ("run_analysis_main")));
    run_calib_main = reinterpret_cast<decltype (&::run_calib_main)> (mDLL.link (QOB::String<char> ("run_calib_main")));
}

} // namespace ZORV
