#pragma once

// The doubly linked list: nodes live in one slot pool and are linked by slot
// index, so a node keeps its slot while it stays in the list. Items are
// appended at the tail and taken from the head; any node can be unlinked by
// its slot.

#include "core/reference.hpp"
#include "array/allocator.hpp"
#include "array/array.hpp"

#include <type_traits>
#include <utility>

namespace QOB {

template <class T, class SIZE = ARGC<-2>>
class List {
    static_assert (SIZE::compile () == -2 || SIZE::compile () == -1, "a List is growable (-2) or fixed (-1)");
    static constexpr bool IS_GROWABLE = SIZE::compile () == -2;

public:
    struct NODE_PACK {
        T mItem;
        int64 mLeft;
        int64 mRight;

        template <class... ARGS>
        requires (Private::UNIT_ARGUMENTS<NODE_PACK, ARGS...>) explicit NODE_PACK (ARGS&&... args)
            : mItem (std::forward<ARGS> (args)...), mLeft (VAR_NONE), mRight (VAR_NONE) {}

        NODE_PACK (const NODE_PACK&) = default;
        NODE_PACK (NODE_PACK&&) = default;
    };

    template <class LIST, class ITEM>
    class ITERATOR {
    public:
        ITERATOR (LIST& list, const int64& index) : mList (list), mIndex (index) {}

        ITEM& operator* () const { return mList.to ().mList.get (mIndex).mItem; }

        ITERATOR& operator++ () {
            mIndex = mList.to ().mList.get (mIndex).mRight;
            return *this;
        }

        bool operator== (const ITERATOR& that) const { return mIndex == that.mIndex; }

    private:
        PhanRef<LIST> mList;
        int64 mIndex;
    };

    using iterator = ITERATOR<List, T>;
    using const_iterator = ITERATOR<const List, const T>;

    List () requires (IS_GROWABLE) = default;

    explicit List (const int64& len) : mList (len) { clear (); }

    List (List&& that) noexcept requires (IS_GROWABLE)
        : mList (std::move (that.mList)), mFirst (that.mFirst), mLast (that.mLast) {
        that.mFirst = VAR_NONE;
        that.mLast = VAR_NONE;
    }

    List& operator= (List&& that) requires (IS_GROWABLE) {
        if (this == &that)
            return *this;
        mList = std::move (that.mList);
        mFirst = that.mFirst;
        mLast = that.mLast;
        that.mFirst = VAR_NONE;
        that.mLast = VAR_NONE;
        return *this;
    }

    int64 length () const { return mList.length (); }

    bool empty () const { return length () == 0; }

    // The pool's slot count; for a fixed list, its capacity.
    int64 size () const { return mList.size (); }

    int64 head () const {
        dynamic_assert (!empty ());
        return mFirst;
    }

    // The item in a used slot.
    T& get (const int64& index) { return mList.get (index).mItem; }

    const T& get (const int64& index) const { return mList.get (index).mItem; }

    T& operator[] (const int64& index) { return get (index); }

    const T& operator[] (const int64& index) const { return get (index); }

    // Appends a node at the tail and returns its slot. A full fixed list
    // fails before anything changes.
    template <class... ARGS>
    int64 add (ARGS&&... args) {
        const int64 ix = mList.alloc (std::forward<ARGS> (args)...);
        mList.get (ix).mLeft = mLast;
        if (mLast == VAR_NONE)
            mFirst = ix;
        else
            mList.get (mLast).mRight = ix;
        mLast = ix;
        return ix;
    }

    void take () {
        dynamic_assert (!empty ());
        const int64 ix = mFirst;
        mFirst = mList.get (ix).mRight;
        if (mFirst == VAR_NONE)
            mLast = VAR_NONE;
        else
            mList.get (mFirst).mLeft = VAR_NONE;
        mList.free (ix);
    }

    // Trusts that the slot belongs to this list; checks only that it is used.
    void remove (const int64& index) {
        NODE_PACK& removed = mList.get (index);
        if (removed.mLeft == VAR_NONE)
            mFirst = removed.mRight;
        else
            mList.get (removed.mLeft).mRight = removed.mRight;
        if (removed.mRight == VAR_NONE)
            mLast = removed.mLeft;
        else
            mList.get (removed.mRight).mLeft = removed.mLeft;
        mList.free (index);
    }

    // Frees every slot; the next nodes go to slots 0, 1, 2 in order.
    void clear () {
        mList.clear ();
        mFirst = VAR_NONE;
        mLast = VAR_NONE;
    }

    // The slots of all nodes in list order, head first.
    Array<int64> range () const {
        Array<int64> ret = Array<int64> (length ());
        int64 iw = 0;
        for (int64 ix = mFirst; ix != VAR_NONE; ix = mList.get (ix).mRight) {
            ret[iw] = ix;
            iw++;
        }
        dynamic_assert (iw == ret.length ());
        return ret;
    }

    iterator begin () { return iterator (*this, mFirst); }

    iterator end () { return iterator (*this, VAR_NONE); }

    const_iterator begin () const { return const_iterator (*this, mFirst); }

    const_iterator end () const { return const_iterator (*this, VAR_NONE); }

private:
    Allocator<NODE_PACK, SIZE> mList;
    int64 mFirst = VAR_NONE;
    int64 mLast = VAR_NONE;
};

} // namespace QOB
