// Random adds to a family of SoftSets against one std::map per set, with the
// size balance, the insertion chains and the shared slots checked each step.

#include "set_probe.hpp"

#include <map>
#include <random>
#include <vector>

namespace {

using QOB::int64;
using QOB::SoftSet;
using QOB::VAR_NONE;
using PROBE = QOB::KeyedSetProbe<SoftSet<int64>>;

// The pool slot and the value that the first add of a key gave it; a later add of the same key
// changes neither.
struct Entry {
    int64 mSlot;
    int64 mMap;
};

void expect_same (const SoftSet<int64>& set, const std::map<int64, Entry>& model, const std::vector<int64>& order) {
    PROBE::check_invariants (set);
    ASSERT_EQ (set.length (), int64 (model.size ()));
    for (const auto& [item, entry] : model) {
        ASSERT_EQ (set.find (item), entry.mSlot) << "item " << item;
        ASSERT_EQ (set.map (item), entry.mMap) << "item " << item;
    }
    const QOB::Array<int64> slots = set.range ();
    ASSERT_EQ (slots.length (), int64 (order.size ()));
    for (int64 i = 0; i < slots.length (); i++)
        EXPECT_EQ (slots[i], order[i]);
}

// Four sets draw from one pool, and models[n] and orders[n] follow sets[n]. The fixed seed makes a
// failing step repeatable.
void run_random (const unsigned& seed, const int64& key_range, const int64& steps) {
    std::mt19937_64 rng (seed);
    std::vector<SoftSet<int64>> sets;
    sets.emplace_back (0);
    for (int64 i = 0; i < 3; i++)
        sets.push_back (sets.front ().share ());
    std::vector<std::map<int64, Entry>> models (sets.size ());
    std::vector<std::vector<int64>> orders (sets.size ());
    // Nodes are never given back, so the family's slots come in order.
    int64 next_slot = 0;
    for (int64 step = 0; step < steps; step++) {
        SCOPED_TRACE (testing::Message () << "seed " << seed << " step " << step);
        const int64 which = int64 (rng () % sets.size ());
        // Keys fall on both sides of zero: a range of 50 gives -25 to 24.
        const int64 key = int64 (rng () % key_range) - key_range / 2;
        const int64 map = int64 (rng () % 1000);
        sets[which].add (key, map);
        auto it = models[which].find (key);
        if (it == models[which].end ()) {
            models[which][key] = Entry{next_slot, map};
            orders[which].push_back (next_slot);
            EXPECT_EQ (PROBE::top (sets[which]), next_slot);
            next_slot++;
        } else {
            // Adding a present key takes no slot, but the top must still move to the slot the key
            // already has.
            EXPECT_EQ (PROBE::top (sets[which]), it->second.mSlot);
        }
        expect_same (sets[which], models[which], orders[which]);
        const int64 pool = PROBE::pool_size (sets[which]);
        // Free slots count for every member, so the size is the set's own length plus the pool
        // less the slots taken by the whole family: 3 items here, 5 slots taken of 256, give 254.
        for (int64 i = 0; i < int64 (sets.size ()); i++)
            EXPECT_EQ (sets[i].size (), sets[i].length () + pool - next_slot);
        // An ASSERT in expect_same leaves only that function, so the loop has to stop itself.
        if (testing::Test::HasFatalFailure ())
            return;
    }
    // A compacted pool leaves every set of the family with no room to spare.
    sets.front ().clean ();
    for (int64 i = 0; i < int64 (sets.size ()); i++) {
        EXPECT_EQ (sets[i].size (), sets[i].length ());
        expect_same (sets[i], models[i], orders[i]);
    }
}

TEST (SoftSetRandomTest, MatchesStdMapWithFewKeys) {
    // Four sets of 50 keys take at most 200 slots, so most of the 2000 adds meet a present key.
    for (const unsigned& seed : {1u, 2u})
        run_random (seed, 50, 2000);
}

TEST (SoftSetRandomTest, MatchesStdMapWithManyKeys) {
    // Repeats are rare among 100000 keys, so the pool has to grow well past its first 256 slots.
    for (const unsigned& seed : {21u, 22u})
        run_random (seed, 100000, 3000);
}

} // namespace
