#include "runtime/global_static_engine.hpp"

#include "native_unique.hpp"

namespace QOB {

GlobalStaticEngine::THIS_PACK& GlobalStaticEngine::static_unique () {
    static const StrongRef<THIS_PACK> mInstance = cache_unique ();
    StrongRef<THIS_PACK> record = mInstance;
    dynamic_assert (record.exist ());
    // The static keeps the record alive after the copy is gone.
    return record.to ();
}

// The first module that finds the slot empty publishes its own record; every
// other module adopts the one in the slot. A module that loses the race
// between its two calls drops its own record unseen.
StrongRef<GlobalStaticEngine::THIS_PACK> GlobalStaticEngine::cache_unique () {
    void* const expected_empty = nullptr;
    void* const found = native_unique_compare_exchange (&expected_empty, &expected_empty);
    if (found != nullptr)
        return adopt<THIS_PACK> (static_cast<WeakRef::Holder*> (found));
    const StrongRef<THIS_PACK> own_record = StrongRef<THIS_PACK>::make ();
    WeakRef::Holder* const own_holder = own_record.holder ();
    void* const offered = own_holder;
    void* const in_slot = native_unique_compare_exchange (&expected_empty, &offered);
    dynamic_assert (in_slot != nullptr);
    // The slot keeps counts of its own that are never given back: the record
    // then lives as long as the process, and the slot never points to a
    // holder that was freed.
    if (in_slot == offered) {
        own_holder->weak_aquire ();
        own_holder->strong_aquire ();
    }
    return adopt<THIS_PACK> (static_cast<WeakRef::Holder*> (in_slot));
}

GlobalStaticEngine::CLAZZ_NODE* GlobalStaticEngine::find_clazz (THIS_PACK& engine, const String<char>& key) {
    const int64 hash = key.hash ();
    const int64 ix = engine.mClazzSet.map (hash);
    if (ix == VAR_NONE)
        return nullptr;
    return &engine.mClazzList.get (ix);
}

GlobalStaticEngine::CLAZZ_NODE* GlobalStaticEngine::insert_clazz (THIS_PACK& engine, const String<char>& key) {
    const int64 hash = key.hash ();
    int64 ix = engine.mClazzSet.map (hash);
    if (ix == VAR_NONE) {
        ix = engine.mClazzList.add_slot ();
        engine.mClazzSet.add (hash, ix);
        CLAZZ_NODE& node = engine.mClazzList.get (ix);
        node.mName = key;
        node.mHolder = nullptr;
    }
    return &engine.mClazzList.get (ix);
}

} // namespace QOB
