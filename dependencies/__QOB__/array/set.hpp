#pragma once

// Set: an ordered set of distinct items, each with one mapped int64, kept in a
// red-black tree whose nodes live in the slots of a pool. Users know an item by
// its slot, which never changes while the item is in the set.

#include "qob_core.hpp"
#include "array/allocator.hpp"

#include <type_traits>
#include <utility>

namespace QOB {

namespace Private {

// Three-way order of keyed items: types with a compare member (strings) use
// it, numbers and enumerations their own values.
template <class T>
inline int64 keyed_order (const T& a, const T& b) {
    if constexpr (requires { a.compare (b); }) {
        const auto order = a.compare (b);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    } else {
        return a < b ? -1 : (b < a ? 1 : 0);
    }
}

// The slot of item in the search tree below root, or VAR_NONE; node (ix)
// gives the node of slot ix.
template <class T, class NODE>
inline int64 keyed_tree_find (const T& item, const int64& root, NODE&& node) {
    int64 ix = root;
    while (ix != VAR_NONE) {
        const auto& current = node (ix);
        const int64 order = keyed_order (item, current.mItem);
        if (order == 0) {
            return ix;
        }
        ix = order < 0 ? current.mLeft : current.mRight;
    }
    return VAR_NONE;
}

} // namespace Private

template <class T, class SIZE = ARGC<-2>>
class Set {
public:
    struct NODE_PACK {
        T mItem;
        int64 mMap;
        bool mRed;
        int64 mUp;
        int64 mLeft;
        int64 mRight;

        explicit NODE_PACK (const T& item)
            : mItem (item), mMap (VAR_NONE), mRed (false), mUp (VAR_NONE), mLeft (VAR_NONE), mRight (VAR_NONE) {}
    };

    class iterator {
    public:
        iterator () : mIndex (VAR_NONE) {}
        iterator (const Set& set, const int64& index) : mSet (set), mIndex (index) {}

        const T& operator* () const { return mSet.to ().mList.get (mIndex).mItem; }

        iterator& operator++ () {
            mIndex = mSet.to ().next_used_slot (mIndex + 1);
            return *this;
        }

        bool operator== (const iterator& that) const { return mIndex == that.mIndex; }

    private:
        PhanRef<const Set> mSet;
        int64 mIndex;
    };

    Set () : mRoot (VAR_NONE), mTop (VAR_NONE) {}

    // Room for len items before the pool grows.
    explicit Set (const int64& len) : mList (len), mRoot (VAR_NONE), mTop (VAR_NONE) {}

    Set (const Set& that) : mList (that.mList), mRoot (that.mRoot), mTop (that.mTop) {}

    Set (Set&& that) noexcept : mList (std::move (that.mList)), mRoot (that.mRoot), mTop (that.mTop) {
        that.mRoot = VAR_NONE;
        that.mTop = VAR_NONE;
    }

    Set& operator= (const Set& that) {
        if (this != &that) {
            *this = Set (that);
        }
        return *this;
    }

    Set& operator= (Set&& that) noexcept {
        if (this != &that) {
            mList = std::move (that.mList);
            mRoot = that.mRoot;
            mTop = that.mTop;
            that.mRoot = VAR_NONE;
            that.mTop = VAR_NONE;
        }
        return *this;
    }

    ~Set () = default;

    int64 length () const { return mList.length (); }

    // The number of slots of the pool, used or free.
    int64 size () const { return mList.size (); }

    void clear () {
        mList.clear ();
        mRoot = VAR_NONE;
        mTop = VAR_NONE;
    }

    int64 find (const T& item) const {
        return Private::keyed_tree_find (item, mRoot, [&] (const int64& ix) -> const NODE_PACK& { return node (ix); });
    }

    int64 map (const T& item) const {
        const int64 ix = find (item);
        if (ix == VAR_NONE) {
            return VAR_NONE;
        }
        return mList.get (ix).mMap;
    }

    // The first mapped value given for an item stays; adding a present item
    // only records its slot.
    int64 add (const T& item, const int64& map) {
        const int64 present = find (item);
        if (present != VAR_NONE) {
            mTop = present;
            return present;
        }
        const int64 ix = mList.alloc (item);
        node (ix).mMap = map;
        node (ix).mRed = true;
        if (mRoot == VAR_NONE) {
            mRoot = ix;
        } else {
            update_insert (ix);
        }
        int64 jx = ix;
        while (true) {
            const int64 iy = node (jx).mUp;
            if (!is_red (iy)) {
                break;
            }
            const int64 iz = node (iy).mUp;
            if (node (iz).mLeft == iy) {
                jx = update_insert_left (jx);
            } else {
                jx = update_insert_right (jx);
            }
        }
        node (mRoot).mRed = false;
        mTop = ix;
        return ix;
    }

    void remove (const int64& index) {
        // Verifies the slot before anything is written.
        mList.get (index);
        const int64 iz = index;
        if (node (iz).mLeft != VAR_NONE && node (iz).mRight != VAR_NONE) {
            exchange_with_successor (iz);
        }
        const int64 ic = node (iz).mLeft != VAR_NONE ? node (iz).mLeft : node (iz).mRight;
        parent_link (iz) = ic;
        if (ic != VAR_NONE) {
            node (ic).mUp = node (iz).mUp;
        }
        if (!node (iz).mRed) {
            update_remove (ic, node (iz).mUp);
        }
        mList.free (iz);
    }

    iterator begin () const { return iterator (*this, next_used_slot (0)); }
    iterator end () const { return iterator (*this, VAR_NONE); }

private:
    NODE_PACK& node (const int64& index) { return mList.get (index); }
    const NODE_PACK& node (const int64& index) const { return mList.get (index); }

    bool is_red (const int64& index) const { return index != VAR_NONE && node (index).mRed; }

    // The first used slot at or above from; VAR_NONE when there is none.
    int64 next_used_slot (const int64& from) const {
        for (int64 i = from; i < mList.size (); i++) {
            if (mList.used (i)) {
                return i;
            }
        }
        return VAR_NONE;
    }

    // The field that holds slot index: its parent's child link, or mRoot.
    int64& parent_link (const int64& index) {
        const int64 iy = node (index).mUp;
        if (iy == VAR_NONE) {
            return mRoot;
        }
        NODE_PACK& parent = node (iy);
        return parent.mLeft == index ? parent.mLeft : parent.mRight;
    }

    // Hangs node ix as a leaf; the item is known to be absent.
    void update_insert (const int64& ix) {
        int64 iy = mRoot;
        while (true) {
            NODE_PACK& current = node (iy);
            int64& child_link =
                Private::keyed_order (node (ix).mItem, current.mItem) < 0 ? current.mLeft : current.mRight;
            if (child_link == VAR_NONE) {
                child_link = ix;
                node (ix).mUp = iy;
                return;
            }
            iy = child_link;
        }
    }

    // One rebalancing step above the red node ix whose red parent is a left
    // child; returns the node the upward loop goes on from.
    int64 update_insert_left (const int64& ix) {
        const int64 ip = node (ix).mUp;
        const int64 ig = node (ip).mUp;
        const int64 iu = node (ig).mRight;
        if (is_red (iu)) {
            node (iu).mRed = false;
            node (ip).mRed = false;
            node (ig).mRed = true;
            return ig;
        }
        if (node (ip).mRight == ix) {
            node (ig).mLeft = rotate_left (ip);
            node (ix).mRed = false;
            node (ig).mRed = true;
            int64& link = parent_link (ig);
            link = rotate_right (ig);
            return ip;
        }
        node (ip).mRed = false;
        node (ig).mRed = true;
        int64& link = parent_link (ig);
        link = rotate_right (ig);
        return ix;
    }

    int64 update_insert_right (const int64& ix) {
        const int64 ip = node (ix).mUp;
        const int64 ig = node (ip).mUp;
        const int64 iu = node (ig).mLeft;
        if (is_red (iu)) {
            node (iu).mRed = false;
            node (ip).mRed = false;
            node (ig).mRed = true;
            return ig;
        }
        if (node (ip).mLeft == ix) {
            node (ig).mRight = rotate_right (ip);
            node (ix).mRed = false;
            node (ig).mRed = true;
            int64& link = parent_link (ig);
            link = rotate_left (ig);
            return ip;
        }
        node (ip).mRed = false;
        node (ig).mRed = true;
        int64& link = parent_link (ig);
        link = rotate_left (ig);
        return ix;
    }

    // Rotations return the new subtree root; the caller stores it into the
    // link that held the old one.
    int64 rotate_left (const int64& ia) {
        const int64 ib = node (ia).mRight;
        node (ia).mRight = node (ib).mLeft;
        if (node (ia).mRight != VAR_NONE) {
            node (node (ia).mRight).mUp = ia;
        }
        node (ib).mLeft = ia;
        node (ib).mUp = node (ia).mUp;
        node (ia).mUp = ib;
        return ib;
    }

    int64 rotate_right (const int64& ia) {
        const int64 ib = node (ia).mLeft;
        node (ia).mLeft = node (ib).mRight;
        if (node (ia).mLeft != VAR_NONE) {
            node (node (ia).mLeft).mUp = ia;
        }
        node (ib).mRight = ia;
        node (ib).mUp = node (ia).mUp;
        node (ia).mUp = ib;
        return ib;
    }

    // Node iz (two children) and its in-order successor trade places in the
    // tree; slots, items and mapped values stay where they are.
    void exchange_with_successor (const int64& iz) {
        int64 iy = node (iz).mRight;
        while (node (iy).mLeft != VAR_NONE) {
            iy = node (iy).mLeft;
        }
        int64 unused_up = VAR_NONE;
        const auto up_field = [&] (const int64& index) -> int64& {
            return index == VAR_NONE ? unused_up : node (index).mUp;
        };
        // All six places are taken before any is written, so the case where
        // the successor is iz's own right child comes out right too.
        int64& successor_link = parent_link (iy);
        int64& successor_left_up = up_field (node (iy).mLeft);
        int64& successor_right_up = up_field (node (iy).mRight);
        int64& target_link = parent_link (iz);
        int64& target_left_up = up_field (node (iz).mLeft);
        int64& target_right_up = up_field (node (iz).mRight);
        successor_link = iz;
        successor_left_up = iz;
        successor_right_up = iz;
        target_link = iy;
        target_left_up = iy;
        target_right_up = iy;
        NODE_PACK& target = node (iz);
        NODE_PACK& successor = node (iy);
        std::swap (target.mRed, successor.mRed);
        std::swap (target.mUp, successor.mUp);
        std::swap (target.mLeft, successor.mLeft);
        std::swap (target.mRight, successor.mRight);
    }

    // Restores the red-black rules after a black node was unlinked; ix took
    // its place (or is VAR_NONE) below ip.
    void update_remove (int64 ix, int64 ip) {
        while (ip != VAR_NONE && !is_red (ix)) {
            if (ix == node (ip).mLeft) {
                ix = update_remove_left (ip);
            } else {
                ix = update_remove_right (ip);
            }
            ip = node (ix).mUp;
        }
        if (ix != VAR_NONE) {
            node (ix).mRed = false;
        }
    }

    int64 update_remove_left (const int64& ip) {
        int64 iw = node (ip).mRight;
        if (is_red (iw)) {
            node (iw).mRed = false;
            node (ip).mRed = true;
            int64& link = parent_link (ip);
            link = rotate_left (ip);
            iw = node (ip).mRight;
        }
        if (!is_red (node (iw).mRight)) {
            if (!is_red (node (iw).mLeft)) {
                node (iw).mRed = true;
                return ip;
            }
            node (node (iw).mLeft).mRed = false;
            node (iw).mRed = true;
            node (ip).mRight = rotate_right (iw);
            iw = node (ip).mRight;
        }
        node (iw).mRed = node (ip).mRed;
        node (ip).mRed = false;
        node (node (iw).mRight).mRed = false;
        int64& link = parent_link (ip);
        link = rotate_left (ip);
        return mRoot;
    }

    int64 update_remove_right (const int64& ip) {
        int64 iw = node (ip).mLeft;
        if (is_red (iw)) {
            node (iw).mRed = false;
            node (ip).mRed = true;
            int64& link = parent_link (ip);
            link = rotate_right (ip);
            iw = node (ip).mLeft;
        }
        if (!is_red (node (iw).mLeft)) {
            if (!is_red (node (iw).mRight)) {
                node (iw).mRed = true;
                return ip;
            }
            node (node (iw).mRight).mRed = false;
            node (iw).mRed = true;
            node (ip).mLeft = rotate_left (iw);
            iw = node (ip).mLeft;
        }
        node (iw).mRed = node (ip).mRed;
        node (ip).mRed = false;
        node (node (iw).mLeft).mRed = false;
        int64& link = parent_link (ip);
        link = rotate_right (ip);
        return mRoot;
    }

private:
    Allocator<NODE_PACK, SIZE> mList;
    int64 mRoot;
    int64 mTop;

    // Lets tests check the tree's invariants.
    template <class>
    friend struct KeyedSetProbe;
};

} // namespace QOB
