/*
 * Exercises three owning references: AutoRef as a sole owner, SharedRef as one of several owners,
 * and AnyRef, whose value type can be hidden behind void. Outcomes are read from the condition
 * text returned by failed_condition, from the blocks a HeapProbe counts, and from the destruction
 * log and live count of Tracked. That log is one static list, so the fixture empties it before a
 * test, and a test that compares it sees just its own destructions.
 */
#include "basic_support.hpp"
#include "ref_support.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

using basic_test::failed_condition;
using basic_test::HeapProbe;
using QOB::AnyRef;
using QOB::AutoRef;
using QOB::int64;
using QOB::PhanRef;
using QOB::SharedRef;
using ref_test::events;
using ref_test::Tracked;

namespace {

// Makes construction fail inside make while memory is still available, the opposite case to an
// exhausted heap.
struct Throwing {
    Throwing () { throw std::runtime_error ("constructor"); }
};

class RefOwning : public testing::Test {
protected:
    void SetUp () override { events ().clear (); }
    // Runs after the locals of the test body are gone: a count above 0 means a value was leaked,
    // one below 0 that a value was destroyed twice.
    void TearDown () override { EXPECT_EQ (Tracked::live (), 0); }
};

} // namespace

TEST_F (RefOwning, EmptyReferencesHoldNothing) {
    const AutoRef<int64> a;
    const SharedRef<int64> s;
    const AnyRef<int64> t;
    const AnyRef<void> v;
    EXPECT_FALSE (a.exist ());
    EXPECT_FALSE (s.exist ());
    EXPECT_FALSE (t.exist ());
    EXPECT_FALSE (v.exist ());
    EXPECT_EQ (failed_condition ([&] { a.to (); }), "exist ()");
    EXPECT_EQ (failed_condition ([&] { s.to (); }), "exist ()");
    EXPECT_EQ (failed_condition ([&] { t.to (); }), "exist ()");
    EXPECT_EQ (failed_condition ([&] { v.type_mid (); }), "exist ()");
    // Cloning nothing gives an empty reference instead of failing a condition.
    EXPECT_FALSE (v.clone ().exist ());
}

TEST_F (RefOwning, MakeAllocatesOneHolderAndGivesItBack) {
    HeapProbe heap;
    {
        AutoRef<Tracked> a = AutoRef<Tracked>::make ("auto");
        SharedRef<Tracked> s = SharedRef<Tracked>::make ("shared");
        AnyRef<Tracked> t = AnyRef<Tracked>::make ("any");
        // Three makes take three blocks, so a value and whatever its reference keeps beside it
        // share one allocation.
        EXPECT_EQ (heap.allocs (), 3);
        EXPECT_EQ (a.to ().mName, "auto");
        EXPECT_EQ (s.to ().mName, "shared");
        EXPECT_EQ (t.to ().mName, "any");
    }
    EXPECT_TRUE (heap.all_given_back ());
}

TEST_F (RefOwning, FailedMakeLeavesNothing) {
    {
        HeapProbe heap;
        EXPECT_THROW (AutoRef<Throwing>::make (), std::runtime_error);
        EXPECT_THROW (SharedRef<Throwing>::make (), std::runtime_error);
        EXPECT_THROW (AnyRef<Throwing>::make (), std::runtime_error);
        EXPECT_TRUE (heap.all_given_back ());
    }
    HeapProbe heap;
    // No block is granted from here on, so make fails at its allocation, before a Tracked exists;
    // the fixture's live count confirms it.
    heap.fail_after (0);
    EXPECT_EQ (failed_condition ([] { AutoRef<Tracked>::make (); }), "r1x != nullptr");
    EXPECT_EQ (failed_condition ([] { SharedRef<Tracked>::make (); }), "r1x != nullptr");
    EXPECT_EQ (failed_condition ([] { AnyRef<Tracked>::make (); }), "r1x != nullptr");
}

TEST_F (RefOwning, AutoRefMovesAndDestroysWhatItHeld) {
    AutoRef<Tracked> a = AutoRef<Tracked>::make ("first");
    AutoRef<Tracked> b (std::move (a));
    EXPECT_FALSE (a.exist ());
    EXPECT_EQ (b.to ().mName, "first");

    a = AutoRef<Tracked>::make ("second");
    b = std::move (a);
    EXPECT_FALSE (a.exist ());
    EXPECT_EQ (b.to ().mName, "second");
    // One entry only: a was empty when it took "second", so just b had a value to destroy, and
    // "second" changed owner without being copied.
    EXPECT_EQ (events (), std::vector<std::string>{"~first"});

    // The alias makes a self-move that compilers do not warn about. Destroying the old value
    // before taking the new one would lose "second" here.
    auto& self = b;
    b = std::move (self);
    EXPECT_EQ (b.to ().mName, "second");
    EXPECT_EQ (Tracked::live (), 1);

    const AutoRef<Tracked>& read_only = b;
    // Constness of an AutoRef reaches its value; SharedRef behaves differently, see the write
    // through a const copy below.
    static_assert (std::is_same_v<decltype (read_only.to ()), const Tracked&>);
    static_assert (std::is_same_v<decltype (b.to ()), Tracked&>);
    static_assert (!std::is_copy_constructible_v<AutoRef<Tracked>>);
}

TEST_F (RefOwning, AutoRefHoldsValuesThatCannotBeCopied) {
    // A unique_ptr can only be moved in, so this compiles only if make passes its argument on as
    // an rvalue.
    AutoRef<std::unique_ptr<int>> a = AutoRef<std::unique_ptr<int>>::make (std::make_unique<int> (4));
    EXPECT_EQ (*a.to (), 4);
    AutoRef<QOB::AtomicVar> flag = AutoRef<QOB::AtomicVar>::make (int64 (1));
    EXPECT_EQ (flag.to ().fetch (), 1);
}

TEST_F (RefOwning, SharedRefValueLivesWithItsLastOwner) {
    SharedRef<Tracked> first = SharedRef<Tracked>::make ("shared");
    {
        const SharedRef<Tracked> copy = first;
        copy.to ().mName = "written through a const copy";
        EXPECT_EQ (&copy.to (), &first.to ());
    }
    EXPECT_EQ (Tracked::live (), 1);
    EXPECT_EQ (first.to ().mName, "written through a const copy");

    SharedRef<Tracked> second (std::move (first));
    EXPECT_FALSE (first.exist ());
    SharedRef<Tracked> other = SharedRef<Tracked>::make ("other");
    // The overwritten handle was the only owner of "other", so that value ends at once; second and
    // other now share the first value.
    other = second;
    EXPECT_EQ (events (), std::vector<std::string>{"~other"});
    second = SharedRef<Tracked> ();
    EXPECT_EQ (Tracked::live (), 1);
    auto& alias = other;
    other = std::move (alias);
    EXPECT_TRUE (other.exist ());
    other = SharedRef<Tracked> ();
    // Tracked logs the name it has when it ends, so the text written through the copy appears
    // instead of "shared".
    EXPECT_EQ (events (), (std::vector<std::string>{"~other", "~written through a const copy"}));
}

TEST_F (RefOwning, AnyRefErasesTheTypeAndKeepsItsIdentity) {
    AnyRef<void> number = AnyRef<int64>::make (int64 (9));
    AnyRef<void> other_number = AnyRef<int64>::make (int64 (10));
    AnyRef<void> text = AnyRef<std::string>::make ("text");
    // The identity belongs to the type, not the value: 9 and 10 compare equal, a string does not.
    EXPECT_EQ (number.type_mid (), other_number.type_mid ());
    EXPECT_EQ (number.type_mid (), QOB::Class<int64> ().type_mid ());
    EXPECT_NE (number.type_mid (), text.type_mid ());

    EXPECT_EQ (number.to<int64> (), 9);
    EXPECT_EQ (std::as_const (text).to<std::string> (), "text");
    EXPECT_EQ (failed_condition ([&] { number.to<std::string> (); }), "r1x");
    // The held type must match exactly; an int64 is not converted to a narrower integer.
    EXPECT_EQ (failed_condition ([&] { number.to<QOB::int32> (); }), "r1x");

    AnyRef<int64> typed (std::move (number));
    EXPECT_FALSE (number.exist ());
    EXPECT_EQ (typed.to (), 9);
    // Moving a string into an AnyRef<int64> is accepted. The mismatch is caught only when to () is
    // called.
    typed = AnyRef<int64> (std::move (text));
    EXPECT_EQ (failed_condition ([&] { typed.to (); }), "r1x");
}

TEST_F (RefOwning, AnyRefMoveAssignmentDestroysTheOldValue) {
    AnyRef<void> a = AnyRef<Tracked>::make ("old");
    a = AnyRef<Tracked>::make ("new");
    EXPECT_EQ (events (), std::vector<std::string>{"~old"});
    auto& self = a;
    a = std::move (self);
    EXPECT_EQ (a.to<Tracked> ().mName, "new");
}

TEST_F (RefOwning, CloneCopiesOnlyWhatCanBeCopied) {
    AnyRef<Tracked> original = AnyRef<Tracked>::make ("original");
    AnyRef<Tracked> copy = original.clone ();
    ASSERT_TRUE (copy.exist ());
    // The clone is a separate object, so renaming it leaves the original's name alone.
    EXPECT_NE (&copy.to (), &original.to ());
    copy.to ().mName = "changed";
    EXPECT_EQ (original.to ().mName, "original");

    int64 target = 3;
    const AnyRef<void> phantom = AnyRef<PhanRef<int64>>::make (target);
    // A value that cannot be copied yields an empty clone, not a failed condition, so callers have
    // to test exist ().
    EXPECT_FALSE (phantom.clone ().exist ());
    EXPECT_EQ (&phantom.to<PhanRef<int64>> ().to (), &target);

    const AnyRef<void> unique = AnyRef<std::unique_ptr<int>>::make (std::make_unique<int> (5));
    EXPECT_FALSE (unique.clone ().exist ());
    EXPECT_EQ (*unique.to<std::unique_ptr<int>> (), 5);
}
