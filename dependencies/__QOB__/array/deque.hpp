#pragma once

// Deque: a ring of slots in one growable buffer, appended at the tail and
// removed at either end. Callers work with ring (slot) indices; find_pos turns
// a position counted from the head into one.

#include "qob_basic.hpp"

#include <utility>

namespace QOB {

template <class T, class SIZE = ARGC<-2>>
class Deque;

template <class T>
class Deque<T, ARGC<-2>> {
protected:
    // Every slot of the ring holds a constructed element; the Deque only
    // assigns into slots and never constructs or destroys one itself.
    Buffer<T, ARGC<-2>> mDeque;
    int64 mRead;
    int64 mWrite;

public:
    Deque () : mRead (0), mWrite (0) {}

    Deque (const Deque&) = default;

    // The source keeps no ring; its indices are reset so that it reads as
    // an empty Deque.
    Deque (Deque&& that) noexcept
        : mDeque (std::move (that.mDeque)), mRead (std::exchange (that.mRead, 0)),
          mWrite (std::exchange (that.mWrite, 0)) {}

    Deque& operator= (const Deque&) = default;

    Deque& operator= (Deque&& that) noexcept {
        if (this == &that)
            return *this;
        mDeque = std::move (that.mDeque);
        mRead = std::exchange (that.mRead, 0);
        mWrite = std::exchange (that.mWrite, 0);
        return *this;
    }

    int64 length () const {
        if (mWrite >= mRead)
            return mWrite - mRead;
        return mWrite - mRead + mDeque.size ();
    }

    bool empty () const { return mRead == mWrite; }

    bool ensure_index (const int64& index) const {
        if (mRead <= mWrite)
            return index >= mRead && index < mWrite;
        return (index >= 0 && index < mWrite) || (index >= mRead && index < mDeque.size ());
    }

    T& get (const int64& index) & {
        dynamic_assert (ensure_index (index));
        return mDeque.get (index);
    }

    const T& get (const int64& index) const& {
        dynamic_assert (ensure_index (index));
        return mDeque.get (index);
    }

    int64 find_pos (const int64& pos) const {
        dynamic_assert (pos >= 0 && pos < length ());
        const auto ix = mRead + pos;
        return ix < mDeque.size () ? ix : ix - mDeque.size ();
    }

    int64 head () const {
        dynamic_assert (!empty ());
        return mRead;
    }

    int64 tail () const {
        dynamic_assert (!empty ());
        return ring_prev (mWrite);
    }

    void add (const T& item) {
        if (mDeque.size () == 0)
            grow_if_full ();
        // The slot at mWrite is not live yet, so it is reached through the
        // ring buffer itself rather than through get.
        mDeque.get (mWrite) = item;
        mWrite = ring_next (mWrite);
        grow_if_full ();
    }

    void add (T&& item) {
        if (mDeque.size () == 0)
            grow_if_full ();
        mDeque.get (mWrite) = std::move (item);
        mWrite = ring_next (mWrite);
        grow_if_full ();
    }

    // Appends one slot without writing it; the caller fills it through get.
    int64 add_slot () {
        if (mDeque.size () == 0)
            grow_if_full ();
        const auto ix = mWrite;
        mWrite = ring_next (mWrite);
        grow_if_full ();
        return ix;
    }

    void take () {
        dynamic_assert (!empty ());
        mRead = ring_next (mRead);
    }

    void take (T& out) {
        dynamic_assert (!empty ());
        out = std::move (mDeque.get (mRead));
        mRead = ring_next (mRead);
    }

    void pop () {
        dynamic_assert (!empty ());
        mWrite = ring_prev (mWrite);
    }

    // Empties the Deque and keeps its ring for reuse.
    void clear () {
        mRead = 0;
        mWrite = 0;
    }

    void reserve (const int64& len) {
        const auto slots = mDeque.size ();
        const auto room = (slots > 0 ? slots - 1 : 0) - length ();
        const auto missing = len - room;
        if (missing <= 0)
            return;
        if (mRead <= mWrite)
            replace_ring (slots + missing, mRead, mWrite, false);
        else
            replace_ring (slots + missing, 0, 0, true);
    }

    void appand (const Deque& that) {
        reserve (that.length ());
        // The count is taken once, after reserve: when that is this Deque,
        // its own tail moves on with every element appended.
        const auto count = that.length ();
        if (count == 0)
            return;
        auto ix = that.mRead;
        for (int64 i = 0; i < count; i++) {
            add (that.get (ix));
            ix = that.ring_next (ix);
        }
    }

protected:
    // One step along the ring, wrapping at the slot count; the indices stay
    // in [0, n), so no division is needed.
    int64 ring_next (const int64& index) const { return index + 1 == mDeque.size () ? 0 : index + 1; }

    int64 ring_prev (const int64& index) const { return index == 0 ? mDeque.size () - 1 : index - 1; }

    void grow_if_full () {
        if (mRead != mWrite)
            return;
        const auto slots = mDeque.size ();
        const auto grown = slots * 2 > slots + 256 ? slots * 2 : slots + 256;
        // A full ring with mRead at 0 holds its elements in [0, n) in order;
        // otherwise the part [mRead, n) moves to the end of the new ring.
        if (mRead == 0) {
            replace_ring (grown, 0, slots, false);
            mWrite = slots;
        } else {
            replace_ring (grown, 0, 0, true);
        }
    }

    // Moves the live elements into a new ring of len slots (len > n), keeping
    // ring order. Unwrapped: slots [begin, end) keep their indices. Wrapped:
    // [0, mWrite) keeps its slots and [mRead, n) moves to the end of the new
    // ring, mRead rising with it.
    void replace_ring (const int64& len, const int64& begin, const int64& end, const bool& wrapped) {
        const auto slots = mDeque.size ();
        Buffer<T, ARGC<-2>> ring (len);
        if (!wrapped) {
            if (end > begin)
                BasicProc::mem_move (&ring.get (begin), &mDeque.get (begin), end - begin);
        } else {
            const auto shift = len - slots;
            if (mWrite > 0)
                BasicProc::mem_move (&ring.get (0), &mDeque.get (0), mWrite);
            BasicProc::mem_move (&ring.get (mRead + shift), &mDeque.get (mRead), slots - mRead);
            mRead += shift;
        }
        std::swap (mDeque, ring);
    }
};

} // namespace QOB
