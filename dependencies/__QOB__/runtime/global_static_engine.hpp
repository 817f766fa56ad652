#pragma once

// GlobalStaticEngine: the registry of process-wide objects. Its record is
// shared by every module of the process through the one slot of the host
// runtime; each object in it is found by the hash of its type-name key.

#include "qob_thread.hpp"

#include <new>
#include <utility>

namespace QOB {

namespace Private {

// A new value of T in a counted record, with one weak and one strong count
// that belong to the caller. Unlike StrongRef::make it hands out the holder,
// which is what the registry and the host slot store.
template <class T, class... ARGS>
WeakRef::Holder* make_counted_holder (ARGS&&... args) {
    using HOLDER = WeakRef::Private::ImplHolder<T>;
    ScopedPtr<TEMP<WeakRef::THIS_PACK>, GlobalHeap> r1x = GlobalHeap::alloc (ARGV<TEMP<WeakRef::THIS_PACK>> ());
    ConstructionGuard<TEMP<WeakRef::THIS_PACK>, GlobalHeap> r2x (r1x);
    void* const r3x = static_cast<void*> (r1x.to ());
    WeakRef::THIS_PACK* const r4x = ::new (r3x) WeakRef::THIS_PACK (r3x);
    r2x.count_one ();
    AnyRef<T> r5x = AnyRef<T>::make (std::forward<ARGS> (args)...);
    T& r6x = r5x.to ();
    r4x->mHolder = std::move (r5x);
    HOLDER* const r7x = QOB::Private::place_holder<HOLDER> ([] (const auto&) {}, r4x, r6x);
    r1x.hand_over ();
    r7x->weak_aquire ();
    r7x->strong_begin ();
    return r7x;
}

// The caller's counts of make_counted_holder, given back.
inline void release_counted_holder (WeakRef::Holder* const& holder) {
    holder->strong_release ();
    holder->weak_release ();
}

} // namespace Private

class GlobalStaticEngine {
public:
    struct CLAZZ_NODE {
        // The key text.
        String<char> mName;
        // The record registered under the key; null until it is made.
        WeakRef::Holder* mHolder = nullptr;
    };

    struct THIS_PACK {
        Mutex mMutex;
        // Kept for the layout that every module of the process shares.
        Deque<CLAZZ_NODE> mFirstList;
        HashSet<int64> mFirstSet;
        Deque<CLAZZ_NODE> mClazzList;
        // Key hash to index in mClazzList.
        HashSet<int64> mClazzSet;

        THIS_PACK () : mMutex (Mutex::make ()) {}
    };

    // The process's engine record.
    static THIS_PACK& static_unique ();

    // The node of the key's hash, or null.
    static CLAZZ_NODE* find_clazz (THIS_PACK& engine, const String<char>& key);

    // The node of the key's hash, appended when there is none.
    static CLAZZ_NODE* insert_clazz (THIS_PACK& engine, const String<char>& key);

    // A reference of one's own to the record of holder: empty when holder is
    // null or its value is gone.
    template <class T>
    static StrongRef<T> adopt (WeakRef::Holder* const& holder) {
        const WeakRef r1x = WeakRef (holder);
        return StrongRef<T> (r1x);
    }

    // Registers holder under node. The node keeps a weak count so that its
    // pointer stays valid after every module has let the value go; a later
    // lookup then finds the value gone instead of freed memory.
    static void register_clazz (CLAZZ_NODE& node, WeakRef::Holder* const& holder) {
        holder->weak_aquire ();
        node.mHolder = holder;
    }

private:
    static StrongRef<THIS_PACK> cache_unique ();
};

} // namespace QOB
