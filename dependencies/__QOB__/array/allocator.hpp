#pragma once

// The slot pool under every node-based container: units live in one node
// buffer, are handed out by slot index and recycled through a free list that
// is threaded through the free slots themselves.

#include "qob_basic.hpp"

#include <algorithm>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace QOB {

namespace Private {

// Arguments that build a unit, as opposed to one unit of the same type,
// which copies or moves it.
template <class UNIT, class... ARGS>
concept UNIT_ARGUMENTS = !(sizeof...(ARGS) == 1 && (std::is_same_v<std::remove_cvref_t<ARGS>, UNIT> && ...));

} // namespace Private

template <class UNIT, class SIZE = ARGC<-2>>
class Allocator;

// The specialised form holds the slot records and every operation whose
// behaviour depends on whether the pool grows (M) and whether its units can
// be copied (C).
template <class UNIT, class C, class M, class SIZE>
class Allocator<SPECIALIZATION<UNIT, C, M>, SIZE> {
protected:
    static constexpr bool IS_COPYABLE = C::compile () == 1;
    static constexpr bool IS_GROWABLE = M::compile () == 1;

    // Raw storage for a unit plus its link; knows nothing of a live unit, so
    // making, copying and destroying a record touches only bytes.
    struct NODE_PACK {
        TEMP<UNIT> mUnit;
        int64 mNext;
    };

    // The node buffer, with subscript access through the buffer's own
    // verified get.
    struct NODE_BUFFER : Buffer<NODE_PACK, SIZE> {
        NODE_BUFFER () = default;

        explicit NODE_BUFFER (const int64& len) : Buffer<NODE_PACK, SIZE> (len) {}

        NODE_PACK& operator[] (const int64& index) { return this->get (index); }

        const NODE_PACK& operator[] (const int64& index) const { return this->get (index); }
    };

    NODE_BUFFER mAllocator;
    int64 mSize;
    int64 mLength;
    int64 mFree;
    // Every slot at or above the mark is free and links to the next slot up
    // (the last to none), so clear only rewrites the slots below it.
    int64 mMark;

public:
    Allocator () : Allocator (0) {}

    explicit Allocator (const int64& size_) : mAllocator (size_), mSize (0), mLength (0), mFree (VAR_NONE), mMark (0) {
        chain_free_slots (mSize, mFree);
    }

    Allocator (const Allocator& that) requires (IS_COPYABLE)
        : mAllocator (that.mAllocator), mSize (0), mLength (0), mFree (VAR_NONE), mMark (0) {
        // The buffer copy is a byte image, links included; only the units of
        // used slots still need a real copy.
        try {
            for (int64 i = 0; i < that.mSize; i++) {
                if (that.mAllocator[i].mNext == VAR_USED)
                    ::new (unit_address (i)) UNIT (that.unit (i));
                mSize = i + 1;
            }
        } catch (...) {
            destroy_units_below (mSize);
            mSize = 0;
            throw;
        }
        mLength = that.mLength;
        mFree = that.mFree;
        mMark = that.mMark;
    }

    Allocator (const Allocator& that) requires (!IS_COPYABLE) = delete;

    Allocator (Allocator&& that) noexcept requires (IS_GROWABLE)
        : mAllocator (std::move (that.mAllocator)), mSize (that.mSize), mLength (0), mFree (VAR_NONE), mMark (0) {
        that.mSize = 0;
        std::swap (mLength, that.mLength);
        std::swap (mFree, that.mFree);
        std::swap (mMark, that.mMark);
    }

    Allocator (Allocator&& that) requires (!IS_GROWABLE) = delete;

    Allocator& operator= (const Allocator&) = delete;

    Allocator& operator= (Allocator&& that) requires (IS_GROWABLE) {
        if (this == &that)
            return *this;
        release ();
        mAllocator = std::move (that.mAllocator);
        mSize = that.mSize;
        that.mSize = 0;
        mLength = that.mLength;
        that.mLength = 0;
        mFree = that.mFree;
        that.mFree = VAR_NONE;
        mMark = that.mMark;
        that.mMark = 0;
        return *this;
    }

    ~Allocator () noexcept { release (); }

    int64 length () const { return mLength; }

    int64 size () const { return mSize; }

    bool used (const int64& index) const { return mAllocator[index].mNext == VAR_USED; }

    // Builds the unit before any field changes, so a failing constructor
    // leaves the pool as it was; arguments that refer to a unit of this pool
    // are still intact while it is built.
    template <class... ARGS>
    int64 alloc (ARGS&&... args) {
        if (mFree == VAR_NONE) {
            if constexpr (IS_GROWABLE) {
                grow (std::forward<ARGS> (args)...);
                return take_free_head ();
            } else {
                (void)mAllocator.expand (mSize);
            }
        }
        ::new (unit_address (mFree)) UNIT (std::forward<ARGS> (args)...);
        return take_free_head ();
    }

    // Every slot free, linked in ascending order. Slots above the mark are
    // chained so already; the cost follows what was used, not the pool size.
    void clear () {
        const int64 mark = mMark;
        int64 prev = mark < mSize ? mark : VAR_NONE;
        for (int64 k = 0; k < mark; k++) {
            const int64 s = mark - 1 - k;
            if (mAllocator[s].mNext == VAR_USED)
                unit (s).~UNIT ();
            mAllocator[s].mNext = prev;
            prev = s;
        }
        mLength = 0;
        mFree = mSize > 0 ? 0 : VAR_NONE;
        mMark = 0;
    }

protected:
    UNIT* unit_address (const int64& index) { return reinterpret_cast<UNIT*> (&mAllocator[index].mUnit); }

    UNIT& unit (const int64& index) { return *std::launder (unit_address (index)); }

    const UNIT& unit (const int64& index) const {
        return *std::launder (reinterpret_cast<const UNIT*> (&mAllocator[index].mUnit));
    }

    // Links every slot from `from` up to the buffer's end in front of `head`,
    // lowest first, so new slots are handed out in ascending order.
    void chain_free_slots (const int64& from, const int64& head) noexcept {
        const int64 buffer_size = mAllocator.size ();
        int64 prev = head;
        for (int64 k = 0; from + k < std::max (from, buffer_size); k++) {
            const int64 s = buffer_size - 1 - k;
            mAllocator[s].mNext = prev;
            prev = s;
        }
        mSize = buffer_size;
        mFree = prev;
        // New slots put in front of other free slots break the ascending
        // chain at the top: the whole pool counts as below the mark.
        if (head != VAR_NONE)
            mMark = buffer_size;
    }

    int64 take_free_head () {
        const int64 s = mFree;
        mFree = mAllocator[s].mNext;
        mAllocator[s].mNext = VAR_USED;
        mLength++;
        if (s >= mMark)
            mMark = s + 1;
        return s;
    }

    // Moves the units of the used slots below `count` into `dst`, copying
    // every link. If a move fails, what reached `dst` is destroyed again.
    void move_units_into (NODE_BUFFER& dst, const int64& count) {
        int64 moved = 0;
        try {
            for (; moved < count; moved++) {
                if (mAllocator[moved].mNext == VAR_USED)
                    ::new (reinterpret_cast<UNIT*> (&dst[moved].mUnit)) UNIT (std::move (unit (moved)));
            }
        } catch (...) {
            for (int64 i = moved; i-- > 0;) {
                if (mAllocator[i].mNext == VAR_USED)
                    std::launder (reinterpret_cast<UNIT*> (&dst[i].mUnit))->~UNIT ();
            }
            throw;
        }
        for (int64 i = 0; i < count; i++) {
            dst[i].mNext = mAllocator[i].mNext;
            // A moved-from unit may still own something; it is destroyed so
            // nothing leaks when the old buffer goes.
            if (mAllocator[i].mNext == VAR_USED)
                unit (i).~UNIT ();
        }
    }

    void exchange_buffer (NODE_BUFFER& that) noexcept {
        NODE_BUFFER previous = std::move (mAllocator);
        mAllocator = std::move (that);
        that = std::move (previous);
    }

    // Called only when every slot is used: the new unit goes to the lowest
    // new slot before the old units move.
    template <class... ARGS>
    void grow (ARGS&&... args) {
        NODE_BUFFER larger (std::max (mSize * 2, mSize + 256));
        UNIT* const new_unit = reinterpret_cast<UNIT*> (&larger[mSize].mUnit);
        ::new (new_unit) UNIT (std::forward<ARGS> (args)...);
        try {
            move_units_into (larger, mSize);
        } catch (...) {
            std::launder (new_unit)->~UNIT ();
            throw;
        }
        exchange_buffer (larger);
        chain_free_slots (mSize, mFree);
    }

    void destroy_units_below (const int64& count) noexcept {
        for (int64 i = count; i-- > 0;) {
            if (mAllocator[i].mNext == VAR_USED)
                unit (i).~UNIT ();
        }
    }

    // Counts mSize down as units go, so the pool stays consistent at every
    // step; then gives the node buffer back.
    void release () noexcept {
        if (mAllocator.size () > 0) {
            while (mSize > 0) {
                const int64 s = mSize - 1;
                if (mAllocator[s].mNext == VAR_USED)
                    unit (s).~UNIT ();
                mSize--;
            }
            mLength = 0;
            mFree = VAR_NONE;
        }
        mAllocator = NODE_BUFFER ();
        mSize = 0;
        mLength = 0;
        mFree = VAR_NONE;
        mMark = 0;
    }
};

template <class UNIT, class SIZE>
class Allocator : public Allocator<
                      SPECIALIZATION<UNIT, ARGC<(SIZE::compile () == -2 && std::is_copy_constructible_v<UNIT>) ? 1 : 0>,
                                     ARGC<(SIZE::compile () == -2) ? 1 : 0>>,
                      SIZE> {
    using BASE =
        Allocator<SPECIALIZATION<UNIT, ARGC<(SIZE::compile () == -2 && std::is_copy_constructible_v<UNIT>) ? 1 : 0>,
                                 ARGC<(SIZE::compile () == -2) ? 1 : 0>>,
                  SIZE>;
    using BASE::mAllocator;
    using BASE::mFree;
    using BASE::mLength;
    using BASE::mMark;
    using BASE::mSize;
    using typename BASE::NODE_BUFFER;
    using typename BASE::NODE_PACK;

public:
    using BASE::BASE;

    UNIT& get (const int64& index) {
        dynamic_assert (used (index));
        return BASE::unit (index);
    }

    const UNIT& get (const int64& index) const {
        dynamic_assert (used (index));
        return BASE::unit (index);
    }

    using BASE::used;

    // The unit of a slot that the caller's own links prove to be in use, as
    // a tree walk's are: only the slot's range is checked.
    UNIT& linked (const int64& index) { return BASE::unit (index); }

    const UNIT& linked (const int64& index) const { return BASE::unit (index); }

    // The slot whose unit `item` is; VAR_NONE when it is no used unit of
    // this pool.
    int64 slot_of (const UNIT& item) const {
        if (mSize == 0)
            return VAR_NONE;
        const auto address = reinterpret_cast<std::uintptr_t> (&item);
        const auto first = reinterpret_cast<std::uintptr_t> (&mAllocator[0]);
        if (address < first || (address - first) % sizeof (NODE_PACK) != 0)
            return VAR_NONE;
        const auto slot = (address - first) / sizeof (NODE_PACK);
        if (slot >= std::uintptr_t (mSize) || !used (int64 (slot)))
            return VAR_NONE;
        return int64 (slot);
    }

    void free (const int64& index) noexcept {
        dynamic_assert (used (index));
        // A free slot holds no live unit.
        BASE::unit (index).~UNIT ();
        mAllocator[index].mNext = mFree;
        mFree = index;
        mLength--;
    }

    // Makes room so that `len` more units fit without growth; the added slots
    // come first on the free list, the old free list follows unchanged.
    void reserve (const int64& len) {
        dynamic_assert (len >= 0);
        const int64 shortfall = mLength - mSize + len;
        int64 added = std::max (shortfall, int64 (0));
        if (added == 0)
            return;
        // A request past the int64 range is turned into one that fails the
        // overflow check below instead of overflowing.
        if (added > VAR64_MAX - mSize)
            added = 0;
        dynamic_assert_as ("mSize + r3x > mSize", mSize + added > mSize);
        NODE_BUFFER larger (mSize + added);
        BASE::move_units_into (larger, mSize);
        BASE::exchange_buffer (larger);
        BASE::chain_free_slots (mSize, mFree);
    }

    // Shrinks the node buffer to exactly the used slots, which must be the
    // slots 0 .. length () - 1; every unit keeps its slot number.
    void clean () {
        int64 kept = mSize;
        while (kept > 0 && !used (kept - 1))
            kept--;
        if (kept == mSize)
            return;
        dynamic_assert_as ("r1x == mLength", kept == mLength);
        for (int64 i = 0; i < kept; i++)
            dynamic_assert (mAllocator[i].mNext == VAR_USED);
        NODE_BUFFER smaller (kept);
        BASE::move_units_into (smaller, kept);
        BASE::exchange_buffer (smaller);
        mSize = kept;
        mFree = VAR_NONE;
        mMark = kept;
    }
};

} // namespace QOB
