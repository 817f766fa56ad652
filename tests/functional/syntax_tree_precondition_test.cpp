// Every misuse of the graph fails with its own condition text. The last rows
// put a node into a state that no sequence of calls reaches, to show the
// guard that is left for it.

#include "graph_support.hpp"

#include <functional>
#include <string>

namespace functional_test {
namespace {

using Leaf = Step<"Leaf">;
using Body = std::function<void (ProbeTree&)>;

// Runs the row's code in its constructor, with its own node current.
template <int K>
struct Inside {
    // A static member, because the tree constructs the struct itself and a row has no instance to
    // hand code to. Rows share the same Inside<0>::sBody, so each assigns it before the stack call
    // that runs the constructor.
    static inline Body sBody;
    // The downcast holds because the tree in the test below is created as a ProbeTree. With a
    // plain SyntaxTree it would be undefined behaviour.
    explicit Inside (SyntaxTree& tree) { sBody (static_cast<ProbeTree&> (tree)); }
};

// Runs the row's code in its second-stage actor.
struct InActor {
    static inline Body sBody;
    explicit InActor (SyntaxTree& tree) {
        // The constructor only registers the lambda, so a misuse in sBody surfaces during play,
        // not during stack. The tree is captured by reference and has to outlive the actor.
        tree.then ([&tree] () { sBody (static_cast<ProbeTree&> (tree)); });
    }
};

// Runs the row's code in its first-stage actor; Leaf is offered, Required is
// taken for sure.
struct InOnce {
    static inline Body sBody;
    explicit InOnce (SyntaxTree& tree) {
        // Both declarations have to precede once: a maybe after once fails by itself, as the row
        // "maybe after once" shows, and would hide the misuse under test.
        tree.maybe (ARGV<Leaf> ());
        tree.stack (ARGV<Step<"Required">> ());
        tree.once ([&tree] () { sBody (static_cast<ProbeTree&> (tree)); });
    }
};

// A node fed from outside.
struct Fed : Traced {
    std::string mText;
    // Traced is given the name as text, here the same as the struct's.
    explicit Fed (SyntaxTree& tree) : Traced ("Fed") {
        // The mark comes before then, since marking a node that already has an actor is a misuse
        // with its own row below.
        tree.mark_as_iteration ();
        // The value is read in the actor because later requires a playing node. The lambda keeps
        // this, so the object must stay at the address where it was constructed.
        tree.then ([this, &tree] () { mText = tree.later (ARGV<std::string> ()); });
    }
};

// CycleA and CycleB name each other, so one has to be declared ahead and the constructor of CycleA
// is defined once both types are complete.
struct CycleB;
struct CycleA {
    explicit CycleA (SyntaxTree& tree);
};
struct CycleB {
    explicit CycleB (SyntaxTree& tree) { tree.stack (ARGV<CycleA> ()); }
};
CycleA::CycleA (SyntaxTree& tree) {
    tree.stack (ARGV<CycleB> ());
}

struct MaybeCycleB;
struct MaybeCycleA {
    explicit MaybeCycleA (SyntaxTree& tree);
};
struct MaybeCycleB {
    explicit MaybeCycleB (SyntaxTree& tree) { tree.stack (ARGV<MaybeCycleA> ()); }
};
// Same loop as above, but this edge is optional: MaybeCycleA offers MaybeCycleB, which requires
// MaybeCycleA. The row expects the same condition text as for the fully required cycle.
MaybeCycleA::MaybeCycleA (SyntaxTree& tree) {
    tree.maybe (ARGV<MaybeCycleB> ());
}

struct Row {
    const char* mMisuse;
    Body mMisuseOn;
    // Compared as exact text, including spaces and the names ix and iy, so renaming a variable in
    // a guard of the tree means editing the rows here.
    const char* mCondition;
};

// The current node of a constructor, looked at by the crafted rows.
SyntaxTree::NODE& self (ProbeTree& t) {
    // Returns a reference so that a row can overwrite the node's flags. Called directly from a
    // row, with no constructor running, it gives the root.
    return t.node (t.current_node ());
}

// In the stack, maybe and redo rows, ix is the node making the call and iy the node of the type
// named in ARGV. Where a call breaks several rules at once, the expected text also pins which
// guard is checked first.
const Row ROWS[] = {
    // stack
    {"stack after then in a constructor",
     [] (ProbeTree& t) {
         Inside<0>::sBody = [] (ProbeTree& u) {
             // An empty actor is enough: what the guard looks at is that an actor exists, not what
             // it does.
             u.then ([] () {});
             u.stack (ARGV<Leaf> ());
         };
         t.stack (ARGV<Inside<0>> ());
     },
     "!(mTree[ix].mActor.exist ())"},
    {"stack from a second-stage actor",
     [] (ProbeTree& t) {
         InActor::sBody = [] (ProbeTree& u) { u.stack (ARGV<Leaf> ()); };
         t.stack (ARGV<InActor> ());
         t.play ();
     },
     "!(mTree[ix].mActor.exist ())"},
    {"a struct that declares its own type",
     [] (ProbeTree& t) {
         Inside<0>::sBody = [] (ProbeTree& u) { u.stack (ARGV<Inside<0>> ()); };
         t.stack (ARGV<Inside<0>> ());
     },
     "ix != iy"},
    {"first-stage actor takes what was never offered",
     [] (ProbeTree& t) {
         // Stranger was neither offered nor required by InOnce, so its node has no parent link
         // back to the caller.
         InOnce::sBody = [] (ProbeTree& u) { u.stack (ARGV<Step<"Stranger">> ()); };
         t.stack (ARGV<InOnce> ());
         t.play ();
     },
     "mTree[iy].mParent.find (ix) != VAR_NONE"},
    {"first-stage actor takes a required dependency again",
     [] (ProbeTree& t) {
         // Required does have InOnce as a parent, which gets it past the guard of the previous
         // row. It was declared with stack rather than maybe, so the caller's mMaybe has no entry
         // for it.
         InOnce::sBody = [] (ProbeTree& u) { u.stack (ARGV<Step<"Required">> ()); };
         t.stack (ARGV<InOnce> ());
         t.play ();
     },
     "mTree[ix].mMaybe.find (iy) != VAR_NONE"},
    {"declaring a node that played and was released",
     [] (ProbeTree& t) {
         t.stack (ARGV<Step<"A", Leaf>> ());
         t.clean ();
         t.play ();
         // B is new and has not played, so the flag that fails belongs to Leaf, which played as a
         // dependency of A.
         t.stack (ARGV<Step<"B", Leaf>> ());
     },
     "!(mTree[iy].mOncePlayed)"},
    // maybe
    {"maybe after once",
     [] (ProbeTree& t) {
         Inside<0>::sBody = [] (ProbeTree& u) {
             u.once ([] () {});
             u.maybe (ARGV<Leaf> ());
         };
         t.stack (ARGV<Inside<0>> ());
     },
     "!(mTree[ix].mOnceActor.exist ())"},
    {"maybe after then",
     [] (ProbeTree& t) {
         Inside<0>::sBody = [] (ProbeTree& u) {
             u.then ([] () {});
             u.maybe (ARGV<Leaf> ());
         };
         t.stack (ARGV<Inside<0>> ());
     },
     "!(mTree[ix].mActor.exist ())"},
    {"maybe of its own type",
     [] (ProbeTree& t) {
         Inside<0>::sBody = [] (ProbeTree& u) { u.maybe (ARGV<Inside<0>> ()); };
         t.stack (ARGV<Inside<0>> ());
     },
     "ix != iy"},
    // redo
    {"redo from a second-stage actor",
     [] (ProbeTree& t) {
         InActor::sBody = [] (ProbeTree& u) { u.redo (ARGV<Fed> (), std::string ("x")); };
         t.stack (ARGV<InActor> ());
         // Declaring Fed constructs and marks it, which rules out the mIsIteration failure on the
         // target. Nothing feeds it, so the row relies on InActor playing first; otherwise Fed's
         // own later call would fail with the mLater condition.
         t.stack (ARGV<Fed> ());
         t.play ();
     },
     "!(mTree[ix].mActor.exist ())"},
    {"redo inside a function node",
     [] (ProbeTree& t) {
         Inside<0>::sBody = [] (ProbeTree& u) {
             u.mark_as_function ();
             // Fed was not constructed in this row, so the target would fail its guard too. The
             // expected text shows that the caller's state is checked first.
             u.redo (ARGV<Fed> (), std::string ("x"));
         };
         t.stack (ARGV<Inside<0>> ());
     },
     "!(mTree[ix].mIsFunction)"},
    {"redo inside an iteration node",
     [] (ProbeTree& t) {
         Inside<0>::sBody = [] (ProbeTree& u) {
             u.mark_as_iteration ();
             u.redo (ARGV<Fed> (), std::string ("x"));
         };
         t.stack (ARGV<Inside<0>> ());
     },
     "!(mTree[ix].mIsIteration)"},
    {"redo after the node played",
     [] (ProbeTree& t) {
         // Static, so the string is still alive when play runs Fed's actor, which reads the fed
         // value.
         static const std::string path = "/a/";
         t.stack (ARGV<Fed> ());
         // This first redo is valid and gives Fed its value. Without it, play would already fail
         // on mLater and the second redo would not be reached.
         t.redo (ARGV<Fed> (), path);
         t.play ();
         t.redo (ARGV<Fed> (), path);
     },
     "!(mTree[iy].mPlayed)"},
    {"redo of its own type",
     [] (ProbeTree& t) {
         // The node is not marked as an iteration either, so the self check has to come before the
         // mIsIteration check on the target.
         Inside<0>::sBody = [] (ProbeTree& u) { u.redo (ARGV<Inside<0>> (), std::string ("x")); };
         t.stack (ARGV<Inside<0>> ());
     },
     "ix != iy"},
    {"redo before the struct was constructed", [] (ProbeTree& t) { t.redo (ARGV<Fed> (), std::string ("x")); },
     "mTree[iy].mIsIteration"},
    {"redo of a node that is not deeper",
     [] (ProbeTree& t) {
         Inside<0>::sBody = [] (ProbeTree& u) { u.redo (ARGV<Fed> (), std::string ("x")); };
         // Fed is declared first so that it is constructed and marked when the body of Inside<0>
         // runs. Both are direct dependencies of the root, so the caller is not above its target
         // and the strict comparison fails.
         t.stack (ARGV<Fed> ());
         t.stack (ARGV<Inside<0>> ());
     },
     "mTree[ix].mDepth < mTree[iy].mDepth"},
    // later
    {"later at the root", [] (ProbeTree& t) { t.later (ARGV<std::string> ()); }, "ix != root_node ()"},
    {"later in a constructor",
     [] (ProbeTree& t) {
         Inside<0>::sBody = [] (ProbeTree& u) {
             // The mark keeps the mIsIteration guard satisfied, leaving the missing play as the
             // cause of the failure.
             u.mark_as_iteration ();
             u.later (ARGV<std::string> ());
         };
         t.stack (ARGV<Inside<0>> ());
     },
     "mTree[ix].mPlaying"},
    {"later in a node that is not fed",
     [] (ProbeTree& t) {
         InActor::sBody = [] (ProbeTree& u) { u.later (ARGV<std::string> ()); };
         t.stack (ARGV<InActor> ());
         t.play ();
     },
     "mTree[ix].mIsIteration"},
    {"later when nothing was fed",
     [] (ProbeTree& t) {
         // Declaring Fed succeeds, as its constructor only marks and registers. The failure comes
         // from its actor during play.
         t.stack (ARGV<Fed> ());
         t.play ();
     },
     "mTree[ix].mLater.exist ()"},
    // once and then
    {"once at the root", [] (ProbeTree& t) { t.once ([] () {}); }, "ix != root_node ()"},
    {"once twice",
     [] (ProbeTree& t) {
         Inside<0>::sBody = [] (ProbeTree& u) {
             u.once ([] () {});
             u.once ([] () {});
         };
         t.stack (ARGV<Inside<0>> ());
     },
     "!(mTree[ix].mOnceActor.exist ())"},
    {"once after then",
     [] (ProbeTree& t) {
         Inside<0>::sBody = [] (ProbeTree& u) {
             u.then ([] () {});
             u.once ([] () {});
         };
         t.stack (ARGV<Inside<0>> ());
     },
     "!(mTree[ix].mActor.exist ())"},
    {"once in a function node",
     [] (ProbeTree& t) {
         Inside<0>::sBody = [] (ProbeTree& u) {
             u.mark_as_function ();
             u.once ([] () {});
         };
         t.stack (ARGV<Inside<0>> ());
     },
     "!(mTree[ix].mIsFunction)"},
    {"once in an iteration node",
     [] (ProbeTree& t) {
         Inside<0>::sBody = [] (ProbeTree& u) {
             u.mark_as_iteration ();
             u.once ([] () {});
         };
         t.stack (ARGV<Inside<0>> ());
     },
     "!(mTree[ix].mIsIteration)"},
    {"then at the root", [] (ProbeTree& t) { t.then ([] () {}); }, "ix != root_node ()"},
    {"then twice",
     [] (ProbeTree& t) {
         Inside<0>::sBody = [] (ProbeTree& u) {
             u.then ([] () {});
             u.then ([] () {});
         };
         t.stack (ARGV<Inside<0>> ());
     },
     "!(mTree[ix].mActor.exist ())"},
    // marks
    {"mark_as_iteration at the root", [] (ProbeTree& t) { t.mark_as_iteration (); }, "ix != root_node ()"},
    {"mark_as_iteration after once",
     [] (ProbeTree& t) {
         Inside<0>::sBody = [] (ProbeTree& u) {
             u.once ([] () {});
             u.mark_as_iteration ();
         };
         t.stack (ARGV<Inside<0>> ());
     },
     "!(mTree[ix].mOnceActor.exist ())"},
    {"mark_as_iteration after then",
     [] (ProbeTree& t) {
         Inside<0>::sBody = [] (ProbeTree& u) {
             u.then ([] () {});
             u.mark_as_iteration ();
         };
         t.stack (ARGV<Inside<0>> ());
     },
     "!(mTree[ix].mActor.exist ())"},
    {"mark_as_function at the root", [] (ProbeTree& t) { t.mark_as_function (); }, "ix != root_node ()"},
    {"mark_as_function after once",
     [] (ProbeTree& t) {
         Inside<0>::sBody = [] (ProbeTree& u) {
             u.once ([] () {});
             u.mark_as_function ();
         };
         t.stack (ARGV<Inside<0>> ());
     },
     "!(mTree[ix].mOnceActor.exist ())"},
    {"mark_as_function after then",
     [] (ProbeTree& t) {
         Inside<0>::sBody = [] (ProbeTree& u) {
             u.then ([] () {});
             u.mark_as_function ();
         };
         t.stack (ARGV<Inside<0>> ());
     },
     "!(mTree[ix].mActor.exist ())"},
    // cycles
    {"a cycle of required dependencies", [] (ProbeTree& t) { t.stack (ARGV<CycleA> ()); }, "i != curr"},
    {"a cycle through an optional dependency", [] (ProbeTree& t) { t.stack (ARGV<MaybeCycleA> ()); }, "i != curr"},
    // clean
    {"clean in a constructor",
     [] (ProbeTree& t) {
         // While the constructor runs, the current node is Inside<0> and not the root, which is
         // where clean has to be called from.
         Inside<0>::sBody = [] (ProbeTree& u) { u.clean (); };
         t.stack (ARGV<Inside<0>> ());
     },
     "ix == root_node ()"},
    {"clean in an actor",
     [] (ProbeTree& t) {
         InActor::sBody = [] (ProbeTree& u) { u.clean (); };
         t.stack (ARGV<InActor> ());
         t.play ();
     },
     "ix == root_node ()"},

    // States that no sequence of calls reaches.
    {"stack from a node that played its first stage",
     [] (ProbeTree& t) {
         self (t).mOncePlayed = true;
         t.stack (ARGV<Leaf> ());
     },
     "!(mTree[ix].mOncePlayed)"},
    {"constructing a node that played only its second stage",
     [] (ProbeTree& t) {
         // The flag is set before the first stack of Leaf. mOncePlayed is left alone, since a set
         // mOncePlayed would trip the guard that the release row above expects.
         t.node (t.find_node<Leaf> ()).mPlayed = true;
         t.stack (ARGV<Leaf> ());
     },
     "!(mTree[iy].mPlayed)"},
    {"maybe from a playing node",
     [] (ProbeTree& t) {
         self (t).mPlaying = true;
         t.maybe (ARGV<Leaf> ());
     },
     "!(mTree[ix].mPlaying)"},
    {"redo from a node that played its first stage",
     [] (ProbeTree& t) {
         self (t).mOncePlayed = true;
         t.redo (ARGV<Fed> (), std::string ("x"));
     },
     "!(mTree[ix].mOncePlayed)"},
    {"once from a playing node",
     [] (ProbeTree& t) {
         Inside<0>::sBody = [] (ProbeTree& u) {
             // Done inside a constructor because once at the root fails on ix != root_node ()
             // instead. The same holds for the then and mark rows that follow.
             self (u).mPlaying = true;
             u.once ([] () {});
         };
         t.stack (ARGV<Inside<0>> ());
     },
     "!(mTree[ix].mPlaying)"},
    {"then after the first stage",
     [] (ProbeTree& t) {
         Inside<0>::sBody = [] (ProbeTree& u) {
             self (u).mOncePlayed = true;
             u.then ([] () {});
         };
         t.stack (ARGV<Inside<0>> ());
     },
     "!(mTree[ix].mOncePlayed)"},
    {"mark_as_iteration in a playing node",
     [] (ProbeTree& t) {
         Inside<0>::sBody = [] (ProbeTree& u) {
             self (u).mPlaying = true;
             u.mark_as_iteration ();
         };
         t.stack (ARGV<Inside<0>> ());
     },
     "!(mTree[ix].mPlaying)"},
    {"mark_as_function in a playing node",
     [] (ProbeTree& t) {
         Inside<0>::sBody = [] (ProbeTree& u) {
             self (u).mPlaying = true;
             u.mark_as_function ();
         };
         t.stack (ARGV<Inside<0>> ());
     },
     "!(mTree[ix].mPlaying)"},
    {"a queued node without struct",
     [] (ProbeTree& t) {
         t.stack (ARGV<Leaf> ());
         // Leaf stays queued from the stack call while its struct is emptied by hand, so play
         // meets a node with nothing to run.
         t.node_of<Leaf> ().mValue = QOB::AnyRef<void> ();
         t.play ();
     },
     "mTree[iy].mValue.exist ()"},
    {"a node ready for release still in play",
     [] (ProbeTree& t) {
         t.stack (ARGV<Step<"A", Leaf>> ());
         t.play ();
         // After play, A no longer needs Leaf, so clean would release it. The flag set by hand
         // makes Leaf look as if its actor were still running.
         t.node_of<Leaf> ().mPlaying = true;
         t.clean ();
     },
     "!(mTree[ix].mPlaying)"},
};

TEST (SyntaxTreePreconditions, EachMisuseFailsWithItsCondition) {
    for (const Row& i : ROWS) {
        reset_graph_log ();
        // A new tree for each row, since flags, actors and nodes left by one misuse would change
        // which guard the next one hits.
        ProbeTree tree;
        // EXPECT_EQ lets the loop go on after a mismatch, and the mMisuse text tells which row it
        // was.
        EXPECT_EQ (failed_condition ([&] () { i.mMisuseOn (tree); }), i.mCondition) << i.mMisuse;
    }
}

} // namespace
} // namespace functional_test
