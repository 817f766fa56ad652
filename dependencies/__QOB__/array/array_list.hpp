#pragma once

// A list of items at stable positions: the items live in a slot pool, and a
// position table maps each position to its item's slot. A position stays the
// item's own until remap renumbers the list, however the pool grows.

#include "core/reference.hpp"
#include "array/allocator.hpp"

#include <type_traits>
#include <utility>

namespace QOB {

// The index range {begin, max (begin, end)}: an end below the begin gives an
// empty range, never a negative count.
struct INDEX_RANGE {
    class iterator {
    public:
        explicit iterator (const int64& index) : mIndex (index) {}

        const int64& operator* () const { return mIndex; }

        iterator& operator++ () {
            mIndex++;
            return *this;
        }

        bool operator== (const iterator& that) const { return mIndex == that.mIndex; }

    private:
        int64 mIndex;
    };

    int64 mBegin;
    int64 mEnd;

    iterator begin () const { return iterator (mBegin); }

    iterator end () const { return iterator (mEnd); }
};

inline INDEX_RANGE clamped_index_range (const int64& begin, const int64& end) {
    return INDEX_RANGE{begin, end < begin ? begin : end};
}

template <class T, class SIZE = ARGC<-2>>
class ArrayList {
public:
    struct NODE_PACK {
        T mItem;
        int64 mIndex;

        // The item is built from the arguments (value-initialised without
        // any); it has no position until the list places it.
        template <class... ARGS>
        requires (Private::UNIT_ARGUMENTS<NODE_PACK, ARGS...>) explicit NODE_PACK (ARGS&&... args)
            : mItem (std::forward<ARGS> (args)...), mIndex (VAR_NONE) {}

        NODE_PACK (const NODE_PACK&) = default;
        NODE_PACK (NODE_PACK&&) = default;
    };

    class iterator {
    public:
        iterator (const ArrayList& list, const int64& index) : mList (list), mIndex (index) {}

        const T& operator* () const { return mList.to ()[mIndex]; }

        iterator& operator++ () {
            mIndex = mList.to ().next_used_position (mIndex + 1);
            return *this;
        }

        bool operator== (const iterator& that) const { return mIndex == that.mIndex; }

    private:
        PhanRef<const ArrayList> mList;
        int64 mIndex;
    };

    ArrayList () { clear (); }

    explicit ArrayList (const int64& size_) : mList (size_), mRange (size_) { clear (); }

    ArrayList (const ArrayList& that) requires (std::is_copy_constructible_v<T>)
        : mList (that.mList), mRange (that.mRange), mTop (that.mTop) {}

    ArrayList (const ArrayList& that) requires (!std::is_copy_constructible_v<T>) = delete;

    ArrayList (ArrayList&& that) : mList (std::move (that.mList)), mRange (std::move (that.mRange)), mTop (that.mTop) {}

    ArrayList& operator= (const ArrayList&) = delete;

    ArrayList& operator= (ArrayList&& that) {
        if (this == &that)
            return *this;
        mList = std::move (that.mList);
        mRange = std::move (that.mRange);
        mTop = that.mTop;
        return *this;
    }

    // The number of items.
    int64 length () const { return mList.length (); }

    // The number of positions in the table, free ones included.
    int64 size () const { return mRange.size (); }

    // Builds the item in a new slot and places it at the next free position.
    template <class... ARGS>
    int64 add (ARGS&&... args) {
        const int64 ix = mList.alloc (std::forward<ARGS> (args)...);
        place (ix, VAR_NONE);
        return mList.get (ix).mIndex;
    }

    // The position itself; a value-initialised item is made there when the
    // position is free. Positions beyond the table are refused.
    int64 insert (const int64& index) {
        const int64 slot = mRange.get (index);
        if (slot != VAR_NONE)
            return mList.get (slot).mIndex;
        const int64 ix = mList.alloc ();
        place (ix, index);
        return mList.get (ix).mIndex;
    }

    T& operator[] (const int64& index) { return mList.get (mRange.get (index)).mItem; }

    const T& operator[] (const int64& index) const { return mList.get (mRange.get (index)).mItem; }

    void clear () {
        mList.clear ();
        fill_free (mRange);
        mTop = 0;
    }

    // Renumbers the items to positions 0 .. length () - 1, keeping their
    // order, and shrinks the table to exactly that many entries.
    void remap () {
        if (mRange.size () == length ())
            return;
        Buffer<int64, ARGC<-2>> table (length ());
        int64 iw = 0;
        for (const int64& i : clamped_index_range (0, mRange.size ())) {
            if (mRange.get (i) == VAR_NONE)
                continue;
            table.get (iw) = mRange.get (i);
            mList.get (mRange.get (i)).mIndex = iw;
            mRange.get (i) = VAR_NONE;
            iw++;
        }
        dynamic_assert_as ("iw == rax.size ()", iw == table.size ());
        mRange = std::move (table);
    }

    iterator begin () const { return iterator (*this, next_used_position (0)); }

    iterator end () const { return iterator (*this, VAR_NONE); }

private:
    // Gives slot ix a position: `index`, or the next free one when that is
    // VAR_NONE. If the table cannot be rebuilt the slot is given back, so the
    // list stays as it was.
    void place (const int64& ix, const int64& index) {
        try {
            resize_range (ix);
        } catch (...) {
            mList.free (ix);
            throw;
        }
        const int64 position = index == VAR_NONE ? next_free_one () : index;
        mList.get (ix).mIndex = position;
        mRange.get (position) = ix;
    }

    // The first free position from the hint, wrapping once; the hint stays on
    // the position found.
    int64 next_free_one () {
        const int64 positions = mRange.size ();
        dynamic_assert (mRange.size () > 0);
        mTop = mTop % positions;
        const int64 hint = mTop;
        for (; mTop < positions; mTop++) {
            if (mRange.get (mTop) == VAR_NONE)
                return mTop;
        }
        for (mTop = 0; mTop < hint; mTop++) {
            if (mRange.get (mTop) == VAR_NONE)
                return mTop;
        }
        return VAR_NONE;
    }

    // Rebuilds the table at the pool's slot count when the two differ; slot
    // ix is new and has no position yet.
    void resize_range (const int64& ix) {
        if (mRange.size () == mList.size ())
            return;
        Buffer<int64, ARGC<-2>> table (mList.size ());
        fill_free (table);
        for (const int64& i : clamped_index_range (0, mList.size ())) {
            if (i == ix || !mList.used (i))
                continue;
            table.get (mList.get (i).mIndex) = i;
        }
        mRange = std::move (table);
    }

    static void fill_free (Buffer<int64, ARGC<-2>>& table) {
        BasicProc::mem_fill (table.size () > 0 ? &table.get (0) : nullptr, table.size (), VAR_NONE);
    }

    int64 next_used_position (const int64& from) const {
        for (const int64& i : clamped_index_range (from, mRange.size ())) {
            if (mRange.get (i) != VAR_NONE)
                return i;
        }
        return VAR_NONE;
    }

    Allocator<NODE_PACK, SIZE> mList;
    Buffer<int64, ARGC<-2>> mRange;
    int64 mTop = 0;
};

} // namespace QOB
