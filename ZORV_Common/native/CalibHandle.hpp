#pragma once

// CalibHandle: the calibration library "libCalib.so", loaded from the current
// directory, and its three entry points. The calibration step holds it in its
// CON_mCalibHandle node.

#include "DLL.hpp"
#include "stand-ins/Calib/Calib.h"

#include "qob_core.hpp"

namespace ZORV {

class CalibHandle {
public:
    // Loads the library and resolves run_shading_main, run_analysis_main and
    // run_calib_main in this order, or fails with the loader's messages.
    CalibHandle ();

    CalibHandle (const CalibHandle&) = delete;
    CalibHandle& operator= (const CalibHandle&) = delete;

    DLL mDLL;
    decltype (&::run_shading_main) run_shading_main = nullptr;
    decltype (&::run_analysis_main) run_analysis_main = nullptr;
    decltype (&::run_calib_main) run_calib_main = nullptr;
};

} // namespace ZORV
