// Random operations on Set against std::map, with the tree's invariants and
// every item's slot checked after each step.

#include "array_support.hpp"
#include "set_probe.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <random>

namespace {

using QOB::int64;
using QOB::Set;
using QOB::VAR_NONE;
using PROBE = QOB::KeyedSetProbe<Set<int64>>;
using array_test::SlotModel;

// What the first add of an item settled: the slot it returned and the value mapped then. Later
// adds of the same item must change neither.
struct Entry {
    int64 mSlot;
    int64 mMap;
};

// A failed ASSERT leaves just this helper, so run_random has to ask for fatal failures itself.
void expect_same (const Set<int64>& set, const std::map<int64, Entry>& model, const int64& pool_size) {
    PROBE::check_invariants (set);
    ASSERT_EQ (set.length (), int64 (model.size ()));
    EXPECT_EQ (set.size (), pool_size);
    for (const auto& [item, entry] : model) {
        ASSERT_EQ (set.find (item), entry.mSlot) << "item " << item;
        ASSERT_EQ (set.map (item), entry.mMap) << "item " << item;
    }
    // Iteration visits the used slots in ascending order.
    int64 last = -1;
    int64 visited = 0;
    for (const int64& item : set) {
        // at () throws if the set yields an item the model lacks. Strictly rising slots together
        // with the matching count mean that no item is skipped or repeated.
        const int64 slot = model.at (item).mSlot;
        EXPECT_GT (slot, last);
        last = slot;
        visited++;
    }
    EXPECT_EQ (visited, int64 (model.size ()));
}

void run_random (const unsigned& seed, const int64& key_range, const int64& steps) {
    std::mt19937_64 rng (seed);
    Set<int64> set;
    std::map<int64, Entry> model;
    SlotModel slots;
    for (int64 step = 0; step < steps; step++) {
        SCOPED_TRACE (testing::Message () << "seed " << seed << " step " << step);
        const int64 dice = int64 (rng () % 100);
        // Centres the keys on zero: a range of 64 gives -32 to 31.
        const int64 key = int64 (rng () % key_range) - key_range / 2;
        if (dice < 55) {
            const int64 map = int64 (rng () % 1000);
            const int64 slot = set.add (key, map);
            auto it = model.find (key);
            if (it == model.end ()) {
                // The slot model is asked for a slot only when the key is new, since a repeated
                // add uses none.
                EXPECT_EQ (slot, slots.take ());
                model[key] = Entry{slot, map};
            } else {
                EXPECT_EQ (slot, it->second.mSlot);
            }
            // Holds for repeated adds as well: top moves to the slot of the item already there.
            EXPECT_EQ (PROBE::top (set), slot);
        } else if (dice < 95) {
            if (model.empty ())
                continue;
            auto it = model.begin ();
            std::advance (it, rng () % model.size ());
            // The entry is erased last because its slot is still needed for both calls.
            set.remove (it->second.mSlot);
            slots.give_back (it->second.mSlot);
            model.erase (it);
        } else if (dice < 99) {
            // A copy must behave exactly like the set it was made from.
            Set<int64> copy (set);
            expect_same (copy, model, slots.mSize);
            // Ten times the range lies outside the drawn keys, so this is a new item for the copy,
            // and the original must not see it.
            copy.add (key_range * 10, -1);
            EXPECT_EQ (set.find (key_range * 10), VAR_NONE);
        } else {
            set.clear ();
            model.clear ();
            slots.clear ();
        }
        expect_same (set, model, slots.mSize);
        if (testing::Test::HasFatalFailure ())
            return;
    }
}

// With at most 64 distinct items, repeated adds and reused slots are frequent.
TEST (SetRandomTest, MatchesStdMapWithFewKeys) {
    for (const unsigned& seed : {1u, 2u, 3u})
        run_random (seed, 64, 3000);
}

// The wide key range makes repeated adds much rarer.
TEST (SetRandomTest, MatchesStdMapWithManyKeys) {
    for (const unsigned& seed : {11u, 12u})
        run_random (seed, 4000, 4000);
}

} // namespace
