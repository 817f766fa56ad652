// The reconstruction step's graph with dummy actors: the order in which
// initialize and run play it, what run releases and when, and what is left
// for the tree's end, with and without "caches/vision.json".

#include "reconstruction_graph_fixture.hpp"

#include <memory>

namespace functional_test::reconstruction {
namespace {

class ReconstructionGraph : public ::testing::Test {
protected:
    void SetUp () override { reset_graph_log (); }

    // Plays initialize and run; the log then holds what run released.
    void play_both_phases (const bool has_vision_json) {
        graph_log ().mHasVisionJson = has_vision_json;
        initialize_graph (*mTree, mWorkingPath);
        EXPECT_EQ (graph_log ().mActors, INITIALIZE_ACTORS);
        EXPECT_TRUE (graph_log ().mDestroyed.empty ());
        graph_log ().mActors.clear ();
        run_graph (*mTree);
    }

    // Destroys the tree and returns what went with it.
    Names end_of_tree () {
        graph_log ().mDestroyed.clear ();
        mTree.reset ();
        return graph_log ().mDestroyed;
    }

    const std::string mWorkingPath = "/work/project/";
    std::unique_ptr<ProbeTree> mTree = std::make_unique<ProbeTree> ();
};

TEST_F (ReconstructionGraph, WithoutVisionJsonRunsTheLibraryPartInsideVOLMOMain) {
    play_both_phases (false);
    EXPECT_EQ (graph_log ().mActors, RUN_ACTORS);
    EXPECT_EQ (graph_log ().mDestroyed, RUN_RELEASES);
    EXPECT_EQ (mTree->node_count (), 21);
    EXPECT_EQ (mTree->node_of<VAR_mWorkingPath> ().mMaybe.length (), 0);
    EXPECT_EQ (mTree->current_node (), mTree->root_node ());
    EXPECT_EQ (end_of_tree (), TREE_END);
}

TEST_F (ReconstructionGraph, WithVisionJsonLetsBothSubActionsGo) {
    play_both_phases (true);
    EXPECT_EQ (graph_log ().mActors, RUN_ACTORS_ALREADY_DONE);
    EXPECT_EQ (graph_log ().mDestroyed, RUN_RELEASES_ALREADY_DONE);
    EXPECT_EQ (mTree->node_of<ACT_mVOLMOMain_mEnable> ().mParent.length (), 0);
    EXPECT_FALSE (mTree->node_of<CON_mVOLMOType> ().mPlayed);
    EXPECT_EQ (end_of_tree (), TREE_END_ALREADY_DONE);
}

// The shape behind those orders: groups follow the order of the root
// declarations, and the optional sub-action pushes the shared nodes deeper.
TEST_F (ReconstructionGraph, GroupsAndDepthsAfterTheDeclarationsOfRun) {
    graph_log ().mHasVisionJson = false;
    initialize_graph (*mTree, mWorkingPath);
    EXPECT_EQ (mTree->node_of<VAR_mWorkingPath> ().mDepth, 3);
    mTree->stack (ARGV<ACT_mWorkingPath> ());
    mTree->stack (ARGV<ACT_mVOLMOMain> ());
    mTree->stack (ARGV<ACT_mResultsUpdownDire> ());
    mTree->stack (ARGV<ACT_mUploadPart3Json> ());
    mTree->stack (ARGV<ACT_mResultsSFMARDire> ());
    mTree->stack (ARGV<ACT_mUploadPart9Json> ());
    mTree->stack (ARGV<ACT_mProjectJson> ());
    struct Expected {
        int64 mIndex;
        int64 mGroup;
        int64 mDepth;
    };
    const Expected table[] = {
        {mTree->index_of<CON_mEnableProcess> (), 0, 1},    {mTree->index_of<CON_mSplitDataJson> (), 0, 4},
        {mTree->index_of<VAR_mWorkingPath> (), 0, 5},      {mTree->index_of<ACT_mWorkingPath> (), 1, 1},
        {mTree->index_of<ACT_mVOLMOMain> (), 2, 1},        {mTree->index_of<ACT_mVOLMOMain_mEnable> (), 2, 2},
        {mTree->index_of<CON_mVOLMOType> (), 2, 3},        {mTree->index_of<CON_mVOLMOHandle> (), 2, 3},
        {mTree->index_of<CON_mHasVisionJson> (), 2, 2},    {mTree->index_of<ACT_mResultsUpdownDire> (), 3, 1},
        {mTree->index_of<CON_mEnumUpdownFile> (), 3, 2},   {mTree->index_of<ACT_mUploadPart3Json> (), 4, 1},
        {mTree->index_of<ACT_mResultsSFMARDire> (), 5, 1}, {mTree->index_of<ACT_mUploadPart9Json> (), 6, 1},
        {mTree->index_of<ACT_mProjectJson> (), 7, 1},      {mTree->index_of<CON_mSetting> (), 7, 2},
        {mTree->index_of<CON_mSettingXml> (), 7, 3},       {mTree->index_of<CON_mProject> (), 7, 2},
    };
    for (const Expected& i : table) {
        EXPECT_EQ (mTree->node (i.mIndex).mGroup, i.mGroup) << "node " << i.mIndex;
        EXPECT_EQ (mTree->node (i.mIndex).mDepth, i.mDepth) << "node " << i.mIndex;
    }
    // Twelve dependants hold the working path.
    EXPECT_EQ (mTree->node_of<VAR_mWorkingPath> ().mParent.length (), 12);
    mTree->clean ();
    EXPECT_TRUE (graph_log ().mDestroyed.empty ());
}

} // namespace
} // namespace functional_test::reconstruction
