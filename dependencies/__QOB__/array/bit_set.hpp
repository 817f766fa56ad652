#pragma once

// BitSet: a set of indices below a fixed width, one bit per index, eight to a
// byte with bit i in bit i % 8 of byte i / 8. The bits of the last byte past
// the width belong to no index: construction clears them and nothing sets them.

#include "qob_core.hpp"
#include "array/array.hpp"

namespace QOB {

template <class SIZE = ARGC<-2>>
class BitSet {
    static_assert (SIZE::compile () == -2, "a BitSet keeps its bytes in a growable heap buffer");

public:
    struct Private {
        // One bit of a bit set: the set and the bit's index. The index was
        // tested when get made the proxy.
        template <class BITSET>
        class Bit {
        public:
            Bit (BITSET& set_, const int64& index) : mSet (set_), mIndex (index) {}

            operator bool () const { return (mSet.to ().mSet.get (mIndex / 8) & mask ()) != 0; }

            Bit& operator= (const bool& value) requires (!std::is_const_v<BITSET>) {
                uint8& byte = mSet.to ().mSet.get (mIndex / 8);
                if (value)
                    byte = uint8 (byte | mask ());
                else
                    byte = uint8 (byte & uint8 (~mask ()));
                return *this;
            }

            Bit& operator= (const Bit& that) requires (!std::is_const_v<BITSET>) { return *this = bool (that); }

        private:
            uint8 mask () const { return uint8 (1 << (mIndex % 8)); }

            PhanRef<BITSET> mSet;
            int64 mIndex;
        };

        // The set bits of a constant bit set, in increasing order.
        template <class BITSET>
        class ArrayRange {
        public:
            class iterator {
            public:
                iterator (const ArrayRange& range_, const int64& index) : mRange (range_), mIndex (index) {}

                int64 operator* () const {
                    mRange.to ();
                    return mIndex;
                }

                iterator& operator++ () {
                    mIndex = mRange.to ().mSet.to ().bitset_next_set (mIndex);
                    return *this;
                }

                bool operator== (const iterator& that) const { return mIndex == that.mIndex; }

            private:
                PhanRef<const ArrayRange> mRange;
                int64 mIndex;
            };

            explicit ArrayRange (BITSET& set_) : mSet (set_) {}

            iterator begin () const { return iterator (*this, mSet.to ().bitset_first_set ()); }

            iterator end () const { return iterator (*this, VAR_NONE); }

        private:
            PhanRef<BITSET> mSet;
        };
    };

    // Width 0: no bytes.
    BitSet () : BitSet (0) {}

    explicit BitSet (const int64& width) : mSet (forward_width (width)), mWidth (width) {
        for (int64 i = 0; i < mSet.size (); i++)
            mSet.get (i) = 0;
    }

    // A copy duplicates bytes and width; a move hands the bytes over and
    // copies the width.
    BitSet (const BitSet&) = default;
    BitSet& operator= (const BitSet&) = default;

    BitSet (BitSet&& that) noexcept : mSet (std::move (that.mSet)), mWidth (that.mWidth) {}

    BitSet& operator= (BitSet&& that) noexcept {
        mSet = std::move (that.mSet);
        mWidth = that.mWidth;
        return *this;
    }

    // The byte count that holds width bits.
    static int64 forward_width (const int64& width) {
        dynamic_assert (width >= 0 && width < VAR32_MAX);
        return (width + 7) / 8;
    }

    // The width when the set has bytes, else 0.
    int64 size () const { return mSet.size () > 0 ? mWidth : 0; }

    typename Private::template Bit<BitSet> get (const int64& index) & {
        dynamic_assert (index >= 0 && index < mWidth);
        return typename Private::template Bit<BitSet> (*this, index);
    }

    typename Private::template Bit<const BitSet> get (const int64& index) const& {
        dynamic_assert (index >= 0 && index < mWidth);
        return typename Private::template Bit<const BitSet> (*this, index);
    }

    // The number of set bits: one table look-up per byte.
    int64 length () const {
        int64 ret = 0;
        for (int64 i = 0; i < mSet.size (); i++)
            ret += BIT_COUNT_TABLE[mSet.get (i)];
        // A moved-from set keeps its width but has no bytes: nothing to leave out.
        if (mWidth % 8 != 0 && mSet.size () > 0)
            ret -= BIT_COUNT_TABLE[uint8 (mSet.get (mWidth / 8) & uint8 (0xFF << (mWidth % 8)))];
        return ret;
    }

    // The indices of the set bits in increasing order.
    Array<int64> range () const {
        Array<int64> ret = Array<int64> (length ());
        int64 iw = 0;
        for (int64 i = bitset_first_set (); i != VAR_NONE; i = bitset_next_set (i)) {
            ret[iw] = i;
            iw++;
        }
        dynamic_assert (iw == ret.length ());
        return ret;
    }

    // The walk over the set bits: for (const int64 &i : set.iter ()) ...
    typename Private::template ArrayRange<const BitSet> iter () const& {
        return typename Private::template ArrayRange<const BitSet> (*this);
    }

    // The first set index, or -1.
    int64 bitset_first_set () const { return bitset_next_set (VAR_NONE); }

    // The first set index after index, or -1.
    int64 bitset_next_set (const int64& index) const {
        const int64 width = mSet.size () > 0 ? mWidth : 0;
        for (int64 i = index + 1; i < width; i++)
            if (get (i))
                return i;
        return VAR_NONE;
    }

private:
    // Entry b is the number of 1 bits of the byte value b.
    static constexpr auto BIT_COUNT_TABLE = [] () {
        struct TABLE {
            int32 mCount[256];
            constexpr int32 operator[] (const int64& index) const { return mCount[index]; }
        } ret{};
        for (int32 i = 0; i < 256; i++)
            ret.mCount[i] = (i & 1) + ret.mCount[i / 2];
        return ret;
    }();

    Buffer<uint8, ARGC<-2>> mSet;
    int64 mWidth;
};

} // namespace QOB
