// Long random runs of Deque operations against std::deque, with the ring
// invariants checked after every step. Seeds are fixed so a failure repeats.

#include "deque_probe.hpp"

#include <cstdint>
#include <deque>
#include <random>
#include <string>

namespace deque_test {
namespace {

// Left undefined on purpose: an element type needs its own specialisation below before it can be
// used in the suite.
template <class T>
T make_value (int64 n);

template <>
int64 make_value<int64> (int64 n) {
    return n;
}

// Long enough to live on the heap, so lost or doubled moves show under ASan.
template <>
std::string make_value<std::string> (int64 n) {
    return "element-" + std::to_string (n) + std::string (24, '.');
}

// The suite runs once with a plain integer and once with a string that owns memory, so both
// trivial and owning elements pass through the ring.
template <class T>
class DequeRandom : public ::testing::Test {};

using ElementTypes = ::testing::Types<int64, std::string>;
TYPED_TEST_SUITE (DequeRandom, ElementTypes);

// Applies each operation to the deque and to the model, then compares the two. Outside the middle
// phase, 42 of 100 picks add one element and 36 remove one, so the deque tends to grow while still
// running empty at times.
TYPED_TEST (DequeRandom, MatchesStdDeque) {
    using T = TypeParam;
    for (const std::uint64_t seed : {1u, 7u, 2024u, 99991u}) {
        // Adds the seed to failure messages; together with the step number it locates the failing
        // operation.
        SCOPED_TRACE (seed);
        std::mt19937_64 rng (seed);
        DequeProbe<T> deque;
        std::deque<T> model;
        // Counts up with each new value, so two swapped or misplaced elements can't compare equal
        // by chance.
        int64 next = 0;
        for (int step = 0; step < 6000; step++) {
            // Rounds of 1500 steps on a fresh Deque: a mixed start, a long
            // queue-like middle (adds and takes only, so the ring wraps again
            // and again at a steady length), and a mixed end.
            const int phase = step % 1500 < 200 ? 0 : step % 1500 < 1200 ? 1 : 2;
            if (step % 1500 == 0) {
                deque = DequeProbe<T> ();
                model.clear ();
            }
            auto pick = rng () % 100;
            // Folds the pick into the adds (0 to 41) or the takes (42 to 59) with equal chance.
            // For example, 45 becomes 3 and adds, while 73 becomes 42 + 1 = 43 and takes.
            if (phase == 1)
                pick = pick < 50 ? pick % 42 : 42 + pick % 18;
            if (pick < 35) {
                const auto value = make_value<T> (next++);
                deque.add (value);
                model.push_back (value);
            } else if (pick < 42) {
                const auto ix = deque.add_slot ();
                // The slot comes first and is filled afterwards through its index. The counter
                // moves on at the second use, so both sides get the same value.
                deque.get (ix) = make_value<T> (next);
                model.push_back (make_value<T> (next++));
            } else if (pick < 60) {
                // Taking from an empty deque must be refused, and the model is left alone because
                // pop_front () on an empty std::deque is undefined.
                if (model.empty ()) {
                    EXPECT_EQ (array_test::failed_condition ([&] () { deque.take (); }), "!empty ()");
                } else if (pick % 2 == 0) {
                    deque.take ();
                    model.pop_front ();
                } else {
                    T out{};
                    deque.take (out);
                    ASSERT_EQ (out, model.front ());
                    model.pop_front ();
                }
            } else if (pick < 78) {
                if (model.empty ()) {
                    EXPECT_EQ (array_test::failed_condition ([&] () { deque.pop (); }), "!empty ()");
                } else {
                    deque.pop ();
                    model.pop_back ();
                }
            } else if (pick < 84) {
                const auto len = int64 (rng () % 600);
                // Read before reserve (), which may change it; the check below depends on whether
                // the ring had slots at the start.
                const auto slots = deque.slots ();
                deque.reserve (len);
                // One slot stays unused, so that a full ring can be told from an empty one.
                const auto free = deque.slots () - 1 - deque.length ();
                // A ring without slots gets exactly the requested number: reserving 10 gives 10
                // slots and room for 9 elements. A ring that already has slots must end with room
                // for the full request.
                if (slots == 0 && len > 0)
                    ASSERT_EQ (deque.slots (), len);
                else
                    ASSERT_GE (free, len);
            } else if (pick < 90) {
                DequeProbe<T> other;
                std::deque<T> other_model;
                const auto count = int64 (rng () % 40);
                for (int64 i = 0; i < count; i++) {
                    other.add (make_value<T> (next));
                    other_model.push_back (make_value<T> (next++));
                    // Taking now and then moves the head away from slot 0, so the appended ring
                    // may start anywhere. An element was just added, so there is one to take.
                    if (rng () % 3 == 0) {
                        other.take ();
                        other_model.pop_front ();
                    }
                }
                deque.appand (other);
                model.insert (model.end (), other_model.begin (), other_model.end ());
                // Appending copies, so the source must still hold its own elements.
                expect_ring (other, other_model);
            } else if (pick < 92) {
                // Each self-append doubles the length, so the limit keeps the deque from growing
                // without bound.
                if (model.size () < 1500) {
                    deque.appand (deque);
                    // Inserting a container's own range into itself is not allowed for std::deque,
                    // so the model goes through a copy.
                    const auto copy = model;
                    model.insert (model.end (), copy.begin (), copy.end ());
                }
            } else if (pick < 93) {
                deque.clear ();
                model.clear ();
            } else if (pick < 96) {
                DequeProbe<T> copy (deque);
                expect_ring (copy, model);
                // The run goes on with the moved-in ring, so later steps also test a deque that
                // was copied and then moved.
                deque = std::move (copy);
            } else {
                // The write index names the next slot to fill, so it must not pass as a live
                // element.
                ASSERT_FALSE (deque.ensure_index (deque.write ()));
                if (!model.empty ()) {
                    const auto pos = int64 (rng () % model.size ());
                    ASSERT_EQ (deque.get (deque.find_pos (pos)), model[pos]);
                }
            }
            expect_ring (deque, model);
            // A failed assertion inside expect_ring () returns from that helper alone, so the loop
            // has to look for failures itself and stop at the first bad step.
            if (::testing::Test::HasFatalFailure () || ::testing::Test::HasNonfatalFailure ())
                FAIL () << "at step " << step;
        }
    }
}

} // namespace
} // namespace deque_test
