// Ring behaviour of Deque: growth, wrapping, reserve, appand and add_slot at
// the slot counts where the ring changes shape.

#include "deque_probe.hpp"

#include <deque>
#include <string>

namespace deque_test {
namespace {

using Probe = DequeProbe<int64>;

// Adds first..last and mirrors them into the model.
void add_run (Probe& deque, std::deque<int64>& model, int64 first, int64 count) {
    // With first at 0 on a new deque, a value equals the slot it lands in until the ring wraps, so
    // the tests can tell from a value which slot it was written to.
    for (int64 i = 0; i < count; i++) {
        deque.add (first + i);
        model.push_back (first + i);
    }
}

// count must not exceed the number of elements held, because pop_front on an empty std::deque is
// undefined behaviour.
void take_run (Probe& deque, std::deque<int64>& model, int64 count) {
    for (int64 i = 0; i < count; i++) {
        deque.take ();
        model.pop_front ();
    }
}

TEST (DequeRing, NewDequeIsEmptyAndRemovalFails) {
    Probe deque;
    EXPECT_EQ (deque.length (), 0);
    EXPECT_TRUE (deque.empty ());
    EXPECT_EQ (deque.slots (), 0);
    EXPECT_EQ (array_test::failed_condition ([&] () { (void)deque.head (); }), "!empty ()");
    EXPECT_EQ (array_test::failed_condition ([&] () { (void)deque.tail (); }), "!empty ()");
    EXPECT_EQ (array_test::failed_condition ([&] () { deque.take (); }), "!empty ()");
    EXPECT_EQ (array_test::failed_condition ([&] () { deque.pop (); }), "!empty ()");
    // find_pos counts a position from the head and checks it against the length, while get takes a
    // slot index and checks that the slot is live, so the two fail with different conditions.
    EXPECT_EQ (array_test::failed_condition ([&] () { (void)deque.find_pos (0); }), "pos >= 0 && pos < length ()");
    EXPECT_EQ (array_test::failed_condition ([&] () { (void)deque.get (0); }), "ensure_index (index)");
    int64 out = 7;
    // The emptiness check has to come before any write to out, so the 7 must still be there
    // afterwards.
    EXPECT_EQ (array_test::failed_condition ([&] () { deque.take (out); }), "!empty ()");
    EXPECT_EQ (out, 7);
    expect_ring (deque, {});
}

// The ring is made by the first add, not by the constructor. write is the next slot to fill, so it
// stands one past the element in slot 0.
TEST (DequeRing, FirstAddMakesRingOf256) {
    Probe deque;
    deque.add (42);
    EXPECT_EQ (deque.slots (), 256);
    EXPECT_EQ (deque.read (), 0);
    EXPECT_EQ (deque.write (), 1);
    EXPECT_EQ (deque.get (0), 42);
}

// Of 1, 2, 3 the pop drops 3 and the take drops 1. The 2 that is left is head and tail at once, so
// both calls give the same slot.
TEST (DequeRing, PopRemovesTailTakeRemovesHead) {
    Probe deque;
    std::deque<int64> model;
    add_run (deque, model, 1, 3);
    deque.pop ();
    model.pop_back ();
    expect_ring (deque, model);
    EXPECT_EQ (deque.get (deque.tail ()), 2);
    deque.take ();
    model.pop_front ();
    expect_ring (deque, model);
    EXPECT_EQ (deque.get (deque.head ()), 2);
    EXPECT_EQ (deque.head (), deque.tail ());
}

// Equal read and write mean an empty ring, so 256 slots hold at most 255 elements. The 256th add
// fills slot 255, where write would come round to 0 and meet read; the ring doubles instead and
// write goes on to 256.
TEST (DequeRing, GrowsWhenTheLastFreeSlotIsTaken) {
    Probe deque;
    std::deque<int64> model;
    add_run (deque, model, 0, 255);
    EXPECT_EQ (deque.slots (), 256);
    add_run (deque, model, 255, 1);
    EXPECT_EQ (deque.slots (), 512);
    EXPECT_EQ (deque.read (), 0);
    EXPECT_EQ (deque.write (), 256);
    for (int64 ix = 0; ix < 256; ix++)
        EXPECT_EQ (deque.get (ix), ix);
    expect_ring (deque, model);
    // This brings the total to 512 elements, one more than 512 slots can hold, so the ring doubles
    // again.
    add_run (deque, model, 256, 256);
    EXPECT_EQ (deque.slots (), 1024);
    expect_ring (deque, model);
}

// 255 adds, 200 takes and 100 adds wrap a ring of 256 slots.
class DequeWrappedRing : public ::testing::Test {
protected:
    // The takes move read to 200. The next 100 values start in slot 255 and go on from slot 0,
    // which leaves write at (255 + 100) % 256 = 99 and 55 + 100 = 155 live elements.
    void SetUp () override {
        add_run (deque, model, 0, 255);
        take_run (deque, model, 200);
        add_run (deque, model, 255, 100);
    }

    Probe deque;
    std::deque<int64> model;
};

TEST_F (DequeWrappedRing, IndicesAndLiveSlots) {
    EXPECT_EQ (deque.slots (), 256);
    EXPECT_EQ (deque.read (), 200);
    EXPECT_EQ (deque.write (), 99);
    EXPECT_EQ (deque.length (), 155);
    // Value 256 went into slot 0, so a slot behind the wrap holds its own number plus 256, while
    // slots from 200 up still hold their own number.
    EXPECT_EQ (deque.get (50), 50 + 256);
    EXPECT_EQ (deque.get (210), 210);
    // The live slots are 200..255 and 0..98. Slot 150 lies inside the ring but between write and
    // read, so get must refuse it.
    EXPECT_EQ (array_test::failed_condition ([&] () { (void)deque.get (150); }), "ensure_index (index)");
    EXPECT_EQ (array_test::failed_condition ([&] () { (void)deque.find_pos (155); }), "pos >= 0 && pos < length ()");
    EXPECT_EQ (array_test::failed_condition ([&] () { (void)deque.find_pos (-1); }), "pos >= 0 && pos < length ()");
    EXPECT_EQ (deque.find_pos (0), 200);
    // Position 56 is slot 200 + 56 = 256, which comes round to 0.
    EXPECT_EQ (deque.find_pos (56), 0);
    expect_ring (deque, model);
}

TEST_F (DequeWrappedRing, GrowthMovesTheWrappedPartToTheEnd) {
    // The ring is now full with 155 + 100 = 255 elements, and write stands directly behind read.
    add_run (deque, model, 355, 100);
    EXPECT_EQ (deque.slots (), 256);
    EXPECT_EQ (deque.write (), 199);
    // This value goes into slot 199 and write would reach read at 200, so the ring grows by 256.
    // Slots 200..255 move up to 456..511 and read moves with them, while slots 0..199 stay where
    // they are.
    add_run (deque, model, 455, 1);
    EXPECT_EQ (deque.slots (), 512);
    EXPECT_EQ (deque.read (), 456);
    EXPECT_EQ (deque.write (), 200);
    for (int64 ix = 200; ix < 256; ix++)
        EXPECT_EQ (deque.get (ix + 256), ix);
    expect_ring (deque, model);
}

// take moves read on and leaves the slot's content alone. The probe's slot reads it without the
// live check that get makes.
TEST_F (DequeWrappedRing, TakenSlotKeepsItsElementButIsNotLive) {
    const auto ix = deque.head ();
    deque.take ();
    EXPECT_EQ (deque.slot (ix), 200);
    EXPECT_EQ (array_test::failed_condition ([&] () { (void)deque.get (ix); }), "ensure_index (index)");
}

// reserve counts room beyond the elements already held. 255 - 155 = 100 places are free, so room
// for 300 needs 200 more slots. The part from read to the end shifts up by those 200, and write
// stays at 99.
TEST_F (DequeWrappedRing, ReserveKeepsRingOrder) {
    deque.reserve (200 + 100);
    EXPECT_EQ (deque.slots (), 256 + 200);
    EXPECT_EQ (deque.read (), 400);
    EXPECT_EQ (deque.write (), 99);
    expect_ring (deque, model);
    const auto slots = deque.slots ();
    // 155 + 300 = 455 elements fill the 456 slots up to the one that must stay free, so no further
    // growth may happen.
    add_run (deque, model, 1000, 300);
    EXPECT_EQ (deque.slots (), slots);
    expect_ring (deque, model);
}

TEST (DequeReserve, WithinFreeRoomChangesNothing) {
    Probe empty;
    empty.reserve (0);
    EXPECT_EQ (empty.slots (), 0);
    empty.reserve (-3);
    EXPECT_EQ (empty.slots (), 0);

    Probe deque;
    std::deque<int64> model;
    add_run (deque, model, 0, 10);
    deque.reserve (0);
    // 245 more elements still fit beside the 10 held. Asking for one more adds exactly one slot,
    // not a doubling.
    deque.reserve (255 - 10);
    EXPECT_EQ (deque.slots (), 256);
    deque.reserve (255 - 10 + 1);
    EXPECT_EQ (deque.slots (), 257);
    expect_ring (deque, model);
}

// The 10 slots hold 9 elements, so the tenth add already grows the ring, here by 256, because
// doubling would add fewer.
TEST (DequeReserve, WithoutRingMakesExactlyLenSlots) {
    Probe deque;
    std::deque<int64> model;
    deque.reserve (10);
    EXPECT_EQ (deque.slots (), 10);
    add_run (deque, model, 0, 9);
    EXPECT_EQ (deque.slots (), 10);
    add_run (deque, model, 9, 1);
    EXPECT_EQ (deque.slots (), 266);
    expect_ring (deque, model);
}

// Read and write both stand at 30 with 255 places free, so reserve adds 45 slots. An unwrapped
// ring has nothing to shift, and the indices stay at 30 even though the deque is empty. The 300
// adds then wrap round the end without growing it.
TEST (DequeReserve, EmptyRingWithIndicesInside) {
    Probe deque;
    std::deque<int64> model;
    add_run (deque, model, 0, 30);
    take_run (deque, model, 30);
    deque.reserve (300);
    EXPECT_EQ (deque.slots (), 301);
    EXPECT_EQ (deque.read (), 30);
    EXPECT_EQ (deque.write (), 30);
    EXPECT_TRUE (deque.empty ());
    add_run (deque, model, 0, 300);
    EXPECT_EQ (deque.slots (), 301);
    expect_ring (deque, model);
}

TEST (DequeAppand, EmptySourceChangesNothing) {
    Probe deque;
    Probe other;
    deque.appand (other);
    EXPECT_EQ (deque.slots (), 0);
    deque.add (5);
    deque.appand (other);
    expect_ring (deque, {5});
}

// The source runs through slots 200..255 and then 0..98. Its elements must arrive in that order,
// not in slot order, and the source must stay unchanged.
TEST (DequeAppand, WrappedSourceComesHeadFirst) {
    Probe source;
    std::deque<int64> source_model;
    add_run (source, source_model, 0, 255);
    take_run (source, source_model, 200);
    add_run (source, source_model, 255, 100);
    Probe deque;
    std::deque<int64> model{-1, -2};
    deque.add (-1);
    deque.add (-2);
    deque.appand (source);
    model.insert (model.end (), source_model.begin (), source_model.end ());
    expect_ring (deque, model);
    expect_ring (source, source_model);
}

// Appending a Deque to itself copies the elements it held when the call began
// and then ends, also when the ring must grow or is wrapped.
TEST (DequeAppand, ItselfDoublesOnce) {
    // The counts cover a copy that fits (1 and 3), one that outgrows the ring partway (200), a
    // ring that is already full (255), and one that has just doubled to 512 slots (256). The
    // source is the deque being grown, so its indices may change during the call.
    for (const int64 count : {1, 3, 200, 255, 256}) {
        Probe deque;
        std::deque<int64> model;
        add_run (deque, model, 0, count);
        deque.appand (deque);
        auto twice = model;
        twice.insert (twice.end (), model.begin (), model.end ());
        expect_ring (deque, twice);
    }
    Probe wrapped;
    std::deque<int64> model;
    add_run (wrapped, model, 0, 255);
    take_run (wrapped, model, 200);
    add_run (wrapped, model, 255, 100);
    // 155 elements doubled make 310, too many for 256 slots, so the wrapped part moves while it is
    // still being read as the source.
    wrapped.appand (wrapped);
    auto twice = model;
    twice.insert (twice.end (), model.begin (), model.end ());
    expect_ring (wrapped, twice);

    Probe empty;
    empty.appand (empty);
    EXPECT_EQ (empty.slots (), 0);
}

TEST (DequeAddSlot, OnNewDeque) {
    DequeProbe<std::string> deque;
    EXPECT_EQ (deque.add_slot (), 0);
    EXPECT_EQ (deque.slots (), 256);
    EXPECT_EQ (deque.read (), 0);
    EXPECT_EQ (deque.write (), 1);
    EXPECT_EQ (deque.get (0), "");
    deque.get (0) = "filled";
    EXPECT_EQ (deque.get (deque.head ()), "filled");
}

// add_slot returns the slot it opened, and that index must still be right after the growth it sets
// off. An unwrapped ring keeps its slots in place, so 255 stays valid and is the tail.
TEST (DequeAddSlot, LastFreeSlotGrowsAndKeepsIndex) {
    Probe deque;
    std::deque<int64> model;
    add_run (deque, model, 0, 255);
    const auto ix = deque.add_slot ();
    EXPECT_EQ (ix, 255);
    EXPECT_EQ (deque.slots (), 512);
    EXPECT_EQ (deque.tail (), 255);
    deque.get (ix) = 99;
    model.push_back (99);
    expect_ring (deque, model);
}

// The slot opened at 199 lies below read at 200. Growth moves the part from read upward, so the
// returned index still names the new element.
TEST (DequeAddSlot, WrappedGrowthKeepsIndex) {
    Probe deque;
    std::deque<int64> model;
    add_run (deque, model, 0, 255);
    take_run (deque, model, 200);
    add_run (deque, model, 255, 200);
    EXPECT_EQ (deque.write (), 199);
    const auto ix = deque.add_slot ();
    EXPECT_EQ (ix, 199);
    EXPECT_EQ (deque.slots (), 512);
    deque.get (ix) = -5;
    model.push_back (-5);
    expect_ring (deque, model);
}

} // namespace
} // namespace deque_test
