#pragma once

// SoftSet: a set of distinct items with one mapped int64 each, in a tree
// balanced by subtree sizes. Any number of sets made from one another by share
// form a family that draws its nodes from one shared pool; nodes are never
// given back, only released with the last set of the family.

#include "qob_core.hpp"
#include "array/allocator.hpp"
#include "array/array.hpp"
#include "array/set.hpp"

#include <algorithm>
#include <utility>

namespace QOB {

template <class ITEM, class SIZE = ARGC<-2>>
class SoftSet {
public:
    struct NODE_PACK {
        ITEM mItem;
        int64 mMap;
        int64 mWeight;
        int64 mLeft;
        int64 mRight;
        int64 mOrderNext;

        explicit NODE_PACK (const ITEM& item)
            : mItem (item), mMap (VAR_NONE), mWeight (0), mLeft (VAR_NONE), mRight (VAR_NONE), mOrderNext (VAR_NONE) {}

        explicit NODE_PACK (ITEM&& item)
            : mItem (std::move (item)), mMap (VAR_NONE), mWeight (0), mLeft (VAR_NONE), mRight (VAR_NONE),
              mOrderNext (VAR_NONE) {}
    };

    using POOL = Allocator<NODE_PACK, SIZE>;

    struct HEAP_PACK {
        AutoRef<POOL> mNodeHeap;
    };

    class iterator {
    public:
        iterator () : mIndex (VAR_NONE) {}
        iterator (const SoftSet& set, const int64& index) : mSet (set), mIndex (index) {}

        const ITEM& operator* () const { return mSet.to ().node (mIndex).mItem; }

        iterator& operator++ () {
            mIndex = mSet.to ().node (mIndex).mOrderNext;
            return *this;
        }

        bool operator== (const iterator& that) const { return mIndex == that.mIndex; }

    private:
        PhanRef<const SoftSet> mSet;
        int64 mIndex;
    };

    SoftSet () : mLength (0), mFirst (VAR_NONE), mLast (VAR_NONE), mRoot (VAR_NONE), mTop (VAR_NONE) {}

    // A new family whose pool starts with size_ free slots.
    explicit SoftSet (const int64& size_) : SoftSet () {
        HEAP_PACK pack;
        pack.mNodeHeap = AutoRef<POOL>::make (size_);
        mHeap = SharedRef<HEAP_PACK>::make (std::move (pack));
        mList = PhanRef<POOL> (mHeap.to ().mNodeHeap.to ());
    }

    SoftSet (const SoftSet&) = delete;
    SoftSet& operator= (const SoftSet&) = delete;

    SoftSet (SoftSet&& that) noexcept
        : mHeap (std::move (that.mHeap)), mList (std::move (that.mList)), mLength (that.mLength), mFirst (that.mFirst),
          mLast (that.mLast), mRoot (that.mRoot), mTop (that.mTop) {}

    SoftSet& operator= (SoftSet&& that) noexcept {
        if (this != &that) {
            mHeap = std::move (that.mHeap);
            mList = std::move (that.mList);
            mLength = that.mLength;
            mFirst = that.mFirst;
            mLast = that.mLast;
            mRoot = that.mRoot;
            mTop = that.mTop;
        }
        return *this;
    }

    ~SoftSet () = default;

    // A new empty set of the same family.
    SoftSet share () const {
        SoftSet ret;
        ret.mHeap = mHeap;
        ret.mList = PhanRef<POOL> (ret.mHeap.to ().mNodeHeap.to ());
        return ret;
    }

    int64 length () const {
        if (!mHeap.exist ()) {
            return 0;
        }
        return mLength;
    }

    // This set's items plus every free slot of the shared pool: what it can
    // hold before the pool must grow.
    int64 size () const {
        if (!mHeap.exist ()) {
            return 0;
        }
        const POOL& pool = mList.to ();
        return mLength + pool.size () - pool.length ();
    }

    int64 find (const ITEM& item) const {
        if (!mHeap.exist ()) {
            return VAR_NONE;
        }
        return Private::keyed_tree_find (item, mRoot, [&] (const int64& ix) -> const NODE_PACK& { return node (ix); });
    }

    int64 map (const ITEM& item) const {
        const int64 ix = find (item);
        if (ix == VAR_NONE) {
            return VAR_NONE;
        }
        return node (ix).mMap;
    }

    // The mapped value of the item in slot index, as range () lists them.
    int64 map_at (const int64& index) const { return mList.to ().get (index).mMap; }

    void add (const ITEM& item, const int64& map) {
        dynamic_assert (mHeap.exist ());
        if (touch_present (item)) {
            return;
        }
        append (mList.to ().alloc (item), map);
    }

    void add (ITEM&& item, const int64& map) {
        dynamic_assert (mHeap.exist ());
        if (touch_present (item)) {
            return;
        }
        append (mList.to ().alloc (std::move (item)), map);
    }

    // Adds every item of that with its mapped value, in that's insertion order.
    void appand (const SoftSet& that) {
        dynamic_assert (mHeap.exist ());
        // With room reserved no add below grows the pool, so items read from
        // a pool this set may share stay in place.
        mList.to ().reserve (that.length ());
        for (int64 ix = that.mHeap.exist () ? that.mFirst : VAR_NONE; ix != VAR_NONE;) {
            const NODE_PACK& entry = that.node (ix);
            add (entry.mItem, entry.mMap);
            ix = entry.mOrderNext;
        }
    }

    // The slots of this set's items in insertion order.
    Array<int64> range () const {
        Array<int64> ret = Array<int64> (length ());
        int64 iw = 0;
        if (mHeap.exist ()) {
            for (int64 ix = mFirst; ix != VAR_NONE; ix = node (ix).mOrderNext) {
                ret[iw] = ix;
                iw++;
            }
        }
        dynamic_assert (iw == ret.length ());
        return ret;
    }

    // The slot of an item reference into this set's node storage, as
    // iteration yields it; VAR_NONE when that slot is not in use.
    int64 slot_of (const ITEM& item) const {
        if (!mHeap.exist ()) {
            return VAR_NONE;
        }
        return mList.to ().slot_of (reinterpret_cast<const NODE_PACK&> (item));
    }

    // Shrinks the family's pool to its used slots.
    void clean () { mList.to ().clean (); }

    iterator begin () const { return iterator (*this, mHeap.exist () ? mFirst : VAR_NONE); }
    iterator end () const { return iterator (*this, VAR_NONE); }

private:
    // Every index below comes from this set's own links, so its slot is in
    // use; map_at, whose index comes from outside, checks that.
    // Inlined: the tree walks and repairs call it several times a step.
    [[gnu::always_inline]] NODE_PACK& node (const int64& index) { return mList.to ().linked (index); }
    [[gnu::always_inline]] const NODE_PACK& node (const int64& index) const { return mList.to ().linked (index); }

    int64 weight (const int64& index) const { return index == VAR_NONE ? 0 : node (index).mWeight; }

    // A present item only becomes the last one touched.
    bool touch_present (const ITEM& item) {
        const int64 present = find (item);
        if (present == VAR_NONE) {
            return false;
        }
        mTop = present;
        return true;
    }

    void append (const int64& ix, const int64& map) {
        node (ix).mMap = map;
        node (ix).mWeight = 1;
        if (mLast != VAR_NONE) {
            node (mLast).mOrderNext = ix;
        } else {
            mFirst = ix;
        }
        mLength++;
        mLast = ix;
        mRoot = update_insert (mRoot, ix);
        mTop = ix;
    }

    // Each routine below returns the new root of the subtree it worked on; the
    // caller stores it into the link it came from.
    int64 update_insert (const int64& it, const int64& ix) {
        if (it == VAR_NONE) {
            return ix;
        }
        node (it).mWeight++;
        if (Private::keyed_order (node (ix).mItem, node (it).mItem) < 0) {
            const int64 subtree = update_insert (node (it).mLeft, ix);
            node (it).mLeft = subtree;
            return maintain_left (it);
        }
        const int64 subtree = update_insert (node (it).mRight, ix);
        node (it).mRight = subtree;
        return maintain_right (it);
    }

    // Repairs it after its left subtree grew.
    int64 maintain_left (const int64& it) {
        if (it == VAR_NONE || node (it).mLeft == VAR_NONE) {
            return it;
        }
        const int64 il = node (it).mLeft;
        const int64 right_weight = weight (node (it).mRight);
        const int64 left_outer_weight = weight (node (il).mLeft);
        const int64 left_inner_weight = weight (node (il).mRight);
        if (right_weight >= std::max (left_outer_weight, left_inner_weight)) {
            return it;
        }
        if (left_outer_weight <= right_weight) {
            node (it).mLeft = rotate_left (il);
        }
        return repair (rotate_right (it));
    }

    int64 maintain_right (const int64& it) {
        if (it == VAR_NONE || node (it).mRight == VAR_NONE) {
            return it;
        }
        const int64 ir = node (it).mRight;
        const int64 left_weight = weight (node (it).mLeft);
        const int64 right_outer_weight = weight (node (ir).mRight);
        const int64 right_inner_weight = weight (node (ir).mLeft);
        if (left_weight >= std::max (right_outer_weight, right_inner_weight)) {
            return it;
        }
        if (right_outer_weight <= left_weight) {
            node (it).mRight = rotate_right (ir);
        }
        return repair (rotate_left (it));
    }

    // The four repairs after a rotation, in their fixed order.
    int64 repair (int64 ix) {
        int64 subtree = maintain_left (node (ix).mLeft);
        node (ix).mLeft = subtree;
        subtree = maintain_right (node (ix).mRight);
        node (ix).mRight = subtree;
        ix = maintain_left (ix);
        return maintain_right (ix);
    }

    int64 rotate_right (const int64& it) {
        const int64 ik = node (it).mLeft;
        node (it).mLeft = node (ik).mRight;
        node (ik).mRight = it;
        node (ik).mWeight = node (it).mWeight;
        node (it).mWeight = weight (node (it).mLeft) + weight (node (it).mRight) + 1;
        return ik;
    }

    int64 rotate_left (const int64& it) {
        const int64 ik = node (it).mRight;
        node (it).mRight = node (ik).mLeft;
        node (ik).mLeft = it;
        node (ik).mWeight = node (it).mWeight;
        node (it).mWeight = weight (node (it).mLeft) + weight (node (it).mRight) + 1;
        return ik;
    }

private:
    SharedRef<HEAP_PACK> mHeap;
    PhanRef<POOL> mList;
    int64 mLength;
    int64 mFirst;
    int64 mLast;
    int64 mRoot;
    int64 mTop;

    // Lets tests check the tree's invariants.
    template <class>
    friend struct KeyedSetProbe;
};

} // namespace QOB
