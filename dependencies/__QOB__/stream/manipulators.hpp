#pragma once

// Manipulator tags of the text readers and writers: distinct empty functions
// passed by reference to pick an overload. EOS (tag 1) comes with the basic
// types; these take the next numbers.

#include "qob_basic.hpp"

namespace QOB {

// A UTF-8 byte-order mark at the read position.
inline void BOM (const ARGV<ARGVP<ARGC<2>>>&) {}

// A run of space characters of any kind.
inline void GAP (const ARGV<ARGVP<ARGC<3>>>&) {}

// A line end: CR LF.
inline void EOL (const ARGV<ARGVP<ARGC<4>>>&) {}

// A run of spaces of kind 1 (gaps inside a line) or of kind 2 (line ends).
inline void GAP_SPACE (const ARGV<ARGVP<ARGC<5>>>&) {}
inline void GAP_ENDLINE (const ARGV<ARGVP<ARGC<6>>>&) {}

// Token measures of the regular reader.
inline void number (const ARGV<ARGVP<ARGC<7>>>&) {}
inline void quoted (const ARGV<ARGVP<ARGC<8>>>&) {}
inline void word (const ARGV<ARGVP<ARGC<9>>>&) {}
inline void line (const ARGV<ARGVP<ARGC<10>>>&) {}

template <int64 N>
using MANIPULATOR = void (&) (const ARGV<ARGVP<ARGC<N>>>&);

using EOS_TAG = MANIPULATOR<1>;
using BOM_TAG = MANIPULATOR<2>;
using GAP_TAG = MANIPULATOR<3>;
using EOL_TAG = MANIPULATOR<4>;
using GAP_SPACE_TAG = MANIPULATOR<5>;
using GAP_ENDLINE_TAG = MANIPULATOR<6>;
using NUMBER_TAG = MANIPULATOR<7>;
using QUOTED_TAG = MANIPULATOR<8>;
using WORD_TAG = MANIPULATOR<9>;
using LINE_TAG = MANIPULATOR<10>;

// The 8-bit unit of UTF-8 text.
using STRU8 = uint8;

// The finite range of a float, as the float reads check it.
inline constexpr double VAL32_MIN = -3.4028234663852886e38;
inline constexpr double VAL32_MAX = 3.4028234663852886e38;

} // namespace QOB
