#pragma once

// What the module hands its native libraries: paths below the working
// folder as zero-terminated texts.

#include "qob_string.hpp"

namespace ZORV {

// The zero-terminated text the library reads; never empty, as every path
// starts with the working path.
inline const char* library_text (const QOB::String<char>& path) {
    return &path.get (0);
}

} // namespace ZORV
