#pragma once

// GlobalStaticEngine: the registry of process-wide objects. Its record is
// shared by every module of the process through the one slot of the host
// runtime; each object in it is found by the hash of its type-name key.

#include "qob_thread.hpp"

#include <new>
#include <utility>

namespace QOB {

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
        const WeakRef weak = WeakRef (holder);
        return StrongRef<T> (weak);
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
