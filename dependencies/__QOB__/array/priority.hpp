#pragma once

// Priority: a binary min-heap of packs (item, mapped value) in one growable
// buffer. The head is a pack with the least item. How equal items are placed
// is fixed (strict comparisons, left child first), because the dependency
// graph's run order relies on it.

#include "qob_basic.hpp"

#include <utility>

namespace QOB {

template <class T, class SIZE = ARGC<-2>>
class Priority;

template <class T>
class Priority<T, ARGC<-2>> {
public:
    struct NODE_PACK {
        T mItem;
        int64 mMap;
    };

protected:
    Buffer<NODE_PACK, ARGC<-2>> mPriority;
    int64 mWrite;
    int64 mTop;

public:
    Priority () : mWrite (0), mTop (VAR_NONE) {}

    // The source is left an empty queue without buffer.
    Priority (Priority&& that) noexcept
        : mPriority (std::move (that.mPriority)), mWrite (std::exchange (that.mWrite, 0)),
          mTop (std::exchange (that.mTop, VAR_NONE)) {}

    Priority& operator= (Priority&& that) noexcept {
        if (this == &that)
            return *this;
        mPriority = std::move (that.mPriority);
        mWrite = std::exchange (that.mWrite, 0);
        mTop = std::exchange (that.mTop, VAR_NONE);
        return *this;
    }

    int64 length () const { return mWrite; }

    bool empty () const { return mWrite == 0; }

    // The caller tests length () first; a queue that never held a pack fails
    // in the buffer's own index check.
    const NODE_PACK& head () const { return mPriority.get (0); }

    void add (const T& item, const int64& map) {
        if (mPriority.size () == 0)
            grow_if_full ();
        const auto ix = mWrite;
        auto& pack = mPriority.get (ix);
        pack.mItem = item;
        pack.mMap = map;
        mWrite++;
        // Grow before sifting, so a free position always stays behind the
        // last pack.
        grow_if_full ();
        update_insert (ix);
    }

    void take () {
        dynamic_assert (!empty ());
        mPriority.get (0) = mPriority.get (mWrite - 1);
        mWrite--;
        update_insert (0);
    }

protected:
    void grow_if_full () {
        const auto slots = mPriority.size ();
        if (mWrite < slots)
            return;
        const auto grown = slots * 2 > slots + 256 ? slots * 2 : slots + 256;
        Buffer<NODE_PACK, ARGC<-2>> larger (grown);
        if (slots > 0)
            BasicProc::mem_move (&larger.get (0), &mPriority.get (0), slots);
        std::swap (mPriority, larger);
    }

    // Restores the heap order around the pack at index, which may be out of
    // order in either direction. The pack is held aside and written once; the
    // positions it passes are read only as parents or children.
    void update_insert (const int64& index) {
        NODE_PACK tmp = std::move (mPriority.get (index));
        auto i = index;
        // An item equal to its parent stays below it.
        while (i != 0) {
            const auto p = (i - 1) / 2;
            if (!(tmp.mItem < mPriority.get (p).mItem))
                break;
            mPriority.get (i) = std::move (mPriority.get (p));
            i = p;
        }
        // Only a strictly smaller child rises; between equal children the
        // left one wins.
        while (2 * i + 1 < mWrite) {
            auto c = i;
            if (mPriority.get (2 * i + 1).mItem < tmp.mItem)
                c = 2 * i + 1;
            if (2 * i + 2 < mWrite) {
                const T& least = c == i ? tmp.mItem : mPriority.get (c).mItem;
                if (mPriority.get (2 * i + 2).mItem < least)
                    c = 2 * i + 2;
            }
            if (c == i)
                break;
            mPriority.get (i) = std::move (mPriority.get (c));
            i = c;
        }
        mPriority.get (i) = std::move (tmp);
        mTop = i;
    }
};

} // namespace QOB
