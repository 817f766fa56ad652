/*
 * Exercises Buffer in the storage kinds that its ARGC argument selects: a positive count keeps the
 * elements inline, -1 and -2 own heap memory, and -4 and -5 look at memory owned by others. Probe
 * elements record copies and destructions in static members while HeapProbe watches allocations,
 * so a test can compare what was built with what was given back. Since Probe's records are shared,
 * a test that uses them calls Probe::reset first. failed_condition yields the text of the violated
 * condition, which the tests compare literally.
 */
#include "basic_support.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using basic_test::failed_condition;
using basic_test::HeapProbe;
using QOB::ARGC;
using QOB::Buffer;
using QOB::BUFFER_VIEW_TAG;
using QOB::int64;

namespace {

template <class T>
using Growable = Buffer<T, ARGC<-2>>;
template <class T>
using Fixed = Buffer<T, ARGC<-1>>;
template <class T>
using ReadView = Buffer<T, ARGC<-4>>;
template <class T>
using WriteView = Buffer<T, ARGC<-5>>;

// Records every construction, copy and destruction by element id.
struct Probe {
    static inline std::vector<int> sDestroyed;
    static inline int sCopies = 0;
    static inline int sFailCopyOf = -1;

    int mId = 0;
    Probe () = default;
    explicit Probe (const int& id) : mId (id) {}
    Probe (const Probe& that) : mId (that.mId) {
        // Throwing before the count means sCopies holds completed copies only. An element whose
        // constructor throws is never destroyed, so its id does not appear in sDestroyed either.
        // The default of -1 matches no id used here.
        if (that.mId == sFailCopyOf)
            throw std::runtime_error ("copy");
        sCopies++;
    }
    Probe& operator= (const Probe&) = default;
    ~Probe () { sDestroyed.push_back (mId); }

    static void reset () {
        sDestroyed.clear ();
        sCopies = 0;
        sFailCopyOf = -1;
    }
};

// A plain struct of integers, a double and an array, so zero filling has to reach members of
// different types.
struct Record {
    int64 mIndex;
    double mWeight;
    int64 mLinks[2];
};

} // namespace

TEST (BasicBuffer, LengthChecksOfEveryKind) {
    // Only a negative length fails here; a length of 0 is accepted, as ZeroLengthAllocatesNothing
    // shows.
    EXPECT_EQ (failed_condition ([] () { Growable<int64> b (-1); }), "len > 0");
    EXPECT_EQ (failed_condition ([] () { Growable<std::unique_ptr<int>> b (-1); }), "len > 0");
    EXPECT_EQ (failed_condition ([] () { Fixed<int64> b (-1); }), "len > 0");
    EXPECT_EQ (failed_condition ([] () { Buffer<double, ARGC<3>> b (-1); }), "len >= 0 && len <= SIZE::compile ()");
    EXPECT_EQ (failed_condition ([] () { Buffer<double, ARGC<3>> b (4); }), "len >= 0 && len <= SIZE::compile ()");
    const int64 data[2] = {1, 2};
    int64 writable[2] = {1, 2};
    EXPECT_EQ (failed_condition ([&] () { ReadView<int64> v (BUFFER_VIEW_TAG (), &data, -1); }), "size_ > 0");
    EXPECT_EQ (failed_condition ([&] () { WriteView<int64> v (BUFFER_VIEW_TAG (), &writable, -1); }), "size_ > 0");
}

TEST (BasicBuffer, InlineKindAlwaysHoldsItsCount) {
    Buffer<double, ARGC<3>> b (2);
    // The requested length of 2 is only checked against the range 0 to 3. The count belongs to the
    // type, so the size is 3 regardless.
    EXPECT_EQ (b.size (), 3);
    b.get (2) = 1.5;
    EXPECT_EQ (b.get (2), 1.5);
    EXPECT_EQ (failed_condition ([&] () { (void)b.get (3); }), "index >= 0 && index < size ()");
    // std::as_const selects the const access, which has to check its index too.
    EXPECT_EQ (failed_condition ([&] () { (void)std::as_const (b).get (-1); }), "index >= 0 && index < size ()");
    // The object is exactly three doubles, which leaves no room for a stored length.
    static_assert (sizeof (Buffer<double, ARGC<3>>) == 3 * sizeof (double));
}

TEST (BasicBuffer, ZeroLengthAllocatesNothing) {
    HeapProbe probe;
    Growable<int64> g (0);
    Fixed<int64> f (0);
    EXPECT_EQ (g.size (), 0);
    EXPECT_EQ (f.size (), 0);
    EXPECT_EQ (probe.allocs (), 0);
    EXPECT_EQ (failed_condition ([&] () { (void)g.get (0); }), "index >= 0 && index < size ()");
    EXPECT_EQ (failed_condition ([&] () { (void)f.get (0); }), "index >= 0 && index < size ()");
}

TEST (BasicBuffer, NewElementsStartZeroOrEmpty) {
    HeapProbe probe; // poisons every block it hands out
    {
        Growable<int64> numbers (100);
        Fixed<Record> records (7);
        Growable<std::string> texts (3);
        for (int64 i = 0; i < numbers.size (); i++)
            ASSERT_EQ (numbers.get (i), 0);
        for (int64 i = 0; i < records.size (); i++) {
            const Record& r = records.get (i);
            ASSERT_EQ (r.mIndex, 0);
            ASSERT_EQ (r.mWeight, 0.0);
            ASSERT_EQ (r.mLinks[0], 0);
            ASSERT_EQ (r.mLinks[1], 0);
        }
        for (int64 i = 0; i < texts.size (); i++)
            EXPECT_TRUE (texts.get (i).empty ());
        // One block and one holder per buffer.
        EXPECT_EQ (probe.allocs (), 6);
    }
    // Checked outside the inner block, once the destructors of all three buffers have run.
    EXPECT_TRUE (probe.all_given_back ());
}

TEST (BasicBuffer, CopyIsDeepAndEmptyCopiesEmpty) {
    Growable<int64> empty;
    const Growable<int64> empty_copy (empty);
    EXPECT_EQ (empty_copy.size (), 0);

    Growable<int64> source (3);
    source.get (1) = 42;
    Growable<int64> copy (source);
    ASSERT_EQ (copy.size (), 3);
    EXPECT_EQ (copy.get (1), 42);
    EXPECT_NE (&copy.get (0), &source.get (0));
    copy.get (1) = 7;
    EXPECT_EQ (source.get (1), 42);

    // Covers both directions: a filled buffer becomes empty, then an empty one takes a filled
    // source.
    copy = empty;
    EXPECT_EQ (copy.size (), 0);
    copy = source;
    EXPECT_EQ (copy.get (1), 42);
}

TEST (BasicBuffer, SelfAssignmentChangesNothing) {
    Growable<int64> b (2);
    b.get (0) = 5;
    const int64* const where = &b.get (0);
    Growable<int64>& alias = b;
    b = alias;
    b = std::move (alias);
    ASSERT_EQ (b.size (), 2);
    // The same address shows that the storage was neither released nor rebuilt. An assignment that
    // released its target before looking at the source would lose the elements here.
    EXPECT_EQ (&b.get (0), where);
    EXPECT_EQ (b.get (0), 5);
}

TEST (BasicBuffer, MoveHandsOverTheStorageAndReleasesTheOld) {
    Probe::reset ();
    {
        Growable<Probe> a (2);
        Growable<Probe> b (3);
        a.get (0).mId = 1;
        a.get (1).mId = 2;
        b.get (0).mId = 10;
        b.get (1).mId = 11;
        b.get (2).mId = 12;
        Probe* const where = &a.get (0);
        b = std::move (a);
        EXPECT_EQ (a.size (), 0);
        ASSERT_EQ (b.size (), 2);
        EXPECT_EQ (&b.get (0), where);
        // The old elements of b are destroyed during the assignment, lowest index first. Ids 1 and
        // 2 are absent because the elements changed owner without being copied or destroyed.
        EXPECT_EQ (Probe::sDestroyed, (std::vector<int>{10, 11, 12}));

        // From here on only c owns elements; a and b are empty, so leaving the block adds ids 1
        // and 2 exactly once.
        Growable<Probe> c (std::move (b));
        EXPECT_EQ (b.size (), 0);
        EXPECT_EQ (&c.get (0), where);
    }
    // Each element destroyed once, element 0 first.
    EXPECT_EQ (Probe::sDestroyed, (std::vector<int>{10, 11, 12, 1, 2}));
}

TEST (BasicBuffer, NonCopyableElementsGiveAMoveOnlyBuffer) {
    // The type trait itself has to say no, so that generic code can ask about copying without a
    // compile error.
    static_assert (!std::is_copy_constructible_v<Growable<std::unique_ptr<int>>>);
    static_assert (std::is_copy_constructible_v<Growable<std::string>>);
    // The fixed heap kind cannot be copied even when its elements can.
    static_assert (!std::is_copy_constructible_v<Fixed<int64>>);
    Growable<std::unique_ptr<int>> a (2);
    a.get (1) = std::make_unique<int> (3);
    Growable<std::unique_ptr<int>> b (std::move (a));
    EXPECT_EQ (*b.get (1), 3);
    EXPECT_EQ (b.get (0), nullptr);
}

TEST (BasicBuffer, FixedHeapNeverGrows) {
    const Fixed<int64> f (4);
    // The condition text "false" means that expand fails for this kind whatever size is asked for.
    EXPECT_EQ (failed_condition ([&] () { (void)f.expand (8); }), "false");
    EXPECT_EQ (f.size (), 4);
}

TEST (BasicBuffer, FailedCopyUndoesTheCompletedCopies) {
    HeapProbe probe;
    Probe::reset ();
    {
        Growable<Probe> source (3);
        for (int i = 0; i < 3; i++)
            source.get (i).mId = i;
        Probe::sFailCopyOf = 2;
        EXPECT_THROW (Growable<Probe> copy (source), std::runtime_error);
        // Ids 0 and 1 were copied before the copy of 2 threw, and they are undone in reverse
        // order. Neither 2 nor an element of the source is destroyed.
        EXPECT_EQ (Probe::sDestroyed, (std::vector<int>{1, 0}));
        EXPECT_EQ (probe.frees (), 1); // the copy's block, once
        for (int i = 0; i < 3; i++)
            EXPECT_EQ (source.get (i).mId, i);

        // Copy assignment releases first, so a failed copy leaves it empty.
        Growable<Probe> target (1);
        // sFailCopyOf is still 2, so this copy breaks at the same element.
        EXPECT_THROW (target = source, std::runtime_error);
        EXPECT_EQ (target.size (), 0);
    }
    EXPECT_TRUE (probe.all_given_back ());
}

TEST (BasicBuffer, ExhaustedHeapLeavesNothingBehind) {
    // Fails at the block, then at the holder after every element was built.
    for (const int allowed : {0, 1}) {
        HeapProbe probe;
        probe.fail_after (allowed);
        Probe::reset ();
        const std::string condition = failed_condition ([] () { Growable<Probe> b (4); });
        EXPECT_EQ (condition, allowed == 0 ? "r2x != nullptr" : "r1x != nullptr");
        // Without a block no element was built, so none may be destroyed. When the holder fails,
        // all four exist already and have to be destroyed before the block is given back.
        EXPECT_EQ (Probe::sDestroyed.size (), allowed == 0 ? 0u : 4u);
        if (allowed == 1) {
            EXPECT_EQ (Probe::sDestroyed, (std::vector<int>{0, 0, 0, 0}));
        }
        EXPECT_TRUE (probe.all_given_back ());
    }
}

TEST (BasicBuffer, ViewsLookAtForeignMemory) {
    // Stands before all views of this test, so the count at the end proves that creating, copying,
    // moving and assigning them needs no heap.
    HeapProbe probe;
    const int64 data[3] = {4, 5, 6};
    const ReadView<int64> view (BUFFER_VIEW_TAG (), &data, 3);
    EXPECT_EQ (view.size (), 3);
    // Equal addresses show that the view refers to the caller's array instead of copying it, so
    // the array has to outlive the view.
    EXPECT_EQ (&view.get (0), &data[0]);
    EXPECT_EQ (failed_condition ([&] () { (void)view.get (3); }), "index >= 0 && index < size ()");

    const ReadView<int64> copy (view);
    EXPECT_EQ (copy.size (), 3);
    EXPECT_EQ (&copy.get (2), &data[2]);

    // Size 0 keeps no address, and its copy is empty too.
    const ReadView<int64> none (BUFFER_VIEW_TAG (), &data, 0);
    const ReadView<int64> none_copy (none);
    EXPECT_EQ (none.size (), 0);
    EXPECT_EQ (none_copy.size (), 0);
    EXPECT_EQ (failed_condition ([&] () { (void)none.get (0); }), "index >= 0 && index < size ()");

    int64 target[2] = {0, 0};
    const WriteView<int64> writable (BUFFER_VIEW_TAG (), &target, 2);
    writable.get (1) = 9; // writable through a const view
    EXPECT_EQ (target[1], 9);

    WriteView<int64> moved (BUFFER_VIEW_TAG (), &target, 1);
    // Assigning a view changes what it looks at: its size goes from 1 to 2, which writing through
    // the old view could not do.
    moved = WriteView<int64> (writable);
    EXPECT_EQ (moved.size (), 2);
    ReadView<int64> taken (std::move (const_cast<ReadView<int64>&> (copy)));
    EXPECT_EQ (copy.size (), 0);
    EXPECT_EQ (taken.size (), 3);
    EXPECT_EQ (probe.allocs (), 0);
}
