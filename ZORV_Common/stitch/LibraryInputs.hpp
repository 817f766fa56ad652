#pragma once

// What the stitching family hands its native libraries: paths below the
// working folder as zero-terminated texts, each input that a record names
// checked before it is handed over.

#include "qob_string.hpp"

namespace ZORV::stitch {

// The zero-terminated text the library reads; never empty, as every path
// starts with the working path.
inline const char* library_text (const QOB::String<char>& path) {
    return &path.get (0);
}

// An input that a record names for the library: when anything is there, a
// regular file inside the project. An empty text names the working folder
// itself, which the library gets as it is.
void check_library_input (const QOB::String<char>& working_path, const QOB::String<char>& relative);

} // namespace ZORV::stitch
