// SyntaxTree: the root, the actors and marks of the current node, and the
// depth and group bookkeeping behind every new edge.

#include "functional/syntax_tree.hpp"

namespace QOB {

namespace {

// Room for this many members before a node's set grows.
constexpr int64 NODE_SET_SIZE = 32;

} // namespace

SyntaxTree::NODE::NODE (const int64& type_id, const int64& group, const int64& depth)
    : mTypeId (type_id), mIsFunction (false), mIsIteration (false), mPlaying (false), mOncePlayed (false),
      mPlayed (false), mDoneParents (0), mParent (NODE_SET_SIZE), mChild (NODE_SET_SIZE), mMaybe (NODE_SET_SIZE),
      mGroup (group), mDepth (depth) {}

SyntaxTree::SyntaxTree () {
    const int64 root = mTree.add (int64 (0), int64 (0), int64 (0));
    mNodeStack.add (root);
}

int64 SyntaxTree::root_node () const {
    return mNodeStack.get (mNodeStack.head ());
}

int64 SyntaxTree::current_node () const {
    return mNodeStack.get (mNodeStack.tail ());
}

void SyntaxTree::once (Function<void ()>&& actor) {
    const int64 ix = current_node ();
    dynamic_assert (ix != root_node ());
    dynamic_assert (!(mTree[ix].mOnceActor.exist ()));
    dynamic_assert (!(mTree[ix].mActor.exist ()));
    dynamic_assert (!(mTree[ix].mPlaying));
    dynamic_assert (!(mTree[ix].mIsFunction));
    dynamic_assert (!(mTree[ix].mIsIteration));
    mTree[ix].mOnceActor = std::move (actor);
}

void SyntaxTree::then (Function<void ()>&& actor) {
    const int64 ix = current_node ();
    dynamic_assert (ix != root_node ());
    dynamic_assert (!(mTree[ix].mActor.exist ()));
    dynamic_assert (!(mTree[ix].mOncePlayed));
    mTree[ix].mActor = std::move (actor);
}

void SyntaxTree::mark_as_iteration () {
    const int64 ix = current_node ();
    dynamic_assert (ix != root_node ());
    dynamic_assert (!(mTree[ix].mOnceActor.exist ()));
    dynamic_assert (!(mTree[ix].mActor.exist ()));
    dynamic_assert (!(mTree[ix].mPlaying));
    mTree[ix].mIsIteration = true;
}

void SyntaxTree::mark_as_function () {
    const int64 ix = current_node ();
    dynamic_assert (ix != root_node ());
    dynamic_assert (!(mTree[ix].mOnceActor.exist ()));
    dynamic_assert (!(mTree[ix].mActor.exist ()));
    dynamic_assert (!(mTree[ix].mPlaying));
    mTree[ix].mIsFunction = true;
}

// Walks down from the new dependency, last in first out, and stops wherever
// a node is already deep enough and in an early enough group. Every update
// raises a depth, so an edge that closes a cycle leads back to curr.
void SyntaxTree::depth_track (const int64& curr, const int64& parent) {
    mDepthWalk.clear ();
    mDepthWalk.add (Array<int64, ARGC<2>>{curr, parent});
    while (!mDepthWalk.empty ()) {
        const Array<int64, ARGC<2>> edge = mDepthWalk.get (mDepthWalk.tail ());
        mDepthWalk.pop ();
        const int64 ia = edge[0];
        const int64 ib = edge[1];
        NODE& node = mTree[ia];
        const NODE& parent_node = mTree[ib];
        if (node.mGroup <= parent_node.mGroup && node.mDepth >= parent_node.mDepth + 1)
            continue;
        // An edge from the root never moves a node into an earlier group.
        if (ib != root_node () && parent_node.mGroup < node.mGroup)
            node.mGroup = parent_node.mGroup;
        if (node.mDepth < parent_node.mDepth + 1)
            node.mDepth = parent_node.mDepth + 1;
        // A queued node gets an entry with its new key; the old one is
        // dropped when it reaches the top.
        if (node.mPlaying)
            mPlayQueue.add (Array<int64, ARGC<2>>{node.mGroup, -node.mDepth}, ia);
        for (const int64& i : node.mChild) {
            dynamic_assert (i != curr);
            mDepthWalk.add (Array<int64, ARGC<2>>{i, ia});
        }
        for (const int64& i : node.mMaybe) {
            dynamic_assert (i != curr);
            mDepthWalk.add (Array<int64, ARGC<2>>{i, ia});
        }
    }
}

} // namespace QOB
