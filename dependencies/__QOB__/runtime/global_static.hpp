#pragma once

// GlobalStatic<T>: one T per process, shared by every module that reaches the
// same registry. Singleton<T>: a T paired with the recursive mutex that
// serialises its use. Each module keeps function-local references; the
// records behind them are found by a type-name key and shared.

#include "runtime/global_static_engine.hpp"
#include "runtime/type_name.hpp"

namespace QOB {

template <class T>
class Singleton;

namespace Private {

// The registry key of GlobalStatic<T>.
template <class T>
struct GlobalStaticKey {
    static void write (TextWriter<char>& writer) {
        writer.write ("class '");
        writer.write (TypeNameInvokeProc::typeid_name_from_func<T> ().mName);
        writer.write ("'");
    }
};

template <class U>
struct GlobalStaticKey<Singleton<U>> {
    static void write (TextWriter<char>& writer) {
        writer.write ("template '");
        writer.write (TypeNameInvokeProc::typeid_name_from_func<Singleton<U>> ().mName);
        writer.write ("'<");
        writer.write ("class '");
        writer.write (TypeNameInvokeProc::typeid_name_from_func<U> ().mName);
        writer.write ("'");
        writer.write (">");
    }
};

} // namespace Private

template <class T>
class GlobalStatic {
public:
    struct THIS_PACK {
        T mValue;
    };

    static T& unique () {
        static const StrongRef<THIS_PACK> mInstance = cache_unique ();
        StrongRef<THIS_PACK> record = mInstance;
        dynamic_assert (record.exist ());
        // The static keeps the record alive after the copy is gone.
        return record.to ().mValue;
    }

    static String<char> key () { return String<char>::make_by_writer (&Private::GlobalStaticKey<T>::write); }

private:
    // Under the engine's lock: finds the key's node or registers a new
    // record there. A T whose construction failed leaves its node without a
    // record, and every later unique of T fails.
    static StrongRef<THIS_PACK> cache_unique () {
        GlobalStaticEngine::THIS_PACK& engine = GlobalStaticEngine::static_unique ();
        const ScopedGuard<Mutex> guard (engine.mMutex);
        const String<char> key_text = key ();
        GlobalStaticEngine::CLAZZ_NODE* node = GlobalStaticEngine::find_clazz (engine, key_text);
        // A new record lives on this reference until it is adopted.
        StrongRef<THIS_PACK> fresh;
        if (node == nullptr) {
            node = GlobalStaticEngine::insert_clazz (engine, key_text);
            dynamic_assert (node != nullptr);
            fresh = StrongRef<THIS_PACK>::make ();
            GlobalStaticEngine::register_clazz (DEREF[node], fresh.holder ());
        }
        return GlobalStaticEngine::adopt<THIS_PACK> (node->mHolder);
    }
};

template <class T>
class Singleton {
public:
    struct THIS_PACK {
        RecursiveMutex mMutex;
        T mValue;

        // The mutex is made first and destroyed last.
        THIS_PACK () : mMutex (RecursiveMutex::make ()), mValue () {}
    };

    Singleton () : mThis (StrongRef<THIS_PACK>::make ()) {}

    static THIS_PACK& instance () {
        Singleton& singleton = GlobalStatic<Singleton>::unique ();
        dynamic_assert (singleton.mThis.exist ());
        return singleton.mThis.to ();
    }

private:
    StrongRef<THIS_PACK> mThis;
};

} // namespace QOB
