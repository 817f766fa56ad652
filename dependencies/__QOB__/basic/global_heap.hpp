#pragma once

// All memory of the library comes from GlobalHeap: verified, aligned blocks
// handed out under a ScopedPtr, which gives the block back unless it is handed
// to its final owner.

#include "basic/exception.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace QOB {

class GlobalHeap;

// Sole owner of one block: P is TEMP<T> for one object, TEMP<T>[] for an array.
template <class P, class HEAP>
class ScopedPtr {
public:
    ScopedPtr () = default;
    explicit ScopedPtr (P* const& pointer) : mPointer (pointer) {}

    ScopedPtr (ScopedPtr&& that) noexcept : mPointer (that.mPointer) { that.mPointer = nullptr; }
    ScopedPtr (const ScopedPtr&) = delete;
    ScopedPtr& operator= (const ScopedPtr&) = delete;

    ~ScopedPtr () noexcept {
        if (mPointer == nullptr)
            return;
        HEAP::free (mPointer);
        mPointer = nullptr;
    }

    bool exist () const { return mPointer != nullptr; }

    P* const& to () const& {
        dynamic_assert (mPointer != nullptr);
        return mPointer;
    }

    // Gives the block to its new owner; from then on this frees nothing.
    P* hand_over () {
        P* const ret = to ();
        mPointer = nullptr;
        return ret;
    }

private:
    P* mPointer = nullptr;
};

// Undoes the placing of objects in a block if the building code raises: it
// destroys the completed objects, last first, while the ScopedPtr still owns
// the block. Declare it after the ScopedPtr so that it is released first.
namespace Private {
template <class>
struct StorageOf;

template <class T>
struct StorageOf<TEMP<T>> {
    using TYPE = T;
};
} // namespace Private

template <class P, class HEAP>
class ConstructionGuard {
    using T = typename Private::StorageOf<std::remove_extent_t<P>>::TYPE;

public:
    explicit ConstructionGuard (ScopedPtr<P, HEAP>& owner) : mOwner (&owner), mCount (0) {}

    ConstructionGuard (const ConstructionGuard&) = delete;
    ConstructionGuard& operator= (const ConstructionGuard&) = delete;

    ~ConstructionGuard () noexcept {
        if (mOwner != nullptr && mOwner->exist ())
            undo ();
        mOwner = nullptr;
    }

    // One more object is complete.
    void count_one () { mCount++; }

    int64 count () const { return mCount; }

private:
    void undo () noexcept;

    ScopedPtr<P, HEAP>* mOwner;
    int64 mCount;
};

class GlobalHeap {
public:
    // Where blocks come from. Tests replace it to force exhaustion or
    // misalignment and to count blocks; by default the runtime's non-throwing
    // heap, asked for the alignment of the type.
    struct Source {
        void* (*mAlloc) (std::size_t size, std::size_t align) noexcept;
        void (*mFree) (void* block, std::size_t align) noexcept;
        // Optional: a block whose bytes are all zero. Without it, mAlloc is
        // used and the block is cleared.
        void* (*mAllocZeroed) (std::size_t size, std::size_t align) noexcept = nullptr;
    };

private:
    // The malloc family throughout, so that zeroed blocks from calloc and
    // plain blocks are given back the same way.
    static void* default_alloc (std::size_t size, std::size_t align) noexcept {
        if (align <= alignof (std::max_align_t))
            return std::malloc (size);
        return std::aligned_alloc (align, (size + align - 1) / align * align);
    }

    // Large zero-filled buffers (writer and capture buffers of many MiB) are
    // mostly never written: calloc leaves their pages untouched until used.
    static void* default_alloc_zeroed (std::size_t size, std::size_t align) noexcept {
        if (align <= alignof (std::max_align_t))
            return std::calloc (1, size);
        void* const ret = default_alloc (size, align);
        if (ret != nullptr)
            std::memset (ret, 0, size);
        return ret;
    }

    static void default_free (void* block, std::size_t) noexcept { std::free (block); }

public:
    static const Source& default_source () { return mDefaultSource; }

    // The new source must live until it is replaced again. Returns the old one.
    static const Source& exchange_source (const Source& source) { return *mSource.exchange (&source); }

    // One zero-filled block of the size of T, aligned for T.
    template <class T>
    static ScopedPtr<TEMP<T>, GlobalHeap> alloc (const ARGV<TEMP<T>>&) {
        void* const block = source ().mAlloc (sizeof (TEMP<T>), alignof (TEMP<T>));
        dynamic_assert_as ("r1x != nullptr", block != nullptr);
        TEMP<T>* const aligned = aligned_or_given_back<TEMP<T>> (block);
        dynamic_assert_as ("r2x != nullptr", aligned != nullptr);
        std::memset (static_cast<void*> (aligned), 0, sizeof (TEMP<T>));
        return ScopedPtr<TEMP<T>, GlobalHeap> (aligned);
    }

    // One block for len elements of T, aligned for T; contents not set.
    template <class T>
    static ScopedPtr<TEMP<T>[], GlobalHeap> alloc (const ARGV<TEMP<T>>&, const int64& len) {
        return alloc_array<T> (len, false);
    }

    // One block for len elements of T with every byte zero.
    template <class T>
    static ScopedPtr<TEMP<T>[], GlobalHeap> alloc_zeroed (const ARGV<TEMP<T>>&, const int64& len) {
        return alloc_array<T> (len, true);
    }

    template <class T>
    static void free (TEMP<T>* const& block) noexcept {
        source ().mFree (static_cast<void*> (block), alignof (TEMP<T>));
    }

    template <class T>
    static void free (TEMP<T> (*const& block)[]) noexcept {
        source ().mFree (static_cast<void*> (block), alignof (TEMP<T>));
    }

private:
    static const Source& source () { return *mSource.load (); }

    template <class T>
    static ScopedPtr<TEMP<T>[], GlobalHeap> alloc_array (const int64& len, const bool& zeroed) {
        dynamic_assert (len > 0);
        // A byte count beyond int64 becomes 0 here instead of wrapping around.
        constexpr int64 element_size = int64 (sizeof (TEMP<T>));
        const int64 byte_count = len <= VAR64_MAX / element_size ? len * element_size : 0;
        dynamic_assert_as ("r1x > 0", byte_count > 0);
        const Source& heap_source = source ();
        const bool zeroed_by_source = zeroed && heap_source.mAllocZeroed != nullptr;
        void* const block = zeroed_by_source ? heap_source.mAllocZeroed (std::size_t (byte_count), alignof (TEMP<T>))
                                             : heap_source.mAlloc (std::size_t (byte_count), alignof (TEMP<T>));
        dynamic_assert_as ("r2x != nullptr", block != nullptr);
        TEMP<T>* const aligned = aligned_or_given_back<TEMP<T>> (block);
        dynamic_assert_as ("r3x != nullptr", aligned != nullptr);
        if (zeroed && !zeroed_by_source)
            std::memset (static_cast<void*> (aligned), 0, std::size_t (byte_count));
        return ScopedPtr<TEMP<T>[], GlobalHeap> (reinterpret_cast<TEMP<T> (*)[]> (aligned));
    }

    // A block that is not aligned for the type is of no use; it goes back at
    // once so that failing the check leaks nothing.
    template <class P>
    static P* aligned_or_given_back (void* const& block) {
        if (reinterpret_cast<std::uintptr_t> (block) % alignof (P) == 0)
            return static_cast<P*> (block);
        source ().mFree (block, alignof (P));
        return nullptr;
    }

    static constexpr Source mDefaultSource{&default_alloc, &default_free, &default_alloc_zeroed};
    inline static constinit std::atomic<const Source*> mSource{&mDefaultSource};
};

template <class P, class HEAP>
void ConstructionGuard<P, HEAP>::undo () noexcept {
    if constexpr (std::is_array_v<P>) {
        T* const elements = reinterpret_cast<T*> (&(*mOwner->to ())[0]);
        while (mCount > 0) {
            mCount--;
            if constexpr (!std::is_trivially_destructible_v<T>)
                elements[mCount].~T ();
        }
    } else {
        if (mCount > 0)
            reinterpret_cast<T*> (mOwner->to ())->~T ();
        mCount = 0;
    }
}

} // namespace QOB
