// Playing and releasing: repeated plays, nodes without actors, shared
// nodes, optional dependencies taken or let go, nested plays, the release
// switch, function and iteration nodes, and what a failing actor leaves.

#include "graph_support.hpp"

#include <stdexcept>
#include <string>
#include <vector>

namespace functional_test {
namespace {

using Names = std::vector<std::string>;

class SyntaxTreePlay : public ::testing::Test {
protected:
    void SetUp () override { reset_graph_log (); }
};

using L = Step<"L">;
using U = Step<"U">;
using T = Step<"T", U>;

TEST_F (SyntaxTreePlay, ASecondPlayRunsNothing) {
    ProbeTree tree;
    tree.stack (ARGV<Step<"A", L>> ());
    tree.play ();
    tree.play ();
    EXPECT_EQ (graph_log ().mActors, (Names{"L", "A"}));
    EXPECT_EQ (tree.current_node (), tree.root_node ());
    EXPECT_FALSE (tree.node_of<L> ().mPlaying);
}

TEST_F (SyntaxTreePlay, ANodeWithoutActorsSettlesAndCountsAsFinished) {
    ProbeTree tree;
    using S = Silent<"S", L>;
    tree.stack (ARGV<Step<"A", S>> ());
    tree.clean ();
    tree.play ();
    EXPECT_EQ (graph_log ().mActors, (Names{"L", "A"}));
    EXPECT_TRUE (tree.node_of<S> ().mPlayed);
    EXPECT_EQ (graph_log ().mDestroyed, (Names{"L", "S"}));
}

TEST_F (SyntaxTreePlay, ANodeOfTwoRootDeclarationsPlaysOnceInTheEarlierGroup) {
    ProbeTree tree;
    using Shared = Step<"Shared">;
    tree.stack (ARGV<Step<"First", Shared>> ());
    tree.stack (ARGV<Step<"Second", L, Shared>> ());
    EXPECT_EQ (tree.node_of<Shared> ().mGroup, 0);
    tree.clean ();
    tree.play ();
    EXPECT_EQ (graph_log ().mActors, (Names{"Shared", "First", "L", "Second"}));
    EXPECT_EQ (graph_log ().mDestroyed, (Names{"L", "Shared"}));
}

// Offers T; its first-stage actor takes it when asked to, and plays at once
// when asked to. A node that takes optionals has no second-stage actor.
struct Chooser : Traced {
    static inline bool sTake = false;
    static inline bool sPlay = false;

    explicit Chooser (SyntaxTree& tree) : Traced ("Chooser") {
        tree.maybe (ARGV<T> ());
        tree.once ([this, &tree] () {
            played ();
            if (!sTake)
                return;
            const Traced& taken = tree.stack (ARGV<T> ());
            if (sPlay) {
                tree.play ();
                taken.expect_played (mName);
            }
        });
    }
};

// Plays after Chooser's second stage.
using Outer = Step<"Outer", Chooser>;

TEST_F (SyntaxTreePlay, ATakenOptionalPlaysBeforeTheSecondStage) {
    for (const bool play_inside : {false, true}) {
        reset_graph_log ();
        Chooser::sTake = true;
        Chooser::sPlay = play_inside;
        ProbeTree tree;
        tree.stack (ARGV<Outer> ());
        tree.stack (ARGV<L> ());
        tree.clean ();
        tree.play ();
        EXPECT_EQ (graph_log ().mActors, (Names{"Chooser", "U", "T", "Outer", "L"})) << play_inside;
        EXPECT_EQ (graph_log ().mDestroyed, (Names{"U", "T", "Chooser"})) << play_inside;
        EXPECT_EQ (tree.stack_depth (), 1);
    }
}

TEST_F (SyntaxTreePlay, AnUntakenOptionalNeverPlaysAndGoesAlone) {
    Chooser::sTake = false;
    {
        ProbeTree tree;
        tree.stack (ARGV<Chooser> ());
        tree.clean ();
        tree.play ();
        EXPECT_EQ (graph_log ().mActors, (Names{"Chooser"}));
        // T is let go; U was T's alone, and T never finished with it.
        EXPECT_EQ (graph_log ().mDestroyed, (Names{"T"}));
        EXPECT_FALSE (tree.node_of<T> ().mPlayed);
        EXPECT_EQ (tree.node_of<T> ().mParent.length (), 0);
        EXPECT_EQ (tree.node_of<Chooser> ().mMaybe.length (), 0);
        EXPECT_EQ (tree.node_of<U> ().mDoneParents, 0);
        // Declared again, T is built anew and plays.
        tree.stack (ARGV<Step<"Again", T>> ());
        tree.play ();
    }
    EXPECT_EQ (graph_log ().mActors, (Names{"Chooser", "U", "T", "Again"}));
    EXPECT_EQ (graph_log ().mDestroyed, (Names{"T", "U", "T", "Again", "Chooser"}));
}

// T is reached from the earlier group through the optional edge, so it
// plays ahead of Chooser; it goes once its other dependant is done.
TEST_F (SyntaxTreePlay, AnUntakenOptionalWaitsForItsOtherDependant) {
    Chooser::sTake = false;
    ProbeTree tree;
    tree.stack (ARGV<Chooser> ());
    tree.stack (ARGV<Step<"Other", T>> ());
    tree.clean ();
    tree.play ();
    EXPECT_EQ (graph_log ().mActors, (Names{"U", "T", "Chooser", "Other"}));
    EXPECT_EQ (graph_log ().mDestroyed, (Names{"U", "T"}));
}

// Its second-stage actor plays the tree again.
struct Replays : Traced {
    explicit Replays (SyntaxTree& tree) : Traced ("Replays") {
        tree.stack (ARGV<L> ());
        tree.then ([this, &tree] () {
            played ();
            tree.play ();
            EXPECT_EQ (graph_log ().mActors, (Names{"L", "Replays"}));
        });
    }
};

TEST_F (SyntaxTreePlay, PlayFromASecondStageActorReturnsAtOnce) {
    ProbeTree tree;
    tree.stack (ARGV<Replays> ());
    tree.stack (ARGV<Step<"Later">> ());
    tree.play ();
    EXPECT_EQ (graph_log ().mActors, (Names{"L", "Replays", "Later"}));
}

TEST_F (SyntaxTreePlay, CleanSwitchesReleaseOnCountingTodaysDependants) {
    ProbeTree tree;
    using Mid = Step<"Mid", L>;
    tree.stack (ARGV<Step<"A", Mid>> ());
    tree.play ();
    EXPECT_TRUE (graph_log ().mDestroyed.empty ());
    // Mid gains a dependant after it played: it must stay for it.
    tree.stack (ARGV<Step<"B", Mid>> ());
    tree.clean ();
    EXPECT_EQ (graph_log ().mDestroyed, (Names{"L"}));
    tree.play ();
    EXPECT_EQ (graph_log ().mActors, (Names{"L", "Mid", "A", "B"}));
    EXPECT_EQ (graph_log ().mDestroyed, (Names{"L", "Mid"}));
}

// Calls the function node when it plays, which needs the function's own
// dependency alive.
template <Name NAME, class F>
struct Caller : Traced {
    explicit Caller (SyntaxTree& tree) : Traced (NAME.mText) {
        const F& callee = tree.stack (ARGV<F> ());
        tree.then ([this, &callee] () {
            callee.call (mName);
            played ();
        });
    }
};

TEST_F (SyntaxTreePlay, AFunctionNodeKeepsItsDependenciesUntilItGoes) {
    ProbeTree tree;
    using D = Step<"D">;
    using F = Callable<"F", D>;
    tree.stack (ARGV<Caller<"First", F>> ());
    tree.stack (ARGV<Caller<"Second", F>> ());
    tree.clean ();
    tree.play ();
    EXPECT_EQ (graph_log ().mActors, (Names{"D", "F", "First", "Second"}));
    EXPECT_EQ (graph_log ().mDestroyed, (Names{"F", "D"}));
}

struct FedNode : Traced {
    explicit FedNode (SyntaxTree& tree) : Traced ("FedNode") {
        tree.mark_as_iteration ();
        const auto& step = tree.stack (ARGV<Step<"D">> ());
        tree.then ([this, &step, &tree] () {
            step.expect_played (mName);
            mValueRead = tree.later (ARGV<std::string> ());
            played ();
        });
    }
    std::string mValueRead;
};

TEST_F (SyntaxTreePlay, AnIterationNodeKeepsItsDependenciesUntilItGoes) {
    ProbeTree tree;
    tree.stack (ARGV<FedNode> ());
    const std::string path = "/fed/";
    tree.redo (ARGV<FedNode> (), path);
    tree.stack (ARGV<Step<"Reader", FedNode>> ());
    tree.clean ();
    tree.play ();
    EXPECT_EQ (graph_log ().mActors, (Names{"D", "FedNode", "Reader"}));
    // FedNode is a root declaration and is never released, so D stays too.
    EXPECT_TRUE (graph_log ().mDestroyed.empty ());
}

// A released function node must not count its dependencies twice when the
// release queue is rebuilt by a later clean: D still has a dependant.
TEST_F (SyntaxTreePlay, ASecondCleanDoesNotReleaseWhatAnotherDependantNeeds) {
    ProbeTree tree;
    using D = Step<"D">;
    using F = Callable<"F", D>;
    tree.stack (ARGV<Caller<"First", F>> ());
    tree.play ();
    tree.stack (ARGV<Step<"Second", D>> ());
    tree.clean ();
    EXPECT_EQ (graph_log ().mDestroyed, (Names{"F"}));
    tree.clean ();
    EXPECT_EQ (graph_log ().mDestroyed, (Names{"F"}));
    tree.play ();
    EXPECT_EQ (graph_log ().mActors, (Names{"D", "F", "First", "Second"}));
    EXPECT_EQ (graph_log ().mDestroyed, (Names{"F", "D"}));
}

struct Throws : Traced {
    explicit Throws (SyntaxTree& tree) : Traced ("Throws") {
        tree.stack (ARGV<L> ());
        tree.then ([] () { throw std::runtime_error ("actor failed"); });
    }
};

TEST_F (SyntaxTreePlay, AFailingActorLeavesItsNodeCurrentAndInPlay) {
    ProbeTree tree;
    tree.stack (ARGV<Throws> ());
    tree.stack (ARGV<Step<"After">> ());
    tree.clean ();
    EXPECT_THROW (tree.play (), std::runtime_error);
    const int64 index = tree.index_of<Throws> ();
    EXPECT_EQ (tree.current_node (), index);
    EXPECT_TRUE (tree.node (index).mPlaying);
    EXPECT_TRUE (tree.node (index).mOncePlayed);
    EXPECT_FALSE (tree.node (index).mPlayed);
    EXPECT_EQ (graph_log ().mActors, (Names{"L"}));
    EXPECT_TRUE (graph_log ().mDestroyed.empty ());
    EXPECT_EQ (failed_condition ([&] () { tree.clean (); }), "ix == root_node ()");
}

// A failure under a nested play passes out through the first-stage actor.
struct TakesThrows {
    explicit TakesThrows (SyntaxTree& tree) {
        tree.maybe (ARGV<Throws> ());
        tree.once ([&tree] () {
            tree.stack (ARGV<Throws> ());
            tree.play ();
            ADD_FAILURE () << "the nested play returned";
        });
    }
};

TEST_F (SyntaxTreePlay, AFailureInANestedPlayPassesThroughUnchanged) {
    ProbeTree tree;
    tree.stack (ARGV<TakesThrows> ());
    try {
        tree.play ();
        ADD_FAILURE () << "play returned";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ (e.what (), "actor failed");
    }
    EXPECT_EQ (tree.current_node (), tree.index_of<Throws> ());
    EXPECT_EQ (tree.stack_depth (), 3);
    EXPECT_FALSE (tree.node_of<TakesThrows> ().mOncePlayed);
}

} // namespace
} // namespace functional_test
