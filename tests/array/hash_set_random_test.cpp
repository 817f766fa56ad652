// Random adds and clears on HashSet against std::unordered_map, with the
// bucket chains and every item's slot checked after each step.

#include "set_probe.hpp"

#include <random>
#include <unordered_map>

namespace {

using QOB::HashSet;
using QOB::int64;
using QOB::uint64;
using QOB::VAR_NONE;
using PROBE = QOB::KeyedSetProbe<HashSet<int64>>;

// What the model expects for one item: the slot given at its first add and the mapping given then.
// Later adds of the same item change neither.
struct Entry {
    int64 mSlot;
    int64 mMap;
};

// key_range must be above zero, since it is the divisor for the keys. Items are never removed
// singly, so slots are handed out as 0, 1, 2 and so on until a clear, and next_slot can predict
// them.
void run_random (const unsigned& seed, const int64& key_range, const int64& steps) {
    std::mt19937_64 rng (seed);
    HashSet<int64> set;
    std::unordered_map<int64, Entry> model;
    int64 next_slot = 0;
    for (int64 step = 0; step < steps; step++) {
        SCOPED_TRACE (testing::Message () << "seed " << seed << " step " << step);
        const int64 dice = int64 (rng () % 1000);
        // Keys with bit 63 set share their hash with the plain key.
        int64 key = int64 (rng () % key_range);
        if (rng () % 4 == 0)
            key = int64 (uint64 (key) | (uint64 (1) << 63));
        // Of 1000 dice values, 3 clear the set, 697 add and 300 look up.
        if (dice < 3) {
            set.clear ();
            model.clear ();
            next_slot = 0;
        } else if (dice < 700) {
            // The mapping runs from -1 to 998. -1 is also what map gives for an absent item, so
            // the slot from find has to tell the two apart.
            const int64 map = int64 (rng () % 1000) - 1;
            set.add (key, map);
            auto it = model.find (key);
            if (it == model.end ()) {
                model[key] = Entry{next_slot, map};
                EXPECT_EQ (PROBE::top (set), next_slot);
                next_slot++;
            } else {
                // A repeated add makes no new slot; top must point at the item's existing one.
                EXPECT_EQ (PROBE::top (set), it->second.mSlot);
            }
        } else {
            auto it = model.find (key);
            // A failed lookup must not insert the key, which the length check below would show.
            EXPECT_EQ (set.find (key), it == model.end () ? VAR_NONE : it->second.mSlot);
        }
        PROBE::check_invariants (set);
        ASSERT_EQ (set.length (), int64 (model.size ()));
        for (const auto& [item, entry] : model) {
            ASSERT_EQ (set.find (item), entry.mSlot) << "item " << item;
            ASSERT_EQ (set.map (item), entry.mMap) << "item " << item;
        }
    }
}

TEST (HashSetRandomTest, MatchesStdUnorderedMapWithFewKeys) {
    // 40 keys, each with or without bit 63, allow at most 80 items, so repeated adds and shared
    // hashes are frequent.
    for (const unsigned& seed : {1u, 2u})
        run_random (seed, 40, 3000);
}

TEST (HashSetRandomTest, MatchesStdUnorderedMapWithManyKeys) {
    // Here most adds bring a new item, so the pool and the chains fill up between clears.
    for (const unsigned& seed : {31u, 32u})
        run_random (seed, 1000000, 3000);
}

} // namespace
