// Declarations: the root, groups and depths, repeated and shared
// declarations, feeding an iteration node, a constructor that fails, and the
// order in which a tree destroys what it holds.

#include "graph_support.hpp"

#include <stdexcept>
#include <string>
#include <utility>

namespace functional_test {
namespace {

// Each test builds its own ProbeTree, declares node structs through stack and, where order
// matters, plays it. It then checks either the tree's node records or the log that the structs and
// actors write to. That log is one static object shared by all tests, and a tree destroyed at the
// end of a test still appends to it, so it is reset before each test. Expectations on releases are
// therefore read while the tree is alive, and those on its destruction only after an inner scope
// has closed.
class SyntaxTreeDeclare : public ::testing::Test {
protected:
    void SetUp () override { reset_graph_log (); }
};

TEST_F (SyntaxTreeDeclare, AFreshTreeIsItsRoot) {
    ProbeTree tree;
    EXPECT_EQ (tree.root_node (), 0);
    EXPECT_EQ (tree.current_node (), 0);
    // The root is itself a node record, so counts here include it and a root declaration starts at
    // depth 1.
    EXPECT_EQ (tree.node_count (), 1);
    EXPECT_EQ (tree.node (0).mDepth, 0);
    EXPECT_EQ (tree.node (0).mGroup, 0);
    tree.play ();
    tree.clean ();
    EXPECT_TRUE (graph_log ().mActors.empty ());
}

using W = Step<"W">;
using X = Step<"X", W>;
using Y = Step<"Y">;
using A = Step<"A", X>;
using B = Step<"B", Y, X>;
using Z = Step<"Z", X>;
using C = Step<"C", Z>;

TEST_F (SyntaxTreeDeclare, GroupsFollowRootDeclarationsAndDependenciesStayDeeper) {
    ProbeTree tree;
    tree.stack (ARGV<A> ());
    tree.stack (ARGV<B> ());
    struct Expected {
        int64 mIndex;
        int64 mGroup;
        int64 mDepth;
    };
    // Y was created while B's group was already taken, and moved into it.
    for (const Expected& i :
         {Expected{tree.index_of<A> (), 0, 1}, Expected{tree.index_of<X> (), 0, 2}, Expected{tree.index_of<W> (), 0, 3},
          Expected{tree.index_of<B> (), 1, 1}, Expected{tree.index_of<Y> (), 1, 2}}) {
        EXPECT_EQ (tree.node (i.mIndex).mGroup, i.mGroup) << "node " << i.mIndex;
        EXPECT_EQ (tree.node (i.mIndex).mDepth, i.mDepth) << "node " << i.mIndex;
    }
    // A deeper dependant moves X down, and W with it.
    tree.stack (ARGV<C> ());
    // C is at depth 1 and Z at 2, which pushes X from 2 to 3 and W from 3 to 4. X keeps group 0
    // from A, its first root declaration, and now has three dependants: A, B and Z.
    EXPECT_EQ (tree.node_of<Z> ().mGroup, 2);
    EXPECT_EQ (tree.node_of<X> ().mDepth, 3);
    EXPECT_EQ (tree.node_of<X> ().mGroup, 0);
    EXPECT_EQ (tree.node_of<W> ().mDepth, 4);
    EXPECT_EQ (tree.node_of<X> ().mParent.length (), 3);
    EXPECT_EQ (tree.node (0).mChild.length (), 3);
    tree.play ();
    // W and X play for A, so B's turn adds only Y, and C's only Z.
    EXPECT_EQ (graph_log ().mActors, (std::vector<std::string>{"W", "X", "A", "Y", "B", "Z", "C"}));
}

struct Twice : Traced {
    explicit Twice (SyntaxTree& tree) : Traced ("Twice") {
        const Traced& first = tree.stack (ARGV<W> ());
        const Traced& second = tree.stack (ARGV<W> ());
        mSame = &first == &second;
    }
    bool mSame = false;
};

TEST_F (SyntaxTreeDeclare, DeclaringTheSameDependencyTwiceAddsNoEdge) {
    ProbeTree tree;
    const Twice& twice = tree.stack (ARGV<Twice> ());
    EXPECT_TRUE (twice.mSame);
    EXPECT_EQ (&tree.stack (ARGV<Twice> ()), &twice);
    EXPECT_EQ (tree.node_of<Twice> ().mChild.length (), 1);
    EXPECT_EQ (tree.node_of<W> ().mParent.length (), 1);
    EXPECT_EQ (tree.node (0).mChild.length (), 1);
    // The root, Twice and W.
    EXPECT_EQ (tree.node_count (), 3);
}

// Reads whatever was fed last, as the type given by the test.
template <class V>
struct FedWith : Traced {
    // Value-initialised, so a number starts at 0 and can't match the expected value by chance.
    V mText{};
    explicit FedWith (SyntaxTree& tree) : Traced ("FedWith") {
        tree.mark_as_iteration ();
        tree.then ([this, &tree] () {
            mText = tree.later (ARGV<V> ());
            played ();
        });
    }
};

TEST_F (SyntaxTreeDeclare, TheLastFedValueIsReadByReference) {
    ProbeTree tree;
    const auto& fed = tree.stack (ARGV<FedWith<std::string>> ());
    const std::string first = "/first/";
    std::string second = "/second/";
    tree.redo (ARGV<FedWith<std::string>> (), first);
    tree.redo (ARGV<FedWith<std::string>> (), second);
    // Nothing is copied: a change before play is what the actor reads.
    second += "changed/";
    tree.play ();
    EXPECT_EQ (fed.mText, "/second/changed/");
}

TEST_F (SyntaxTreeDeclare, FeedingAnotherValueTypeReplacesTheReference) {
    ProbeTree tree;
    const auto& fed = tree.stack (ARGV<FedWith<int64>> ());
    const std::string text = "not a number";
    const int64 number = 42;
    // The node reads int64, yet feeding a string first does no harm: nothing reads it before the
    // second feed replaces it.
    tree.redo (ARGV<FedWith<int64>> (), text);
    tree.redo (ARGV<FedWith<int64>> (), number);
    tree.play ();
    EXPECT_EQ (fed.mText, 42);
}

// Each N is a distinct type and so gets a node of its own.
template <int N>
struct Many : Traced {
    explicit Many (SyntaxTree& tree) : Traced ("Many" + std::to_string (N)) {
        tree.then ([this] () { played (); });
    }
};

// Depends on Many<I> for every I, holding each struct from its declaration on.
template <class>
struct Wide;

// Unpacks the sequence into the dependency list: 0 to 299 become Many<0> to Many<299>. Step's
// actor keeps the addresses that stack returned, so a struct that moved would leave it reading a
// stale pointer.
template <int... I>
struct Wide<std::integer_sequence<int, I...>> : Step<"Wide", Many<I>...> {
    using Step<"Wide", Many<I>...>::Step;
};

// More nodes than the node list first makes room for: the list moves its
// records while constructors run, and every struct must stay where it is.
TEST_F (SyntaxTreeDeclare, StructsStayInPlaceWhileTheNodeListGrows) {
    using W300 = Wide<std::make_integer_sequence<int, 300>>;
    ProbeTree tree;
    tree.stack (ARGV<W300> ());
    // 300 dependencies, Wide and the root.
    EXPECT_EQ (tree.node_count (), 302);
    tree.clean ();
    tree.play ();
    EXPECT_EQ (graph_log ().mActors.size (), 301u);
    EXPECT_EQ (graph_log ().mActors.back (), "Wide");
    // Wide is a root declaration and stays, so only its 300 dependencies are released.
    EXPECT_EQ (graph_log ().mDestroyed.size (), 300u);
}

struct Failing {
    explicit Failing (SyntaxTree& tree) {
        // Declared before the throw, so the edge to W already exists when construction fails.
        tree.stack (ARGV<W> ());
        throw std::runtime_error ("constructor failed");
    }
};

TEST_F (SyntaxTreeDeclare, AFailingConstructorLeavesItsNodeCurrentAndEmpty) {
    ProbeTree tree;
    EXPECT_THROW (tree.stack (ARGV<Failing> ()), std::runtime_error);
    const int64 index = tree.index_of<Failing> ();
    EXPECT_EQ (tree.current_node (), index);
    EXPECT_FALSE (tree.node (index).mValue.exist ());
    EXPECT_EQ (tree.node (index).mChild.length (), 1);
    EXPECT_EQ (tree.node_of<W> ().mParent.length (), 1);
    // The exception left Failing as the current node, and clean requires the root to be current.
    EXPECT_EQ (failed_condition ([&] () { tree.clean (); }), "ix == root_node ()");
}

// Logs when the actor that captured it is destroyed.
struct ActorMark {
    explicit ActorMark (std::string name) : mName (std::move (name)) {}
    // The source's name is cleared explicitly because a moved-from string has no guaranteed
    // content. Only the final holder of the mark then logs, however often the lambda is moved.
    ActorMark (ActorMark&& that) noexcept : mName (std::move (that.mName)) { that.mName.clear (); }
    ~ActorMark () {
        if (!mName.empty ())
            graph_log ().mDestroyed.push_back ("actor of " + mName);
    }
    std::string mName;
};

template <Name NAME, class... DEPS>
struct Marked : Traced {
    explicit Marked (SyntaxTree& tree) : Traced (NAME.mText) {
        (tree.stack (ARGV<DEPS> ()), ...);
        // The mark lives inside the lambda, so its log entry shows when the actor itself is
        // destroyed.
        tree.then ([this, mark = ActorMark (NAME.mText)] () { played (); });
    }
};

using M3 = Marked<"M3">;
using M2 = Marked<"M2", M3>;
using M1 = Marked<"M1", M2>;
using M4 = Marked<"M4", M3>;

TEST_F (SyntaxTreeDeclare, ATreeDestroysNewestFirstAndActorsBeforeTheirStruct) {
    {
        ProbeTree tree;
        tree.stack (ARGV<M1> ());
        tree.stack (ARGV<M4> ());
        tree.play ();
    }
    // Nodes are created in the order M1, M2, M3, M4, as each constructor declares its dependencies
    // and M4 reuses M3. Without clean, play releases nothing, so all four go in reverse at the
    // tree's end.
    EXPECT_EQ (graph_log ().mDestroyed, (std::vector<std::string>{"actor of M4", "M4", "actor of M3", "M3",
                                                                  "actor of M2", "M2", "actor of M1", "M1"}));
}

TEST_F (SyntaxTreeDeclare, AReleaseDestroysTheActorBeforeTheStruct) {
    ProbeTree tree;
    tree.stack (ARGV<M2> ());
    tree.clean ();
    tree.play ();
    EXPECT_EQ (graph_log ().mDestroyed, (std::vector<std::string>{"actor of M3", "M3"}));
    // The release destroys only the actor and the struct: the node record remains, still marked as
    // played and linked to M2.
    EXPECT_TRUE (tree.node_of<M3> ().mPlayed);
    EXPECT_EQ (tree.node_of<M3> ().mParent.length (), 1);
}

} // namespace
} // namespace functional_test
