/*
 * Three specialisations read the members of Set, SoftSet and HashSet directly and compare the
 * structure found there with what the sets report through their own methods. The two tree probes
 * walk down recursively from the root and share order and height helpers in a base that calls back
 * into the probe's node (). The hash probe follows the bucket chains instead. Tests call
 * check_invariants after an operation, and violations are recorded as gtest failures rather than
 * returned. A separate helper checks that an action throws with a given condition text.
 */
#pragma once

// Reads the inner state of the keyed sets so that tests can check their
// invariants: red-black rules, size balance and bucket chains.

#include "array/hash_set.hpp"
#include "array/set.hpp"
#include "array/soft_set.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace QOB {

// Declared without a body, so a probe for a type that matches none of the specialisations does not
// compile.
template <class>
struct KeyedSetProbe;

// What the probes of the two tree sets share; PROBE::node (set, index) reads
// a node.
template <class PROBE>
struct TreeProbe {
    // The search order between the node in slot index and its children.
    template <class SET>
    static void check_order (const SET& set, const int64& index) {
        const auto& current = PROBE::node (set, index);
        // The comparison must be strictly negative here and strictly positive on the right, so a
        // child that compares equal to its parent is reported too.
        if (current.mLeft != VAR_NONE &&
            !(Private::keyed_order (PROBE::node (set, current.mLeft).mItem, current.mItem) < 0))
            ADD_FAILURE () << "left child of slot " << index << " out of order";
        if (current.mRight != VAR_NONE &&
            !(Private::keyed_order (PROBE::node (set, current.mRight).mItem, current.mItem) > 0))
            ADD_FAILURE () << "right child of slot " << index << " out of order";
    }

    // Counts nodes on the longest path down: an empty tree gives 0, a single node 1.
    template <class SET>
    static int64 height (const SET& set, const int64& index) {
        if (index == VAR_NONE)
            return 0;
        const auto& current = PROBE::node (set, index);
        return 1 + std::max (height (set, current.mLeft), height (set, current.mRight));
    }
};

template <class T, class SIZE>
struct KeyedSetProbe<Set<T, SIZE>> : TreeProbe<KeyedSetProbe<Set<T, SIZE>>> {
    using SET = Set<T, SIZE>;

    static int64 root (const SET& set) { return set.mRoot; }
    static int64 top (const SET& set) { return set.mTop; }
    static const typename SET::NODE_PACK& node (const SET& set, const int64& index) { return set.mList.get (index); }
    static bool used (const SET& set, const int64& index) { return set.mList.used (index); }

    // Checks search order, parent links and the red-black rules; returns the
    // black height below index, or -1 after a failure has been recorded.
    static int64 check_subtree (const SET& set, const int64& index, const int64& parent, int64& count) {
        // An empty subtree has black height 1, which keeps real heights positive and -1 free as
        // the failure mark. A black leaf gives 1 + 1 = 2, a red leaf 1.
        if (index == VAR_NONE)
            return 1;
        const auto& current = node (set, index);
        // The counter is shared by the whole recursion, so that the caller can compare the nodes
        // reached with the set's length.
        count++;
        EXPECT_EQ (current.mUp, parent) << "slot " << index;
        // Looking only upwards reports a red pair once, at its lower node. The root has no parent
        // to read.
        if (current.mRed && parent != VAR_NONE && node (set, parent).mRed)
            ADD_FAILURE () << "red slot " << index << " under a red parent";
        TreeProbe<KeyedSetProbe>::check_order (set, index);
        const int64 left_height = check_subtree (set, current.mLeft, index, count);
        const int64 right_height = check_subtree (set, current.mRight, index, count);
        // A mismatch further down already has its message, so it is passed up without a second
        // one. Order, link and colour failures do not produce -1; the walk goes on after them.
        if (left_height < 0 || right_height < 0)
            return -1;
        if (left_height != right_height) {
            ADD_FAILURE () << "black heights differ below slot " << index;
            return -1;
        }
        return left_height + (current.mRed ? 0 : 1);
    }

    static void check_invariants (const SET& set) {
        int64 visited = 0;
        // An empty set has no root slot to read, so the colour check is skipped; the walk below
        // then visits 0 nodes.
        if (root (set) != VAR_NONE) {
            EXPECT_FALSE (node (set, root (set)).mRed) << "red root";
        }
        check_subtree (set, root (set), VAR_NONE, visited);
        EXPECT_EQ (visited, set.length ()) << "used slots and tree nodes differ";
    }
};

template <class ITEM, class SIZE>
struct KeyedSetProbe<SoftSet<ITEM, SIZE>> : TreeProbe<KeyedSetProbe<SoftSet<ITEM, SIZE>>> {
    using SET = SoftSet<ITEM, SIZE>;

    static int64 root (const SET& set) { return set.mRoot; }
    static int64 top (const SET& set) { return set.mTop; }
    static const typename SET::NODE_PACK& node (const SET& set, const int64& index) {
        return set.mList.to ().get (index);
    }
    static int64 pool_size (const SET& set) { return set.mList.to ().size (); }
    static int64 pool_length (const SET& set) { return set.mList.to ().length (); }
    static bool pool_used (const SET& set, const int64& index) { return set.mList.to ().used (index); }

    // A missing child weighs 0, so the balance checks can compare grandchildren without testing
    // whether they exist. This is the stored weight, not a count.
    static int64 weight (const SET& set, const int64& index) {
        return index == VAR_NONE ? 0 : node (set, index).mWeight;
    }

    // Search order, weights and the size balance at every node; returns the
    // number of nodes below index.
    static int64 check_subtree (const SET& set, const int64& index) {
        if (index == VAR_NONE)
            return 0;
        const auto& current = node (set, index);
        TreeProbe<KeyedSetProbe>::check_order (set, index);
        const int64 left_count = check_subtree (set, current.mLeft);
        const int64 right_count = check_subtree (set, current.mRight);
        // The stored weight is compared with nodes really counted below, and the count is what
        // gets returned, so one wrong mWeight does not distort the check of its ancestors.
        EXPECT_EQ (current.mWeight, left_count + right_count + 1) << "weight of slot " << index;
        const int64 left_weight = weight (set, current.mLeft);
        const int64 right_weight = weight (set, current.mRight);
        if (current.mRight != VAR_NONE) {
            const auto& right_child = node (set, current.mRight);
            // Neither child of the right node may outweigh the whole left side. With an empty left
            // side, a right child that is a leaf passes (0 against 0), but a right child with one
            // child of its own fails (0 against 1). The mirrored test follows for the left node.
            if (left_weight < weight (set, right_child.mLeft) || left_weight < weight (set, right_child.mRight))
                ADD_FAILURE () << "left side of slot " << index << " too light";
        }
        if (current.mLeft != VAR_NONE) {
            const auto& left_child = node (set, current.mLeft);
            if (right_weight < weight (set, left_child.mLeft) || right_weight < weight (set, left_child.mRight))
                ADD_FAILURE () << "right side of slot " << index << " too light";
        }
        return left_count + right_count + 1;
    }

    static void check_invariants (const SET& set) {
        EXPECT_EQ (check_subtree (set, root (set)), set.length ());
        int64 chained = 0;
        int64 last = VAR_NONE;
        // The chain must lead through items the tree finds in the same slot, and its length must
        // match the set's. For an empty set the loop does not run, last stays VAR_NONE and mLast
        // must equal it.
        for (int64 ix = set.mFirst; ix != VAR_NONE; ix = node (set, ix).mOrderNext) {
            EXPECT_EQ (set.find (node (set, ix).mItem), ix) << "chain slot " << ix << " not in the tree";
            last = ix;
            chained++;
        }
        EXPECT_EQ (chained, set.length ()) << "insertion chain length";
        EXPECT_EQ (last, set.mLast);
    }
};

template <class T, class SIZE>
struct KeyedSetProbe<HashSet<T, SIZE>> {
    using SET = HashSet<T, SIZE>;

    static int64 top (const SET& set) { return set.mTop; }
    static int64 pool_size (const SET& set) { return set.mList.size (); }
    static int64 buckets (const SET& set) { return set.mRange.size (); }
    static int64 bucket (const SET& set, const int64& index) { return set.mRange.get (index); }
    static const typename SET::NODE_PACK& node (const SET& set, const int64& index) { return set.mList.get (index); }

    // Every used slot sits on exactly one chain, that of its stored hash.
    static void check_invariants (const SET& set) {
        if (pool_size (set) == 0) {
            EXPECT_EQ (buckets (set), 0);
            return;
        }
        // ASSERT returns from this function, so the buckets are not walked when their number is
        // wrong. The recursive checks above return a value, where gtest's ASSERT macros do not
        // compile, and so use EXPECT.
        ASSERT_EQ (buckets (set), pool_size (set));
        std::set<int64> seen;
        for (int64 b = 0; b < buckets (set); b++) {
            for (int64 ix = bucket (set, b); ix != VAR_NONE; ix = node (set, ix).mChain) {
                EXPECT_TRUE (seen.insert (ix).second) << "slot " << ix << " chained twice";
                // The bucket is the stored hash modulo the bucket count: with 256 buckets, hash
                // 261 belongs in bucket 5. The next line also requires the stored hash to match
                // one computed afresh from the item.
                EXPECT_EQ (node (set, ix).mHash % buckets (set), b) << "slot " << ix << " in the wrong bucket";
                EXPECT_EQ (node (set, ix).mHash, Private::keyed_hash (node (set, ix).mItem));
            }
        }
        // Used slots that hang on no chain would leave seen smaller than the length.
        EXPECT_EQ (int64 (seen.size ()), set.length ());
    }
};

} // namespace QOB

namespace keyed_set_test {

// The message of a failed check starts with the fixed head and the condition
// text exactly as the check site spells it.
template <class F>
void expect_failure (F&& action, const std::string& condition) {
    // Other exception types are not caught here and reach gtest as a failure of the test.
    try {
        action ();
    } catch (const QOB::Exception& e) {
        const std::string message = e.message ();
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. The trailing " : at " makes the condition match in full, not just its
        // beginning.
        EXPECT_EQ (message.rfind ("dynamic_assert failed : " + condition + " : at ", 0), 0u) << message;
        return;
    }
    ADD_FAILURE () << "expected the check \"" << condition << "\" to fail";
}

} // namespace keyed_set_test
