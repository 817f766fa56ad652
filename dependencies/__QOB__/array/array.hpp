#pragma once

// The plain array value: N elements held inline (SIZE = ARGC<N>) or a run of
// elements on the heap whose length is fixed when the array is made
// (SIZE = ARGC<-2>); plus the iterable over every position of an index box.

#include "core/reference.hpp"

#include <initializer_list>
#include <type_traits>
#include <utility>

namespace QOB {

// The length of a braced list, as the int64 the library counts in.
template <class T>
constexpr int64 LENGTH (const T& value) {
    return int64 (value);
}

namespace Private {

// Walks an array by index; the array is reached through a non-owning
// reference that is tested on every step.
template <class ARRAY, class ITEM>
class ArrayIterator {
public:
    ArrayIterator (ARRAY& array_, const int64& index) : mArray (array_), mIndex (index) {}

    ITEM& operator* () const { return mArray.to ()[mIndex]; }

    ArrayIterator& operator++ () {
        mArray.to ();
        mIndex++;
        return *this;
    }

    bool operator== (const ArrayIterator& that) const { return mIndex == that.mIndex; }

private:
    PhanRef<ARRAY> mArray;
    int64 mIndex;
};

} // namespace Private

template <class T, class SIZE = ARGC<-2>>
class Array {
    static_assert (SIZE::compile () > 0 || SIZE::compile () == -2, "an Array is inline (N > 0) or growable (-2)");
    static constexpr bool IS_FIXED = SIZE::compile () > 0;

public:
    using iterator = Private::ArrayIterator<Array, T>;
    using const_iterator = Private::ArrayIterator<const Array, const T>;

    Array () = default;

    explicit Array (const int64& len) requires (!IS_FIXED) : mArray (len) {}

    // A view of len elements owned by someone else, who keeps them alive
    // longer than the array; a copy of it owns its elements. Lets a reader
    // hand out many short arrays that lie in one block.
    Array (const BUFFER_VIEW_TAG& tag, T (*const& data)[], const int64& len) requires (!IS_FIXED)
        : mArray (tag, data, len) {}

    // A fixed-length array takes exactly N values.
    Array (const std::initializer_list<T>& that) : mArray (LENGTH (that.size ())) {
        dynamic_assert (size () == LENGTH (that.size ()));
        int64 iw = 0;
        for (const T& i : that) {
            mArray.get (iw) = i;
            iw++;
        }
        dynamic_assert (iw == mArray.size ());
    }

    int64 size () const { return mArray.size (); }

    int64 length () const { return mArray.size (); }

    T& get (const int64& index) { return mArray.get (index); }

    const T& get (const int64& index) const { return mArray.get (index); }

    T& operator[] (const int64& index) { return mArray.get (index); }

    const T& operator[] (const int64& index) const { return mArray.get (index); }

    iterator begin () { return iterator (*this, 0); }

    iterator end () { return iterator (*this, size ()); }

    const_iterator begin () const { return const_iterator (*this, 0); }

    const_iterator end () const { return const_iterator (*this, size ()); }

    // The integers from begin up to end, end excluded; empty when end <= begin.
    template <class B, class E>
    requires (std::is_same_v<T, int64> && !IS_FIXED && std::is_integral_v<B> && std::is_integral_v<E>) static Array
        make (const B& begin, const E& end) {
        // A span beyond the int64 range is refused by the heap's size check.
        const __int128 wide_span = __int128 (end) - __int128 (begin);
        const int64 span = wide_span <= 0 ? 0 : wide_span > VAR64_MAX ? VAR64_MAX : int64 (wide_span);
        Array ret = Array (span);
        int64 iw = 0;
        for (int64 i = 0; i < span; i++) {
            ret[iw] = int64 (begin) + i;
            iw++;
        }
        dynamic_assert (iw == ret.size ());
        return ret;
    }

    // Lexicographic: the first pair of elements that differs decides.
    bool operator<(const Array& that) const requires (IS_FIXED) {
        if (this == &that)
            return false;
        for (int64 i = 0; i < SIZE::compile (); i++) {
            if (mArray.get (i) < that.mArray.get (i))
                return true;
            if (that.mArray.get (i) < mArray.get (i))
                return false;
        }
        return false;
    }

private:
    Buffer<T, SIZE> mArray;
};

// Every position of an N-dimensional index box, the first coordinate
// varying fastest.
template <class SIZE>
class ArrayRange {
    static_assert (SIZE::compile () > 0, "an ArrayRange has a fixed number of coordinates");

public:
    class iterator {
    public:
        iterator (const ArrayRange& range_, const int64& count) : mRange (range_), mCount (count) {
            for (int64 i = 0; i < SIZE::compile (); i++)
                mPosition[i] = 0;
        }

        const Array<int64, SIZE>& operator* () const { return mPosition; }

        // Carries from each coordinate into the next, in order.
        iterator& operator++ () {
            mCount++;
            mPosition[0]++;
            const Array<int64, SIZE>& bounds = mRange.to ().mRange;
            for (int64 i = 0; i + 1 < SIZE::compile (); i++) {
                if (mPosition[i] < bounds[i])
                    break;
                mPosition[i] = 0;
                mPosition[i + 1]++;
            }
            return *this;
        }

        // The count alone ends the walk; positions are never compared.
        bool operator== (const iterator& that) const { return mCount == that.mCount; }

    private:
        PhanRef<const ArrayRange> mRange;
        int64 mCount;
        Array<int64, SIZE> mPosition;
    };

    explicit ArrayRange (const Array<int64, SIZE>& range_) : mRange (range_) {}

    iterator begin () const { return iterator (*this, 0); }

    iterator end () const { return iterator (*this, position_count ()); }

private:
    // A box with an extent of zero or below holds no position, so a negative
    // extent ends the walk at once instead of never reaching the end.
    int64 position_count () const {
        int64 ret = 1;
        for (int64 i = 0; i < SIZE::compile (); i++) {
            if (mRange[i] <= 0)
                return 0;
            ret *= mRange[i];
        }
        return ret;
    }

    Array<int64, SIZE> mRange;
};

} // namespace QOB
