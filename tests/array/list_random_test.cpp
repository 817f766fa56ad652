// Drives a List and a model made of standard containers through thousands of
// random operations and compares them after every step: the order of the
// items, the slot of every node (slots never move while a node lives), and
// the slot each add receives, which the model predicts from the pool's free
// list (freed slots last in, first out; new slots lowest first; growth to
// max (2n, n + 256)).

#include "array/list.hpp"
#include "array_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <list>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using array_test::failed_condition;
using QOB::int64;
using QOB::List;

struct Node {
    int64 mSlot;
    std::string mItem;
};

class ListModel : public array_test::SlotModel {
public:
    void clear () {
        mNodes.clear ();
        SlotModel::clear ();
    }

    std::list<Node> mNodes;
};

std::string text_for (const int64& value) {
    return std::to_string (value) + std::string (24, '#');
}

void expect_same (const List<std::string>& list, const ListModel& model, const int step) {
    ASSERT_EQ (list.length (), int64 (model.mNodes.size ())) << "step " << step;
    ASSERT_EQ (list.size (), model.mSize) << "step " << step;
    ASSERT_EQ (list.empty (), model.mNodes.empty ()) << "step " << step;
    const QOB::Array<int64> slots = list.range ();
    ASSERT_EQ (slots.length (), int64 (model.mNodes.size ())) << "step " << step;
    int64 iw = 0;
    for (const Node& node : model.mNodes) {
        ASSERT_EQ (slots[iw], node.mSlot) << "step " << step << ", node " << iw;
        ASSERT_EQ (list[node.mSlot], node.mItem) << "step " << step << ", slot " << node.mSlot;
        iw++;
    }
    auto it = model.mNodes.begin ();
    for (const std::string& item : list) {
        ASSERT_TRUE (it != model.mNodes.end ()) << "step " << step;
        ASSERT_EQ (item, it->mItem) << "step " << step;
        ++it;
    }
    ASSERT_TRUE (it == model.mNodes.end ()) << "step " << step;
    if (!model.mNodes.empty ()) {
        ASSERT_EQ (list.head (), model.mNodes.front ().mSlot) << "step " << step;
    }
    // A slot on the free list holds no node.
    if (!model.mFree.empty ()) {
        ASSERT_EQ (failed_condition ([&] { list[model.mFree.front ()]; }), "used (index)") << "step " << step;
    }
}

void run_against_model (const unsigned seed, const int steps) {
    std::mt19937_64 random (seed);
    List<std::string> list;
    ListModel model;
    int64 counter = 0;
    for (int step = 0; step < steps; step++) {
        // Phases of 1000 steps alternate between growing and shrinking, so
        // the pool doubles and freed slots pile up on the free list.
        const int dice = int (random () % 1000);
        const int add_below = (step / 1000) % 2 == 0 ? 700 : 350;
        if (dice < add_below || model.mNodes.empty ()) {
            const int64 slot = model.take ();
            const std::string item = text_for (counter++);
            ASSERT_EQ (list.add (item), slot) << "step " << step;
            model.mNodes.push_back ({slot, item});
        } else if (dice < add_below + 150) {
            list.take ();
            model.give_back (model.mNodes.front ().mSlot);
            model.mNodes.pop_front ();
        } else if (dice < 998) {
            auto it = model.mNodes.begin ();
            std::advance (it, random () % model.mNodes.size ());
            list.remove (it->mSlot);
            model.give_back (it->mSlot);
            model.mNodes.erase (it);
        } else {
            list.clear ();
            model.clear ();
        }
        expect_same (list, model, step);
        if (::testing::Test::HasFatalFailure ())
            return;
    }
    // The run must have reached the doubling growth, not only the first 256.
    EXPECT_GE (model.mSize, 512);
}

TEST (ListRandomTest, MatchesTheModelForFixedSeeds) {
    for (const unsigned seed : {1u, 7u, 2024u, 99991u}) {
        SCOPED_TRACE (seed);
        run_against_model (seed, 4000);
        if (HasFatalFailure ())
            return;
    }
}

} // namespace
