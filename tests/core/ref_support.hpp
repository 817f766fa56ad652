#pragma once

// Helpers of the reference tests: a value that counts its instances and logs
// its end, and a heap source that logs which blocks are given back.

#include "qob_extend.hpp"

#include <atomic>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace ref_test {

// What happened in a test, in order. One thread only.
inline std::vector<std::string>& events () {
    static std::vector<std::string> ret;
    return ret;
}

// Counts live instances (atomically, so thread tests may use it too) and
// logs its destruction when asked to.
struct Tracked {
    explicit Tracked (std::string name = "value", bool log = true) : mName (std::move (name)), mLog (log) { live ()++; }
    Tracked (const Tracked& that) : mName (that.mName + " copy"), mLog (that.mLog) { live ()++; }
    ~Tracked () {
        live ()--;
        if (mLog)
            events ().push_back ("~" + mName);
    }

    static std::atomic<int>& live () {
        static std::atomic<int> ret{0};
        return ret;
    }

    std::string mName;
    bool mLog;
};

// Replaces the heap source for its lifetime and logs "free <name>" for every
// block given back, naming blocks by the sizes the test registers. One thread
// only.
class HeapLog {
public:
    HeapLog () {
        blocks ().clear ();
        names ().clear ();
        mPrevious = &QOB::GlobalHeap::exchange_source (mSource);
    }
    ~HeapLog () { QOB::GlobalHeap::exchange_source (*mPrevious); }

    HeapLog (const HeapLog&) = delete;
    HeapLog& operator= (const HeapLog&) = delete;

    template <class T>
    void name (const std::string& text) {
        names ()[sizeof (T)] = text;
    }

    int live () const { return int (blocks ().size ()); }

private:
    static std::map<void*, std::size_t>& blocks () {
        static std::map<void*, std::size_t> ret;
        return ret;
    }

    static std::map<std::size_t, std::string>& names () {
        static std::map<std::size_t, std::string> ret;
        return ret;
    }

    static void* alloc (std::size_t size, std::size_t align) noexcept {
        void* const ret = QOB::GlobalHeap::default_source ().mAlloc (size, align);
        if (ret != nullptr)
            blocks ()[ret] = size;
        return ret;
    }

    static void free (void* block, std::size_t align) noexcept {
        const auto it = blocks ().find (block);
        if (it != blocks ().end ()) {
            const auto name = names ().find (it->second);
            events ().push_back ("free " + (name == names ().end () ? std::to_string (it->second) : name->second));
            blocks ().erase (it);
        }
        QOB::GlobalHeap::default_source ().mFree (block, align);
    }

    static constexpr QOB::GlobalHeap::Source mSource{&alloc, &free};
    const QOB::GlobalHeap::Source* mPrevious = nullptr;
};

} // namespace ref_test
