/*
 * Opens the library before the first lookup, since every entry is resolved through the same mDLL.
 */
#include "native/CalibHandle.hpp"

#include "native/NativeLibrary.hpp"

namespace ZORV {

CalibHandle::CalibHandle () {
    open_native_library (mDLL, "Calib");
    link_entry (mDLL, run_shading_main, "run_shading_main");
    link_entry (mDLL, run_analysis_main, "run_analysis_main");
    link_entry (mDLL, run_calib_main, "run_calib_main");
}

} // namespace ZORV
