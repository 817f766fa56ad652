#pragma once

// The bound that every file size and transfer of the library stays below.

#include "qob_stream.hpp"

namespace QOB {

inline constexpr int64 FILE_SIZE_BOUND = 4294967294;

} // namespace QOB
