// Deque as a value: copying, moving, clearing, and elements that own memory.

#include "deque_probe.hpp"

#include <deque>
#include <memory>
#include <string>
#include <type_traits>

namespace deque_test {
namespace {

using Strings = DequeProbe<std::string>;

// A wrapped ring of strings: slots 250..255 hold "a".."f", slot 0 holds "g".
Strings wrapped_strings () {
    Strings deque;
    for (int i = 0; i < 250; i++)
        deque.add ("x");
    // The takes leave the deque empty with read and write at 250, so the seven texts that follow
    // run over the end of the 256 slots.
    for (int i = 0; i < 250; i++)
        deque.take ();
    for (const char* text : {"a", "b", "c", "d", "e", "f", "g"})
        deque.add (text);
    return deque;
}

const std::deque<std::string> kWrappedModel{"a", "b", "c", "d", "e", "f", "g"};

// The copy takes over the ring as it lies, with read at 250 and write at 1, rather than packing
// the elements from slot 0. Changing the copy's head and adding to it must not reach the source.
TEST (DequeValue, CopyKeepsIndicesInNewStorage) {
    const auto source = wrapped_strings ();
    Strings copy (source);
    EXPECT_EQ (copy.read (), source.read ());
    EXPECT_EQ (copy.write (), source.write ());
    EXPECT_EQ (copy.slots (), source.slots ());
    expect_ring (copy, kWrappedModel);
    copy.get (copy.head ()) = "changed";
    copy.add ("h");
    expect_ring (source, kWrappedModel);

    // Assignment has to drop the element already held and take over the source's indices too.
    Strings assigned;
    assigned.add ("old");
    assigned = source;
    expect_ring (assigned, kWrappedModel);
    EXPECT_EQ (assigned.read (), source.read ());

    const Strings empty;
    Strings from_empty (empty);
    EXPECT_EQ (from_empty.slots (), 0);
    expect_ring (from_empty, {});
}

// A moved-from deque gives up its slots as well as its elements, yet stays usable: the next add
// makes a new ring.
TEST (DequeValue, MoveLeavesSourceEmpty) {
    auto source = wrapped_strings ();
    Strings moved (std::move (source));
    expect_ring (moved, kWrappedModel);
    expect_ring (source, {});
    EXPECT_EQ (source.slots (), 0);
    source.add ("again");
    expect_ring (source, {"again"});

    Strings target;
    target.add ("old");
    target = std::move (moved);
    expect_ring (target, kWrappedModel);
    expect_ring (moved, {});
}

// Read stood at 250 before the clear. Both indices go back to 0 and the slots are kept, so the
// next element lands in slot 0.
TEST (DequeValue, ClearKeepsRingAndRestartsAtZero) {
    auto deque = wrapped_strings ();
    const auto slots = deque.slots ();
    deque.clear ();
    EXPECT_EQ (deque.read (), 0);
    EXPECT_EQ (deque.write (), 0);
    EXPECT_EQ (deque.slots (), slots);
    expect_ring (deque, {});
    EXPECT_EQ (array_test::failed_condition ([&] () { (void)deque.head (); }), "!empty ()");
    deque.add ("first");
    EXPECT_EQ (deque.head (), 0);
    expect_ring (deque, {"first"});

    // Clearing a deque that never had a ring must not make one.
    Strings never;
    never.clear ();
    EXPECT_EQ (never.slots (), 0);
}

// The old text in out is replaced by the head. ix + 1 is right here because the head is in slot
// 250; from slot 255 read would go round to 0.
TEST (DequeValue, TakeIntoMovesTheHeadOut) {
    auto deque = wrapped_strings ();
    std::string out = "before";
    const auto ix = deque.head ();
    deque.take (out);
    EXPECT_EQ (out, "a");
    EXPECT_EQ (deque.read (), ix + 1);
    expect_ring (deque, {"b", "c", "d", "e", "f", "g"});
}

TEST (DequeValue, AddCopiesOrMovesIntoTheSlot) {
    Strings deque;
    const std::string kept = "kept";
    deque.add (kept);
    std::string moved (100, 'm');
    deque.add (std::move (moved));
    EXPECT_EQ (kept, "kept");
    expect_ring (deque, {"kept", std::string (100, 'm')});
}

TEST (DequeValue, DequeOfDeques) {
    QOB::Deque<QOB::Deque<std::string>> pool;
    QOB::Deque<std::string> group;
    group.add ("one");
    // The first add copies, so group still holds its element when the second add moves it. take
    // returns the copy, and the moved one stays in the pool.
    pool.add (group);
    pool.add (std::move (group));
    QOB::Deque<std::string> back;
    pool.take (back);
    EXPECT_EQ (back.get (back.head ()), "one");
    EXPECT_EQ (pool.length (), 1);
    static_assert (std::is_copy_constructible_v<QOB::Deque<std::string>>);
}

TEST (DequeValue, MoveOnlyElements) {
    // Whether a Deque can be copied follows its element type, so a Deque of unique_ptr must report
    // that it cannot.
    static_assert (!std::is_copy_constructible_v<QOB::Deque<std::unique_ptr<int>>>);
    QOB::Deque<std::unique_ptr<int>> deque;
    // 300 elements pass the growth at the 256th add, so growing has to move elements rather than
    // copy them. Afterwards 0 has been taken out, 1 is the head and 299 the tail.
    for (int i = 0; i < 300; i++)
        deque.add (std::make_unique<int> (i));
    std::unique_ptr<int> out;
    deque.take (out);
    EXPECT_EQ (*out, 0);
    EXPECT_EQ (*deque.get (deque.head ()), 1);
    EXPECT_EQ (*deque.get (deque.tail ()), 299);
}

} // namespace
} // namespace deque_test
