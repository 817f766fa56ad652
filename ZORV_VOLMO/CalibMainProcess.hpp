#pragma once

// CalibMainProcess: the calibration step. Makes the calibration run (when
// its flag is set), the colour analysis and the shading calibration through
// the calibration library, files their results from caches/calib_result/
// into results/calib/ and lists them in "caches/upload.part5.json".

#include "ZORV_Runtime/export.hpp"

namespace ZORV {

class CalibMainProcess {
public:
    struct Private {
        class Implement;
    };
};

ZORV_EXPORT QOB::StrongRef<Process> create_CalibMainProcess ();

} // namespace ZORV
