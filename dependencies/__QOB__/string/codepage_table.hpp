#pragma once

#include <cstdint>

namespace QOB {
// One pair of the code page 936 table: a Unicode value and its code. A code
// up to 0xFF is one byte; a larger one is lead byte * 256 + trail byte.
struct CP936_PAIR {
    char16_t mUnicode;
    std::uint16_t mCode;
};

inline constexpr long long CP936_TABLE_SIZE = 24481;
inline constexpr long long CP936_BEST_FIT_SIZE = 412;

// Sorted by Unicode value, each value once (written by tools/gen_cp936.py).
extern const CP936_PAIR CP936_TABLE[CP936_TABLE_SIZE];
// Positions in CP936_TABLE of the best-fit pairs: pairs whose code decodes to
// another character, so decoding never reaches them.
extern const std::uint16_t CP936_BEST_FIT[CP936_BEST_FIT_SIZE];
} // namespace QOB
