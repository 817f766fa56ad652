#pragma once

// VOLMOMainProcess: the reconstruction step. Runs the reconstruction library
// on the project once, files its "updown" and "ar" results into results/ and
// rewrites "project.json".

#include "ZORV_Runtime/export.hpp"

namespace ZORV {

class VOLMOMainProcess {
public:
    struct Private {
        class Implement;
    };
};

ZORV_EXPORT QOB::StrongRef<Process> create_VOLMOMainProcess ();

} // namespace ZORV
