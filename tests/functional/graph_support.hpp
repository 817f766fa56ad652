#pragma once

// Helpers of the graph tests: reading back which check failed, a log of the
// actors that ran and the node structs that were destroyed, a tree that lets
// a test look at its nodes, and small node structs built from a name and
// their dependencies.

#include "support/failure.hpp"
#include "qob_functional.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace functional_test {

using QOB::ARGV;
using QOB::int64;
using QOB::SyntaxTree;

using test_support::failed_condition;

// What happened in a test, in order. One thread only; reset by each test.
struct GraphLog {
    std::vector<std::string> mActors;
    std::vector<std::string> mDestroyed;
    // Stands for "caches/vision.json" in the reconstruction fixture.
    bool mHasVisionJson = false;

    bool destroyed (const std::string& name) const {
        return std::find (mDestroyed.begin (), mDestroyed.end (), name) != mDestroyed.end ();
    }
};

inline GraphLog& graph_log () {
    static GraphLog ret;
    return ret;
}

inline void reset_graph_log () {
    graph_log () = GraphLog ();
}

// The value part of every test node: its name, a text that its actor fills
// (kept on the heap, so a read after release shows under the sanitizers),
// and a log entry when it is destroyed.
struct Traced {
    explicit Traced (std::string name) : mName (std::move (name)) {}
    Traced (const Traced&) = delete;
    Traced& operator= (const Traced&) = delete;
    ~Traced () { graph_log ().mDestroyed.push_back (mName); }

    void played () {
        graph_log ().mActors.push_back (mName);
        mValue = mName + std::string (32, '*');
    }

    // A dependant's actor reads this: the dependency must have played and
    // must still be alive.
    void expect_played (const std::string& reader) const {
        EXPECT_EQ (mValue, mName + std::string (32, '*')) << reader << " read " << mName << " before it played";
    }

    std::string mName;
    std::string mValue;
};

// A node name as a template argument.
template <std::size_t N>
struct Name {
    char mText[N];
    constexpr Name (const char (&text)[N]) { std::copy_n (text, N, mText); }
};

// A node that declares DEPS with stack and plays with then, reading each
// dependency's value.
template <Name NAME, class... DEPS>
struct Step : Traced {
    explicit Step (SyntaxTree& tree) : Traced (NAME.mText) {
        tree.then ([this, deps = std::vector<const Traced*>{&tree.stack (ARGV<DEPS> ())...}] () {
            for (const Traced* i : deps)
                i->expect_played (mName);
            played ();
        });
    }
};

// A node that declares DEPS and registers no actor at all.
template <Name NAME, class... DEPS>
struct Silent : Traced {
    explicit Silent (SyntaxTree& tree) : Traced (NAME.mText) {
        (tree.stack (ARGV<DEPS> ()), ...);
        // Nothing will fill it: it counts as ready from the start.
        mValue = mName + std::string (32, '*');
    }
};

// A function node over DEPS: keeps them alive until it is released itself.
template <Name NAME, class... DEPS>
struct Callable : Traced {
    explicit Callable (SyntaxTree& tree) : Traced (NAME.mText) {
        tree.mark_as_function ();
        tree.then ([this, deps = std::vector<const Traced*>{&tree.stack (ARGV<DEPS> ())...}] () {
            mDeps = deps;
            played ();
        });
    }

    // What a dependant calls later: every dependency must still be there.
    void call (const std::string& reader) const {
        for (const Traced* i : mDeps)
            i->expect_played (reader);
    }

    std::vector<const Traced*> mDeps;
};

// A tree whose nodes a test may look at, and in a few tests put into states
// that no sequence of calls reaches.
class ProbeTree : public SyntaxTree {
public:
    using SyntaxTree::NODE;

    int64 node_count () const { return mTree.length (); }

    NODE& node (const int64& index) { return mTree[index]; }

    template <class T>
    int64 index_of () const {
        return mTypeMap.map (QOB::Class<T> ().type_mid ());
    }

    template <class T>
    NODE& node_of () {
        const int64 index = index_of<T> ();
        EXPECT_NE (index, QOB::VAR_NONE);
        return mTree[index];
    }

    int64 stack_depth () const { return mNodeStack.length (); }
};

} // namespace functional_test
