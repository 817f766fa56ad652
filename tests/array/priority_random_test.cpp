// Long random runs of Priority against std::priority_queue, with many equal
// keys, the heap order checked after every step, and every mapped value
// accounted for. Seeds are fixed so a failure repeats.

#include "priority_probe.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace priority_test {
namespace {

// Keys of the graph's shape, {group, -depth}, drawn from a small range so
// that ties are common.
struct KeyItems {
    using ITEM = Key;
    using MODEL = std::pair<int64, int64>;
    static ITEM make (std::mt19937_64& rng) {
        const auto group = int64 (rng () % 4);
        const auto depth = int64 (rng () % 5);
        return key (group, -depth);
    }
    static MODEL model (const ITEM& item) { return {item[0], item[1]}; }
};

// Items that own memory, so that lost or doubled pack moves show under ASan.
struct StringItems {
    using ITEM = std::string;
    using MODEL = std::string;
    static ITEM make (std::mt19937_64& rng) { return "item-" + std::to_string (rng () % 50) + std::string (20, '.'); }
    static MODEL model (const ITEM& item) { return item; }
};

template <class T>
class PriorityRandom : public ::testing::Test {};

using ItemKinds = ::testing::Types<KeyItems, StringItems>;
TYPED_TEST_SUITE (PriorityRandom, ItemKinds);

TYPED_TEST (PriorityRandom, MatchesStdPriorityQueue) {
    using K = TypeParam;
    using MODEL = typename K::MODEL;
    for (const std::uint64_t seed : {3u, 11u, 4096u, 77777u}) {
        SCOPED_TRACE (seed);
        std::mt19937_64 rng (seed);
        PriorityProbe<typename K::ITEM> queue;
        std::priority_queue<MODEL, std::vector<MODEL>, std::greater<MODEL>> model;
        std::multiset<std::pair<MODEL, int64>> held;
        int64 next = 0;
        for (int step = 0; step < 8000; step++) {
            // Phases of filling and draining reach several growths and empty queues.
            const bool filling = (step / 1000) % 2 == 0;
            const auto pick = rng () % 100;
            if (pick < (filling ? 65u : 35u)) {
                const auto item = K::make (rng);
                queue.add (item, next);
                model.push (K::model (item));
                held.insert ({K::model (item), next});
                next++;
                ASSERT_GE (queue.top (), 0);
                ASSERT_LT (queue.top (), queue.write ());
            } else if (model.empty ()) {
                EXPECT_EQ (array_test::failed_condition ([&] () { queue.take (); }), "!empty ()");
            } else {
                const auto& head = queue.head ();
                const auto found = held.find ({K::model (head.mItem), head.mMap});
                ASSERT_NE (found, held.end ()) << "the head carries a value that was never added";
                held.erase (found);
                queue.take ();
                model.pop ();
            }
            expect_heap (queue);
            ASSERT_EQ (queue.length (), int64 (model.size ()));
            if (!model.empty ()) {
                ASSERT_EQ (K::model (queue.head ().mItem), model.top ());
            }
        }
    }
}

} // namespace
} // namespace priority_test
