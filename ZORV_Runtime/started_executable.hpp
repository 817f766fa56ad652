#pragma once

// The executable this process was started as, for where /proc does not name
// it. The started name may be relative to the current directory of the
// moment the program started, so it is resolved while the runtime is loaded
// with the program, before the program can change that directory; every
// module of the process asks here, whenever it first needs the name.

#include "runtime_export.hpp"

extern "C" {

// The started name resolved with every link followed, as realpath resolves
// it when the runtime was loaded; null, with *error (when error is not null)
// set to the reason, when it led to no file then.
ZORV_RUNTIME_EXPORT const char* native_started_executable (int* error);
}
