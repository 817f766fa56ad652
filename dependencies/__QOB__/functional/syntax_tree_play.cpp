// SyntaxTree: queuing, playing and releasing. Actors may add nodes and so
// move the node list; no reference to a node is held across an actor.

#include "functional/syntax_tree.hpp"

namespace QOB {

bool SyntaxTree::ready_for_release (const int64& index) const {
    return mTree[index].mParent.length () <= mTree[index].mDoneParents;
}

void SyntaxTree::release_node (const int64& index) {
    NODE& node = mTree[index];
    node.mActor = Function<void ()> ();
    node.mOnceActor = Function<void ()> ();
    node.mValue = AnyRef<void> ();
}

void SyntaxTree::schedule (const int64& index) {
    mWalkQueue.clear ();
    for (const int64& i : mTree[index].mChild) {
        if (!mTree[i].mPlaying && !mTree[i].mPlayed)
            mWalkQueue.add (i);
    }
    while (!mWalkQueue.empty ()) {
        const int64 iy = mWalkQueue.get (mWalkQueue.head ());
        mWalkQueue.take ();
        NODE& node = mTree[iy];
        mPlayQueue.add (Array<int64, ARGC<2>>{node.mGroup, -node.mDepth}, iy);
        for (const int64& i : node.mChild) {
            if (!mTree[i].mPlaying && !mTree[i].mPlayed)
                mWalkQueue.add (i);
        }
        node.mPlaying = true;
    }
}

// One stage per turn: after a first stage the top is looked at again, so
// what the first-stage actor took plays before the second stage.
void SyntaxTree::play () {
    const int64 ix = current_node ();
    schedule (ix);
    while (true) {
        if (mPlayQueue.empty ())
            return;
        const int64 iy = mPlayQueue.head ().mMap;
        // A nested play ends when the work below its node is done.
        if (mTree[iy].mDepth <= mTree[ix].mDepth)
            return;
        if (!mTree[iy].mOncePlayed) {
            dynamic_assert (mTree[iy].mValue.exist ());
            if (mTree[iy].mOnceActor.exist ()) {
                mNodeStack.add (iy);
                mTree[iy].mOnceActor.invoke ();
                mNodeStack.pop ();
            }
            mTree[iy].mOncePlayed = true;
            mTree[iy].mDoneParents = 0;
            // Optional dependencies the actor did not take are let go.
            for (const int64& j : mTree[iy].mMaybe) {
                if (mTree[iy].mChild.find (j) != VAR_NONE)
                    continue;
                mTree[j].mParent.remove (mTree[j].mParent.find (iy));
                if (ready_for_release (j))
                    mReleaseQueue.add (j);
            }
            mTree[iy].mMaybe.clear ();
            schedule (iy);
            continue;
        }
        if (!mTree[iy].mPlayed) {
            dynamic_assert (mTree[iy].mValue.exist ());
            if (mTree[iy].mActor.exist ()) {
                mNodeStack.add (iy);
                mTree[iy].mActor.invoke ();
                mNodeStack.pop ();
            }
            mTree[iy].mPlayed = true;
            mTree[iy].mDoneParents = 0;
            // A function or iteration node is finished with its dependencies
            // only when it is released itself.
            if (!mTree[iy].mIsFunction && !mTree[iy].mIsIteration) {
                for (const int64& c : mTree[iy].mChild) {
                    mTree[c].mDoneParents++;
                    if (ready_for_release (c))
                        mReleaseQueue.add (c);
                }
            }
        }
        mPlayQueue.take ();
        mTree[iy].mPlaying = false;
        play_clean ();
    }
}

void SyntaxTree::play_clean () {
    if (!mCleanFlag.exist () || !mCleanFlag.to ())
        return;
    while (!mReleaseQueue.empty ()) {
        const int64 ix = mReleaseQueue.get (mReleaseQueue.head ());
        mReleaseQueue.take ();
        dynamic_assert (!(mTree[ix].mPlaying));
        // A node without struct was released before: passing the release on
        // again would count its dependencies twice and free them while
        // another dependant still needs them.
        if (!mTree[ix].mValue.exist ())
            continue;
        if (mTree[ix].mIsFunction || mTree[ix].mIsIteration) {
            for (const int64& c : mTree[ix].mChild) {
                mTree[c].mDoneParents++;
                if (ready_for_release (c))
                    mReleaseQueue.add (c);
            }
        }
        release_node (ix);
    }
}

void SyntaxTree::clean () {
    const int64 ix = current_node ();
    dynamic_assert (ix == root_node ());
    mCleanFlag = AutoRef<bool>::make (true);
    mReleaseQueue.clear ();
    const int64 count = mTree.length ();
    for (int64 i = 1; i < count; i++) {
        if (ready_for_release (i))
            mReleaseQueue.add (i);
    }
    play_clean ();
}

} // namespace QOB
