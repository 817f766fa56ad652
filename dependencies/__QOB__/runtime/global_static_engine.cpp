#include "runtime/global_static_engine.hpp"

#include "native_unique.hpp"

namespace QOB {

GlobalStaticEngine::THIS_PACK& GlobalStaticEngine::static_unique () {
    static const StrongRef<THIS_PACK> mInstance = cache_unique ();
    StrongRef<THIS_PACK> r1x = mInstance;
    dynamic_assert (r1x.exist ());
    // The static keeps the record alive after the copy is gone.
    return r1x.to ();
}

// The first module that finds the slot empty publishes its own record; every
// other module adopts the one in the slot. A module that loses the race
// between its two calls drops its own record unseen.
StrongRef<GlobalStaticEngine::THIS_PACK> GlobalStaticEngine::cache_unique () {
    void* const r1x = nullptr;
    void* const r2x = native_unique_compare_exchange (&r1x, &r1x);
    if (r2x != nullptr)
        return adopt<THIS_PACK> (static_cast<WeakRef::Holder*> (r2x));
    const StrongRef<THIS_PACK> r4x = StrongRef<THIS_PACK>::make ();
    WeakRef::Holder* const r3x = r4x.holder ();
    void* const r5x = r3x;
    void* const r6x = native_unique_compare_exchange (&r1x, &r5x);
    dynamic_assert (r6x != nullptr);
    // The slot keeps counts of its own that are never given back: the record
    // then lives as long as the process, and the slot never points to a
    // holder that was freed.
    if (r6x == r5x) {
        r3x->weak_aquire ();
        r3x->strong_aquire ();
    }
    return adopt<THIS_PACK> (static_cast<WeakRef::Holder*> (r6x));
}

GlobalStaticEngine::CLAZZ_NODE* GlobalStaticEngine::find_clazz (THIS_PACK& engine, const String<char>& key) {
    const int64 r1x = key.hash ();
    const int64 ix = engine.mClazzSet.map (r1x);
    if (ix == VAR_NONE)
        return nullptr;
    return &engine.mClazzList.get (ix);
}

GlobalStaticEngine::CLAZZ_NODE* GlobalStaticEngine::insert_clazz (THIS_PACK& engine, const String<char>& key) {
    const int64 r1x = key.hash ();
    int64 ix = engine.mClazzSet.map (r1x);
    if (ix == VAR_NONE) {
        ix = engine.mClazzList.add_slot ();
        engine.mClazzSet.add (r1x, ix);
        CLAZZ_NODE& r2x = engine.mClazzList.get (ix);
        r2x.mName = key;
        r2x.mHolder = nullptr;
    }
    return &engine.mClazzList.get (ix);
}

} // namespace QOB
