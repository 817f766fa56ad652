#pragma once

// Integer names, compile-time tags and the small constants that every area of
// the library shares.

#include <cstddef>
#include <cstdint>

namespace QOB {

using int8 = std::int8_t;
using int16 = std::int16_t;
using int32 = std::int32_t;
using int64 = std::int64_t;
using uint8 = std::uint8_t;
using uint16 = std::uint16_t;
using uint32 = std::uint32_t;
using uint64 = std::uint64_t;

// A compile-time integer used as a size or kind argument; its value is read
// as ARGC<N>::compile ().
template <int64 N>
struct ARGC {
    static constexpr int64 compile () { return N; }
};

// A type tag: passed as an argument to name a type or select an overload.
template <class T>
struct ARGV {};

// Wraps a number into a distinct type so that ARGV<ARGVP<ARGC<N>>> tags apart
// overloads that carry no value (views, manipulators).
template <class T>
struct ARGVP {};

// Raw, aligned storage for one T; no constructor runs.
template <class T>
struct TEMP {
    alignas (T) unsigned char mStorage[sizeof (T)];
};

// Selects the form of a template by traits of T, for example whether T can
// be copied (ARGC<1>) or not (ARGC<0>). Never instantiated as an object.
template <class... ARGS>
struct SPECIALIZATION {};

// A 64-bit flag number: the console's options and the XML merge classes.
using EFLAG = int64;

inline constexpr int64 VAR_ZERO = 0;
inline constexpr int64 VAR_NONE = -1;
inline constexpr int64 VAR_USED = -2;
inline constexpr int64 VAR32_MIN = -2147483647 - 1;
inline constexpr int64 VAR32_MAX = 2147483647;
inline constexpr int64 VAR64_MAX = INT64_MAX;

// The absolute value, named as the condition texts spell it.
template <class T>
constexpr T _ABS_ (const T& value) {
    return value < T (0) ? -value : value;
}

// End-of-text manipulator of the text readers and writers: a distinct empty
// function, passed by reference to pick the overload. Tag number 1 is taken.
inline void EOS (const ARGV<ARGVP<ARGC<1>>>&) {}

} // namespace QOB
