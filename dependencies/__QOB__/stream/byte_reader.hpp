#pragma once

// ByteReader<uint8>: fixed-width unsigned values from bytes in memory, each
// assembled with its first byte most significant. Bytes beyond the end read
// as 0, so a value that runs over the end gets zeros in its low-order bytes.

#include "qob_basic.hpp"
#include "stream/manipulators.hpp"

#include <type_traits>
#include <utility>

namespace QOB {

template <class T>
class ByteReader;

template <>
class ByteReader<uint8> {
public:
    explicit ByteReader (Buffer<uint8, ARGC<-4>>&& view)
        : mStream (std::move (view)), mRead (0), mWrite (mStream.size ()) {}

    ByteReader (const ByteReader&) = default;
    ByteReader (ByteReader&&) noexcept = default;
    ByteReader& operator= (ByteReader&&) noexcept = default;
    ~ByteReader () noexcept = default;

    uint8 varify_ending_item () const { return 0; }

    // U is uint8, uint16, uint32 or uint64: read<uint32> () takes four bytes.
    template <class U>
    requires (std::is_same_v<U, uint8> || std::is_same_v<U, uint16> || std::is_same_v<U, uint32> ||
              std::is_same_v<U, uint64>) U read () {
        U ret = 0;
        for (int64 i = 0; i < int64 (sizeof (U)); i++)
            ret = U (ret << 8 | U (next_byte ()));
        return ret;
    }

    // Every remaining byte must be 0; the reader then stands at the end.
    void read (EOS_TAG) {
        auto trial = *this;
        while (trial.mStream.size () > 0 && trial.mRead != trial.mWrite) {
            const auto item = trial.read<uint8> ();
            dynamic_assert_as ("rbx == r1x.varify_ending_item ()", item == trial.varify_ending_item ());
        }
        *this = std::move (trial);
    }

private:
    uint8 next_byte () {
        if (mRead >= mWrite)
            return 0;
        const auto ret = mStream.get (mRead);
        mRead++;
        return ret;
    }

    Buffer<uint8, ARGC<-4>> mStream;
    int64 mRead;
    int64 mWrite;
};

// Byte-order reversal, for values of little-endian data.
inline uint8 byte_reverse8 (const uint8& value) {
    return value;
}

inline uint16 byte_reverse16 (const uint16& value) {
    return uint16 (value >> 8 | value << 8);
}

inline uint32 byte_reverse32 (const uint32& value) {
    uint32 ret = 0;
    for (int64 i = 0; i < 4; i++)
        ret = ret << 8 | (value >> (8 * i) & 0XFF);
    return ret;
}

inline uint64 byte_reverse64 (const uint64& value) {
    uint64 ret = 0;
    for (int64 i = 0; i < 8; i++)
        ret = ret << 8 | (value >> (8 * i) & 0XFF);
    return ret;
}

} // namespace QOB
