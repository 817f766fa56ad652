#pragma once

// SyntaxTree: the dependency graph on which a step declares its nodes. Each
// node struct type has one node; its constructor declares the dependencies
// and registers the actors, and play runs the actors deepest first, root
// declarations in the order they were made. Once clean has been called, a
// node's struct goes as soon as no dependant needs it any more.

#include "qob_array.hpp"

#include <utility>

namespace QOB {

class SyntaxTree {
public:
    struct NODE {
        // The fields are destroyed bottom up: sets, actors, the fed value and
        // last the struct, so no actor outlives what it captured.
        int64 mTypeId;
        AnyRef<void> mValue;
        AnyRef<void> mLater;
        Function<void ()> mOnceActor;
        Function<void ()> mActor;
        bool mIsFunction;
        bool mIsIteration;
        bool mPlaying;
        bool mOncePlayed;
        bool mPlayed;
        int64 mDoneParents;
        Set<int64> mParent;
        Set<int64> mChild;
        Set<int64> mMaybe;
        int64 mGroup;
        int64 mDepth;

        NODE (const int64& type_id, const int64& group, const int64& depth);
    };

    SyntaxTree ();

    SyntaxTree (const SyntaxTree&) = delete;
    SyntaxTree& operator= (const SyntaxTree&) = delete;

    // Members go in reverse order: queues, clean flag, type map, then the
    // nodes from the newest to the root.
    ~SyntaxTree () noexcept = default;

    int64 root_node () const;

    int64 current_node () const;

    template <class T>
    int64 find_node () {
        const int64 type_id = Class<T> ().type_mid ();
        const int64 found = mTypeMap.map (type_id);
        if (found != VAR_NONE)
            return found;
        // The group is the count of root declarations so far: a root
        // declaration made k-th gets group k.
        const int64 group = mTree[root_node ()].mChild.length ();
        const int64 ret = mTree.add (type_id, group, int64 (1));
        mTypeMap.add (type_id, ret);
        return ret;
    }

    template <class T>
    const T& stack (const ARGV<T>&) {
        const int64 ix = current_node ();
        dynamic_assert (!(mTree[ix].mActor.exist ()));
        dynamic_assert (!(mTree[ix].mOncePlayed));
        const int64 iy = find_node<T> ();
        dynamic_assert (ix != iy);
        // From a first-stage actor, only what the constructor offered.
        if (mTree[ix].mPlaying) {
            dynamic_assert (mTree[iy].mParent.find (ix) != VAR_NONE);
            dynamic_assert (mTree[ix].mMaybe.find (iy) != VAR_NONE);
        }
        if (mTree[ix].mChild.find (iy) == VAR_NONE) {
            mTree[iy].mParent.add (ix, VAR_NONE);
            mTree[ix].mChild.add (iy, VAR_NONE);
            depth_track (iy, ix);
        }
        if (!mTree[iy].mValue.exist ())
            construct_value (ARGV<T> (), iy);
        return mTree[iy].mValue.to<T> ();
    }

    template <class T>
    void maybe (const ARGV<T>&) {
        const int64 ix = current_node ();
        dynamic_assert (!(mTree[ix].mOnceActor.exist ()));
        dynamic_assert (!(mTree[ix].mActor.exist ()));
        dynamic_assert (!(mTree[ix].mPlaying));
        const int64 iy = find_node<T> ();
        dynamic_assert (ix != iy);
        if (mTree[ix].mMaybe.find (iy) == VAR_NONE) {
            mTree[iy].mParent.add (ix, VAR_NONE);
            mTree[ix].mMaybe.add (iy, VAR_NONE);
            depth_track (iy, ix);
        }
        if (!mTree[iy].mValue.exist ())
            construct_value (ARGV<T> (), iy);
    }

    // Only a reference is kept: the caller keeps the value alive and
    // unchanged until the node's actor has read it.
    template <class T, class V>
    void redo (const ARGV<T>&, const V& value) {
        const int64 ix = current_node ();
        dynamic_assert (!(mTree[ix].mActor.exist ()));
        dynamic_assert (!(mTree[ix].mOncePlayed));
        dynamic_assert (!(mTree[ix].mIsFunction));
        dynamic_assert (!(mTree[ix].mIsIteration));
        const int64 iy = find_node<T> ();
        dynamic_assert (!(mTree[iy].mPlayed));
        dynamic_assert (ix != iy);
        dynamic_assert (mTree[iy].mIsIteration);
        dynamic_assert (mTree[ix].mDepth < mTree[iy].mDepth);
        const int64 later_type = Class<PhanRef<const V>> ().type_mid ();
        if (!mTree[iy].mLater.exist () || mTree[iy].mLater.type_mid () != later_type)
            mTree[iy].mLater = AnyRef<PhanRef<const V>>::make ();
        mTree[iy].mLater.to<PhanRef<const V>> () = PhanRef<const V> (value);
    }

    template <class V>
    const V& later (const ARGV<V>&) {
        const int64 ix = current_node ();
        dynamic_assert (ix != root_node ());
        dynamic_assert (mTree[ix].mPlaying);
        dynamic_assert (mTree[ix].mIsIteration);
        dynamic_assert (mTree[ix].mLater.exist ());
        return mTree[ix].mLater.to<PhanRef<const V>> ().to ();
    }

    void once (Function<void ()>&& actor);

    void then (Function<void ()>&& actor);

    void mark_as_iteration ();

    void mark_as_function ();

    // After a new edge: keeps every dependency deeper than its dependants and
    // in the earliest group that reaches it; refuses an edge that closes a
    // cycle.
    void depth_track (const int64& curr, const int64& parent);

    void clean ();

    void play ();

    void play_clean ();

protected:
    // Queues the pending dependencies of a node, breadth first.
    void schedule (const int64& index);

    bool ready_for_release (const int64& index) const;

    // Releases the actors, then the struct; flags and edges stay.
    void release_node (const int64& index);

    // The struct is built with its own node current, so its constructor
    // declares into that node.
    template <class T>
    void construct_value (const ARGV<T>&, const int64& iy) {
        dynamic_assert (!(mTree[iy].mOncePlayed));
        dynamic_assert (!(mTree[iy].mPlayed));
        mNodeStack.add (iy);
        // The constructor may add nodes, which can move the node list, so
        // the node is looked up again afterwards.
        AnyRef<T> value = AnyRef<T>::make (*this);
        mTree[iy].mValue = std::move (value);
        mNodeStack.pop ();
    }

    List<NODE> mTree;
    Set<int64> mTypeMap;
    AutoRef<bool> mCleanFlag;
    Deque<int64> mNodeStack;
    Priority<Array<int64, ARGC<2>>> mPlayQueue;
    Deque<Array<int64, ARGC<2>>> mDepthWalk;
    Deque<int64> mReleaseQueue;
    Deque<int64> mWalkQueue;
};

} // namespace QOB
