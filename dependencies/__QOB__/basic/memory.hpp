#pragma once

// Element-wise operations on runs of elements given by their first element and
// a count: loops over each element's own assignment, so they suit any type.

#include "basic/exception.hpp"

#include <cstring>
#include <type_traits>
#include <utility>

namespace QOB {

class BasicProc {
public:
    // FNV-1a over the elements taken as bytes, top bit cleared so the result
    // is never negative.
    template <class T>
    static int64 mem_hash (const T* src, const int64& len) {
        dynamic_assert (len >= 0);
        uint64 ret = 0xcbf29ce484222325ULL;
        for (int64 i = 0; i < len; i++) {
            ret ^= uint64 (uint8 (src[i]));
            ret *= 0x100000001b3ULL;
        }
        return int64 (ret & 0x7fffffffffffffffULL);
    }

    template <class T>
    static int64 mem_chr (const T* src, const int64& len, const std::type_identity_t<T>& val) {
        dynamic_assert (len >= 0);
        for (int64 i = 0; i < len; i++)
            if (src[i] == val)
                return i;
        return VAR_NONE;
    }

    template <class T>
    static int64 mem_rchr (const T* src, const int64& len, const std::type_identity_t<T>& val) {
        dynamic_assert (len >= 0);
        for (int64 i = len - 1; i >= 0; i--)
            if (src[i] == val)
                return i;
        return VAR_NONE;
    }

    // The runs must not overlap; use mem_move for overlapping runs.
    template <class T>
    static void mem_copy (T* dst, const std::type_identity_t<T>* src, const int64& len) {
        dynamic_assert (len >= 0);
        if (dst == src)
            return;
        dynamic_assert (_ABS_ (dst - src) >= len);
        for (int64 i = 0; i < len; i++)
            dst[i] = src[i];
    }

    // The direction follows the runs' order, so overlapping runs come out right.
    template <class T>
    static void mem_move (T* dst, std::type_identity_t<T>* src, const int64& len) {
        dynamic_assert (len >= 0);
        if (dst == src)
            return;
        if (dst < src) {
            for (int64 i = 0; i < len; i++)
                dst[i] = std::move (src[i]);
        } else {
            for (int64 i = len - 1; i >= 0; i--)
                dst[i] = std::move (src[i]);
        }
    }

    template <class T>
    static void mem_fill (T* dst, const int64& len, const std::type_identity_t<T>& val) {
        dynamic_assert (len >= 0);
        for (int64 i = 0; i < len; i++)
            dst[i] = val;
    }
};

} // namespace QOB
