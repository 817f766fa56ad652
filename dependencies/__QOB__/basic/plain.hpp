#pragma once

// A literal text as pointer and length: how every literal travels.

#include "basic/types.hpp"

#include <type_traits>

namespace QOB {

template <class T>
class Plain {
public:
    // The count comes from the literal's extent, never from scanning, so a zero
    // inside the literal is counted like any other character.
    template <int64 N>
    constexpr Plain (const T (&text)[N]) : mBegin (text), mSize (N - 1) {}

    // UTF-8 keywords are spelt as ordinary or u8 literals; both are bytes.
    template <int64 N>
    requires (std::is_same_v<T, unsigned char>) Plain (const char (&text)[N])
        : mBegin (reinterpret_cast<const T*> (text)), mSize (N - 1) {}

    template <int64 N>
    requires (std::is_same_v<T, unsigned char>) Plain (const char8_t (&text)[N])
        : mBegin (reinterpret_cast<const T*> (text)), mSize (N - 1) {}

    constexpr int64 size () const { return mSize; }

    // The first character; the text is also zero-terminated.
    constexpr const T* data () const { return mBegin; }

    // No bound test: callers loop over 0 .. size () - 1.
    constexpr const T& operator[] (const int64& index) const { return mBegin[index]; }

private:
    const T* mBegin;
    int64 mSize;
};

} // namespace QOB
