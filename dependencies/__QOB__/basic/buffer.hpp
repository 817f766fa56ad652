#pragma once

// Buffer<T, SIZE>: the one storage primitive of the library. SIZE picks the
// kind: ARGC<N> (N > 0) inline, ARGC<-1> fixed heap, ARGC<-2> growable heap,
// ARGC<-4> read-only view, ARGC<-5> writable view. A Buffer never grows behind
// its owner's back: the owner builds a larger one, moves the elements over and
// exchanges the two, so element references stay valid until then.

#include "basic/global_heap.hpp"
#include "basic/type_identity.hpp"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace QOB {

// Buffer<T> is the growable heap kind.
template <class T, class SIZE = ARGC<-2>>
class Buffer;

// The view constructors are picked by this tag.
using BUFFER_VIEW_TAG = ARGV<ARGVP<ARGC<0>>>;

// Picks the heap kinds' constructor that keeps the holder and the elements
// in one block.
struct BUFFER_PACKED_TAG {};

template <class T, int64 N>
requires (N > 0) class Buffer<T, ARGC<N>> {
    using SIZE = ARGC<N>;

public:
    Buffer () = default;

    // The length is only tested; the buffer always holds N elements.
    explicit Buffer (const int64& len) { dynamic_assert (len >= 0 && len <= SIZE::compile ()); }

    constexpr int64 size () const { return SIZE::compile (); }

    T& get (const int64& index) & {
        dynamic_assert (index >= 0 && index < size ());
        return mArray[index];
    }

    const T& get (const int64& index) const& {
        dynamic_assert (index >= 0 && index < size ());
        return mArray[index];
    }

private:
    T mArray[N];
};

namespace Private {

// The element block of the heap kinds and the holder that owns it.
template <class T>
struct HeapBlock {
    class Holder : public Interface {
    public:
        virtual void free_storage () noexcept = 0;
        virtual void destroy () noexcept = 0;
    };

    // Owns one element block; both heap kinds keep their storage in it.
    class PureHolder final : public Holder {
    public:
        PureHolder (TEMP<T> (*const& block)[], T* const& elements, const int64& count)
            : mBlock (block), mElements (elements), mCount (count) {}

        // Touches neither the elements nor the block: free_storage does.
        ~PureHolder () noexcept override = default;

        void free_storage () noexcept override {
            if constexpr (!std::is_trivially_destructible_v<T>) {
                for (int64 i = 0; i < mCount; i++)
                    mElements[i].~T ();
            }
            if (mBlock != nullptr)
                GlobalHeap::free (mBlock);
            mBlock = nullptr;
            mElements = nullptr;
            mCount = 0;
        }

        void destroy () noexcept override {
            this->~PureHolder ();
            GlobalHeap::free (reinterpret_cast<TEMP<PureHolder>*> (this));
        }

        T* elements () const { return mElements; }

    private:
        TEMP<T> (*mBlock)[];
        T* mElements;
        int64 mCount;
    };

    // Owns a block that holds it and, after it, its elements: one
    // allocation and one release where the element block and holder take
    // two. For the many short runs of plain units that texts are.
    class PackedHolder final : public Holder {
    public:
        using UNIT = std::uint64_t;

        // The units of the block that the holder takes before its elements.
        static constexpr int64 HEAD = int64 ((sizeof (Holder) + sizeof (UNIT) - 1) / sizeof (UNIT));

        ~PackedHolder () noexcept override = default;

        // Plain elements need no destruction; the block goes with destroy.
        void free_storage () noexcept override {}

        void destroy () noexcept override {
            void* const block = static_cast<void*> (this);
            this->~PackedHolder ();
            GlobalHeap::free (reinterpret_cast<TEMP<UNIT> (*)[]> (block));
        }

        T* elements () const {
            const void* const block = static_cast<const void*> (this);
            return reinterpret_cast<T*> (const_cast<unsigned char*> (static_cast<const unsigned char*> (block)) +
                                         HEAD * int64 (sizeof (UNIT)));
        }
    };

    // len zero elements after their holder, in one block from the zeroed
    // heap; a size beyond int64 is refused by the heap's size check.
    static PackedHolder* create_packed_zeroed (const int64& len) {
        static_assert (std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
        using UNIT = typename PackedHolder::UNIT;
        static_assert (alignof (T) <= alignof (UNIT) && alignof (PackedHolder) <= alignof (UNIT));
        constexpr int64 head_units = PackedHolder::HEAD;
        static_assert (sizeof (PackedHolder) <= head_units * sizeof (UNIT));
        constexpr int64 element_size = int64 (sizeof (T));
        const int64 unit_count =
            len <= (VAR64_MAX - 64) / element_size
                ? head_units + (len * element_size + int64 (sizeof (UNIT)) - 1) / int64 (sizeof (UNIT))
                : VAR64_MAX;
        ScopedPtr<TEMP<UNIT>[], GlobalHeap> storage = GlobalHeap::alloc_zeroed (ARGV<TEMP<UNIT>> (), unit_count);
        void* const place = static_cast<void*> (&(*storage.to ())[0]);
        PackedHolder* const ret = ::new (place) PackedHolder ();
        storage.hand_over ();
        return ret;
    }

    // Builds len elements through build (elements, guard), which counts
    // each completed element in the guard, then their holder. Whatever
    // fails undoes the steps done, later ones first, and leaves nothing
    // allocated.
    template <class BUILD>
    static PureHolder* create (const int64& len, BUILD&& build) {
        return create_in (GlobalHeap::alloc (ARGV<TEMP<T>> (), len), len, static_cast<BUILD&&> (build));
    }

    template <class BUILD>
    static PureHolder* create_in (ScopedPtr<TEMP<T>[], GlobalHeap>&& block, const int64& len, BUILD&& build) {
        ScopedPtr<TEMP<T>[], GlobalHeap> owned_block = static_cast<ScopedPtr<TEMP<T>[], GlobalHeap>&&> (block);
        ConstructionGuard<TEMP<T>[], GlobalHeap> guard (owned_block);
        T* const elements = reinterpret_cast<T*> (&(*owned_block.to ())[0]);
        build (elements, guard);
        ScopedPtr<TEMP<PureHolder>, GlobalHeap> holder_block = GlobalHeap::alloc (ARGV<TEMP<PureHolder>> ());
        ConstructionGuard<TEMP<PureHolder>, GlobalHeap> holder_guard (holder_block);
        PureHolder* const ret =
            ::new (static_cast<void*> (holder_block.to ())) PureHolder (owned_block.to (), elements, len);
        holder_guard.count_one ();
        holder_block.hand_over ();
        owned_block.hand_over ();
        return ret;
    }

    // Value-initialised in ascending order: numbers and records of
    // numbers start at zero. Trivial elements need no undoing.
    static PureHolder* create_zeroed (const int64& len) {
        if constexpr (std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>) {
            // Zero bytes are the value of a trivial element; the heap
            // hands them out without touching the pages.
            return create_in (GlobalHeap::alloc_zeroed (ARGV<TEMP<T>> (), len), len,
                              [] (T* const&, ConstructionGuard<TEMP<T>[], GlobalHeap>&) {});
        } else {
            return create (len, [&] (T* const& elements, ConstructionGuard<TEMP<T>[], GlobalHeap>& guard) {
                for (int64 i = 0; i < len; i++) {
                    ::new (static_cast<void*> (&elements[i])) T ();
                    guard.count_one ();
                }
            });
        }
    }

    // Element i is copied from source[i], in ascending order.
    static PureHolder* create_copy (const T* const& source, const int64& len) {
        return create (len, [&] (T* const& elements, ConstructionGuard<TEMP<T>[], GlobalHeap>& guard) {
            if constexpr (std::is_trivially_copyable_v<T>) {
                std::memcpy (static_cast<void*> (elements), static_cast<const void*> (source),
                             std::size_t (len) * sizeof (T));
            } else {
                for (int64 i = 0; i < len; i++) {
                    ::new (static_cast<void*> (&elements[i])) T (source[i]);
                    guard.count_one ();
                }
            }
        });
    }
};

// What the heap kinds share: a holder, its elements and their count. The
// state moves from buffer to buffer and is never shared.
template <class T>
class HeapBuffer {
public:
    HeapBuffer () = default;

    explicit HeapBuffer (const int64& len) {
        if (len == 0)
            return;
        dynamic_assert (len > 0);
        auto* const holder = HeapBlock<T>::create_zeroed (len);
        mPointer = holder;
        mBuffer = holder->elements ();
        mSize = len;
    }

    // Zero elements in one block with their holder (plain elements only).
    HeapBuffer (const BUFFER_PACKED_TAG&, const int64& len) {
        if (len == 0)
            return;
        dynamic_assert (len > 0);
        auto* const holder = HeapBlock<T>::create_packed_zeroed (len);
        mPointer = holder;
        mBuffer = holder->elements ();
        mSize = len;
    }

    // Borrows size_ elements owned by someone else, who keeps them alive
    // longer than this buffer and every buffer moved from it: with no holder
    // nothing is freed. A copy owns its elements.
    HeapBuffer (const BUFFER_VIEW_TAG&, T (*const& data)[], const int64& size_) {
        if (size_ == 0)
            return;
        dynamic_assert (size_ > 0);
        mBuffer = &(*data)[0];
        mSize = size_;
    }

    HeapBuffer (HeapBuffer&& that) noexcept { take (that); }

    HeapBuffer& operator= (HeapBuffer&& that) noexcept {
        if (&that == this)
            return *this;
        release ();
        take (that);
        return *this;
    }

    ~HeapBuffer () noexcept { release (); }

    int64 size () const { return mSize; }

    T& get (const int64& index) & {
        dynamic_assert (index >= 0 && index < size ());
        return mBuffer[index];
    }

    const T& get (const int64& index) const& {
        dynamic_assert (index >= 0 && index < size ());
        return mBuffer[index];
    }

protected:
    void release () noexcept {
        if (mBuffer == nullptr || mPointer == nullptr)
            return;
        mPointer->free_storage ();
        mPointer->destroy ();
        mPointer = nullptr;
        mBuffer = nullptr;
        mSize = 0;
    }

    void take (HeapBuffer& that) noexcept {
        mPointer = that.mPointer;
        mBuffer = that.mBuffer;
        mSize = that.mSize;
        that.mPointer = nullptr;
        that.mBuffer = nullptr;
        that.mSize = 0;
    }

    typename HeapBlock<T>::Holder* mPointer = nullptr;
    T* mBuffer = nullptr;
    int64 mSize = 0;
};

} // namespace Private

template <class T>
class Buffer<T, ARGC<-1>> : public Private::HeapBuffer<T> {
    using BASE = Private::HeapBuffer<T>;

public:
    using Holder = typename QOB::Private::HeapBlock<T>::Holder;
    using Private = QOB::Private::HeapBlock<T>;

    using BASE::BASE;
    using BASE::get;
    using BASE::size;

    // A fixed buffer never grows; a fixed pool calls this when it is full.
    Buffer<T, ARGC<-2>> expand (const int64& len) const;
};

// Growable heap kind over elements that cannot be copied: moved only.
template <class T>
class Buffer<SPECIALIZATION<T, ARGC<0>>, ARGC<-2>> : public Private::HeapBuffer<T> {
    using BASE = Private::HeapBuffer<T>;

public:
    using BASE::BASE;
};

// Growable heap kind over copyable elements: a copy is deep, never shared.
template <class T>
class Buffer<SPECIALIZATION<T, ARGC<1>>, ARGC<-2>> : public Private::HeapBuffer<T> {
    using BASE = Private::HeapBuffer<T>;

public:
    using BASE::BASE;

    Buffer () = default;

    Buffer (const Buffer& that) : BASE () {
        if (that.mSize == 0)
            return;
        dynamic_assert (that.mSize > 0);
        auto* const holder = Private::HeapBlock<T>::create_copy (that.mBuffer, that.mSize);
        this->mPointer = holder;
        this->mBuffer = holder->elements ();
        this->mSize = that.mSize;
    }

    Buffer (Buffer&&) noexcept = default;

    // Releases first, then copies: a copy that fails leaves this buffer empty.
    Buffer& operator= (const Buffer& that) {
        if (&that == this)
            return *this;
        this->release ();
        Buffer copy (that);
        this->take (copy);
        return *this;
    }

    Buffer& operator= (Buffer&&) noexcept = default;
};

template <class T>
class Buffer<T, ARGC<-2>>
    : public Buffer<SPECIALIZATION<T, ARGC<(std::is_copy_constructible_v<T> ? 1 : 0)>>, ARGC<-2>> {
    using BASE = Buffer<SPECIALIZATION<T, ARGC<(std::is_copy_constructible_v<T> ? 1 : 0)>>, ARGC<-2>>;

public:
    using BASE::BASE;
    using BASE::get;
    using BASE::size;
};

template <class T>
Buffer<T, ARGC<-2>> Buffer<T, ARGC<-1>>::expand (const int64& len) const {
    dynamic_assert (false);
    __builtin_unreachable ();
}

namespace Private {

// What both view kinds share, over elements of type E (const T or T).
template <class E>
class ViewBuffer {
public:
    ViewBuffer () = default;

    // A size of 0 gives an empty view and does not keep the address.
    ViewBuffer (const BUFFER_VIEW_TAG&, E (*const& data)[], const int64& size_) {
        if (size_ == 0)
            return;
        dynamic_assert (size_ > 0);
        mBuffer = &(*data)[0];
        mSize = size_;
    }

    ViewBuffer (const ViewBuffer& that)
        : ViewBuffer (BUFFER_VIEW_TAG (), reinterpret_cast<E (*)[]> (that.mBuffer), that.mSize) {}

    ViewBuffer (ViewBuffer&& that) noexcept {
        mBuffer = that.mBuffer;
        mSize = that.mSize;
        that.mBuffer = nullptr;
        that.mSize = 0;
    }

    ViewBuffer& operator= (ViewBuffer&& that) noexcept {
        if (&that == this)
            return *this;
        forget ();
        mBuffer = that.mBuffer;
        mSize = that.mSize;
        that.mBuffer = nullptr;
        that.mSize = 0;
        return *this;
    }

    ~ViewBuffer () noexcept { forget (); }

    int64 size () const { return mSize; }

protected:
    void forget () noexcept {
        if (mBuffer == nullptr)
            return;
        dynamic_assert (mPointer == nullptr);
        mBuffer = nullptr;
        mSize = 0;
    }

    // A view never has a holder; kept so that every non-inline kind shares
    // one layout.
    Interface* mPointer = nullptr;
    E* mBuffer = nullptr;
    int64 mSize = 0;
};

} // namespace Private

// Read-only view over memory owned by someone else; it never frees anything.
template <class T>
class Buffer<T, ARGC<-4>> : public Private::ViewBuffer<const T> {
    using BASE = Private::ViewBuffer<const T>;

public:
    using BASE::BASE;
    using BASE::size;

    const T& get (const int64& index) const& {
        dynamic_assert (index >= 0 && index < size ());
        return this->mBuffer[index];
    }
};

// Writable view over memory owned by someone else; it never frees anything.
template <class T>
class Buffer<T, ARGC<-5>> : public Private::ViewBuffer<T> {
    using BASE = Private::ViewBuffer<T>;

public:
    using BASE::BASE;
    using BASE::size;

    // Writable through a const view: the view does not own the elements.
    T& get (const int64& index) const& {
        dynamic_assert (index >= 0 && index < size ());
        return this->mBuffer[index];
    }
};

} // namespace QOB
