#pragma once

// HashSet: items with one mapped int64 each, found through a bucket table of
// slot chains over a pool. The table always has as many buckets as the pool
// has slots, so no bucket holds more than one node on average.

#include "qob_core.hpp"
#include "array/allocator.hpp"

#include <type_traits>
#include <utility>

namespace QOB {

namespace Private {

// The hash of an integral item: its value read as unsigned, with bit 63
// cleared so that it is never negative.
template <class T>
inline int64 keyed_hash (const T& item) {
    static_assert (std::is_integral_v<T> || std::is_enum_v<T>, "HashSet items are characters or integers");
    if constexpr (std::is_enum_v<T>) {
        return keyed_hash (static_cast<std::underlying_type_t<T>> (item));
    } else {
        const auto bits = static_cast<std::make_unsigned_t<T>> (item);
        return static_cast<int64> (static_cast<uint64> (bits) & static_cast<uint64> (VAR64_MAX));
    }
}

} // namespace Private

template <class T, class SIZE = ARGC<-2>>
class HashSet {
public:
    struct NODE_PACK {
        T mItem;
        int64 mMap;
        int64 mHash;
        int64 mChain;

        explicit NODE_PACK (const T& item) : mItem (item), mMap (VAR_NONE), mHash (0), mChain (VAR_NONE) {}
    };

    HashSet () { clear (); }

    HashSet (HashSet&& that) noexcept
        : mList (std::move (that.mList)), mRange (std::move (that.mRange)), mTop (that.mTop) {}

    HashSet& operator= (HashSet&& that) noexcept {
        if (this != &that) {
            mRange = std::move (that.mRange);
            mList = std::move (that.mList);
            mTop = that.mTop;
        }
        return *this;
    }

    HashSet (const HashSet&) = delete;
    HashSet& operator= (const HashSet&) = delete;

    // Members go in reverse order: the bucket table first, then the pool.
    ~HashSet () = default;

    int64 length () const { return mList.length (); }

    int64 find (const T& item) const {
        if (mList.size () == 0) {
            return VAR_NONE;
        }
        const int64 hash = Private::keyed_hash (item);
        int64 ix = mRange.get (hash % mRange.size ());
        while (ix != VAR_NONE) {
            const NODE_PACK& entry = mList.get (ix);
            if (entry.mHash == hash && entry.mItem == item) {
                return ix;
            }
            ix = entry.mChain;
        }
        return VAR_NONE;
    }

    int64 map (const T& item) const {
        const int64 ix = find (item);
        if (ix == VAR_NONE) {
            return VAR_NONE;
        }
        return mList.get (ix).mMap;
    }

    // The mapped value of the item in slot index, as find gives it.
    int64 map_at (const int64& index) const { return mList.get (index).mMap; }

    // The mapped value of a present item is never changed.
    void add (const T& item, const int64& map) {
        const int64 present = find (item);
        if (present != VAR_NONE) {
            mTop = present;
            return;
        }
        const int64 ix = mList.alloc (item);
        if (mRange.size () != mList.size ()) {
            rebuild_buckets (ix);
        }
        NODE_PACK& entry = mList.get (ix);
        entry.mMap = map;
        entry.mHash = Private::keyed_hash (entry.mItem);
        int64& bucket = mRange.get (entry.mHash % mRange.size ());
        entry.mChain = bucket;
        bucket = ix;
        mTop = ix;
    }

    void clear () {
        mList.clear ();
        BasicProc::mem_fill (bucket_data (), mRange.size (), VAR_NONE);
        mTop = VAR_NONE;
    }

private:
    int64* bucket_data () { return mRange.size () > 0 ? &mRange.get (0) : nullptr; }

    // A table of one bucket per pool slot, every used slot but ix chained again.
    void rebuild_buckets (const int64& ix) {
        Buffer<int64, ARGC<-2>> buckets = Buffer<int64, ARGC<-2>> (mList.size ());
        BasicProc::mem_fill (&buckets.get (0), buckets.size (), VAR_NONE);
        mRange = std::move (buckets);
        for (int64 i = 0; i < mList.size (); i++) {
            if (i == ix || !mList.used (i)) {
                continue;
            }
            NODE_PACK& entry = mList.get (i);
            int64& bucket = mRange.get (entry.mHash % mRange.size ());
            entry.mChain = bucket;
            bucket = i;
        }
    }

private:
    Allocator<NODE_PACK, SIZE> mList;
    Buffer<int64, ARGC<-2>> mRange;
    int64 mTop;

    // Lets tests check the chains.
    template <class>
    friend struct KeyedSetProbe;
};

} // namespace QOB
