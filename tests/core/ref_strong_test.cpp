/*
 * Checks how StrongRef and WeakRef share one value: when the value and its heap blocks end, what
 * copying, moving and rebinding allocate, and what a handle finds once the value is gone. HeapLog
 * writes freed blocks into the same event list where Tracked logs its end, so one comparison fixes
 * the order of both. Making a value takes three blocks, which name_blocks labels value holder,
 * record and holder. Labels are registered after HeapLog is constructed, because its constructor
 * clears them.
 */
#include "basic_support.hpp"
#include "ref_support.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using basic_test::failed_condition;
using basic_test::HeapProbe;
using QOB::int64;
using QOB::Reference;
using QOB::SafeReference;
using QOB::StrongRef;
using QOB::WeakRef;
using ref_test::events;
using ref_test::HeapLog;
using ref_test::Tracked;

namespace {

using Events = std::vector<std::string>;

struct Service : QOB::Interface {
    virtual Reference self () const = 0;
    virtual Reference self () = 0;
    virtual std::string name () const = 0;
};

// Carries a Tracked so that the end of the implementation shows in the event list and the live
// count, even when it is released through a Service handle.
struct Implement final : Service {
    explicit Implement (const std::string& name) : mTracked (name) {}
    Reference self () const override { return Reference (*this); }
    Reference self () override { return Reference (*this); }
    std::string name () const override { return mTracked.mName; }
    Tracked mTracked;
};

// Names the three blocks of a shared value in the heap log.
template <class T>
void name_blocks (HeapLog& heap) {
    // HeapLog finds a label by block size, so these three types must differ in size for the T in
    // use; of two equal sizes, the later label would replace the earlier.
    heap.name<typename QOB::AnyRef<T>::Private::PureHolder> ("value holder");
    heap.name<WeakRef::THIS_PACK> ("record");
    heap.name<WeakRef::Private::ImplHolder<T>> ("holder");
}

// The ends of values among the events, without the heap's.
Events values_ended () {
    Events ret;
    // Without registered labels a freed block is logged by its size, which varies between
    // platforms; tests that name no blocks compare this filtered list instead.
    for (const std::string& event : events ())
        if (event.starts_with ("~"))
            ret.push_back (event);
    return ret;
}

class RefStrong : public testing::Test {
protected:
    void SetUp () override { events ().clear (); }
    void TearDown () override { EXPECT_EQ (Tracked::live (), 0); }
};

} // namespace

TEST_F (RefStrong, EmptyHandlesHoldNothing) {
    HeapLog heap;
    {
        StrongRef<int64> strong;
        const StrongRef<int64>& read_only = strong;
        const WeakRef weak;
        EXPECT_FALSE (strong.exist ());
        EXPECT_FALSE (weak.exist ());
        // A handle that never had a value fails on the null check; one whose value has ended fails
        // on r1x, as later tests show.
        EXPECT_EQ (failed_condition ([&] { strong.to (); }), "r1x != nullptr");
        EXPECT_EQ (failed_condition ([&] { read_only.to (); }), "r1x != nullptr");
        EXPECT_FALSE (strong.share ().exist ());
        EXPECT_FALSE (StrongRef<int64> (weak).exist ());
        EXPECT_FALSE (WeakRef (strong).exist ());
        // Rebinding an empty handle gives another empty one, whereas rebinding a handle whose
        // value has ended is refused.
        EXPECT_FALSE (strong.rebind<int64> ().exist ());
    }
    EXPECT_EQ (heap.live (), 0);
    EXPECT_TRUE (events ().empty ());
}

TEST_F (RefStrong, LastStrongReferenceEndsValueThenRecordThenHolder) {
    HeapLog heap;
    name_blocks<Tracked> (heap);
    {
        const StrongRef<Tracked> strong = StrongRef<Tracked>::make ("value");
        EXPECT_EQ (heap.live (), 3);
        EXPECT_EQ (strong.to ().mName, "value");
    }
    // The value's memory goes back before the record and the holder do, which lets those two
    // outlive it when a weak reference remains.
    EXPECT_EQ (events (), (Events{"~value", "free value holder", "free record", "free holder"}));
}

TEST_F (RefStrong, FailedMakeGivesEverythingBack) {
    // make needs three blocks, so granting 0, 1 or 2 fails its first, second or third allocation.
    // Whatever was granted before that has to be returned.
    for (const int blocks : {0, 1, 2}) {
        SCOPED_TRACE (blocks);
        HeapProbe heap;
        heap.fail_after (blocks);
        EXPECT_EQ (failed_condition ([] { StrongRef<Tracked>::make (); }), "r1x != nullptr");
        EXPECT_TRUE (heap.all_given_back ());
    }
    struct Throwing {
        Throwing () { throw std::runtime_error ("constructor"); }
    };
    HeapProbe heap;
    EXPECT_THROW (StrongRef<Throwing>::make (), std::runtime_error);
    EXPECT_TRUE (heap.all_given_back ());
}

TEST_F (RefStrong, ViewsThroughAnInterfaceShareOneValue) {
    HeapLog heap;
    name_blocks<Implement> (heap);
    StrongRef<Service> service;
    {
        const StrongRef<Implement> impl = StrongRef<Implement>::make ("service");
        service = impl.rebind<Service> ();
        // Three blocks for the value plus one more holder for the Service view; the value holder
        // and the record are shared by both views.
        EXPECT_EQ (heap.live (), 4);
        EXPECT_EQ (&service.to (), static_cast<const Service*> (&impl.to ()));
    }
    // The end of impl frees its own holder only, since service still owns the value.
    EXPECT_EQ (events (), Events{"free holder"});
    EXPECT_EQ (service.to ().name (), "service");

    // The implementation behind the interface, reached without a count.
    const StrongRef<Service>& read_only = service;
    const Implement& a = *SafeReference<const Implement> (read_only.to ().self ());
    Implement& b = *SafeReference<Implement> (service.to ().self ());
    EXPECT_EQ (&a, &b);
    EXPECT_EQ (failed_condition ([&] { SafeReference<Implement>{read_only.to ().self ()}; }), "r1x");
    EXPECT_EQ (heap.live (), 3);

    events ().clear ();
    service = StrongRef<Service> ();
    // Dropping the last view, typed as Service, still destroys the whole Implement, its Tracked
    // member included.
    EXPECT_EQ (events (), (Events{"~service", "free value holder", "free record", "free holder"}));
}

TEST_F (RefStrong, RebindRefusesAValueThatIsGone) {
    StrongRef<Implement> impl = StrongRef<Implement>::make ("gone");
    const WeakRef weak (impl);
    impl = StrongRef<Implement> ();
    const StrongRef<Implement> dead (weak);
    // Installed after the handles, so it counts only blocks that rebind takes; 0 afterwards means
    // the refused call kept none.
    HeapLog heap;
    EXPECT_EQ (failed_condition ([&] { dead.rebind<Service> (); }), "r1x");
    EXPECT_EQ (heap.live (), 0);
}

TEST_F (RefStrong, WeakReferenceKeepsTheRecordButNotTheValue) {
    HeapLog heap;
    name_blocks<Tracked> (heap);
    StrongRef<Tracked> strong = StrongRef<Tracked>::make ("value");
    WeakRef weak (strong);
    EXPECT_TRUE (weak.exist ());
    StrongRef<Tracked> again (weak);
    ASSERT_TRUE (again.exist ());
    EXPECT_EQ (&again.to (), &strong.to ());

    strong = StrongRef<Tracked> ();
    // The handle taken from weak is a full owner, so dropping the original ends nothing yet.
    EXPECT_TRUE (events ().empty ());
    again = StrongRef<Tracked> ();
    // With both owners gone the value ends, but weak still needs the record and the holder, so
    // they stay allocated.
    EXPECT_EQ (events (), (Events{"~value", "free value holder"}));
    EXPECT_FALSE (weak.exist ());

    {
        StrongRef<Tracked> late (weak);
        EXPECT_FALSE (late.exist ());
        // late is not null: it refers to the surviving record, so the check that fails is the one
        // for a missing value.
        EXPECT_EQ (failed_condition ([&] { late.to (); }), "r1x");
        weak = WeakRef ();
        // Even with weak cleared, late keeps the record and the holder; they are freed when this
        // scope closes.
        EXPECT_EQ (heap.live (), 2);
    }
    EXPECT_EQ (events (), (Events{"~value", "free value holder", "free record", "free holder"}));
}

TEST_F (RefStrong, CopiesShareTheValueWithoutAllocating) {
    HeapLog heap;
    StrongRef<Tracked> source = StrongRef<Tracked>::make ("shared");
    {
        const StrongRef<Tracked> shared = source.share ();
        const StrongRef<Tracked> copied (source);
        // Still the three blocks of make: share and the copy constructor reuse the holder, unlike
        // rebind, which adds one.
        EXPECT_EQ (heap.live (), 3);
        EXPECT_EQ (&shared.to (), &source.to ());
        EXPECT_EQ (&copied.to (), &source.to ());
        source = StrongRef<Tracked> ();
        EXPECT_EQ (shared.to ().mName, "shared");
        EXPECT_TRUE (events ().empty ());
    }
    EXPECT_EQ (values_ended (), Events{"~shared"});
    EXPECT_EQ (heap.live (), 0);
}

TEST_F (RefStrong, MovesChangeNoCount) {
    HeapLog heap;
    StrongRef<Tracked> first = StrongRef<Tracked>::make ("first");
    // Kept to prove that moves hand over the same object; first is empty after the move and can no
    // longer be asked.
    const Tracked* const address = &first.to ();
    StrongRef<Tracked> moved (std::move (first));
    EXPECT_FALSE (first.exist ());
    EXPECT_EQ (&moved.to (), address);
    auto& self = moved;
    moved = std::move (self);
    EXPECT_EQ (&moved.to (), address);
    EXPECT_EQ (heap.live (), 3);

    moved = StrongRef<Tracked>::make ("second");
    // The new value is made before the old one is released, so both exist for a moment and only
    // "first" has ended here.
    EXPECT_EQ (values_ended (), Events{"~first"});
    EXPECT_EQ (moved.to ().mName, "second");
    moved = StrongRef<Tracked> ();
    EXPECT_EQ (heap.live (), 0);
}

namespace {

// Tries to turn its own weak reference strong while its last strong owner is
// destroying it.
struct Revenant {
    // Both pointers are dereferenced without a test, so they must be set before the last owner
    // lets go, and weak must still exist at that time.
    ~Revenant () {
        const StrongRef<Revenant> late (*mWeak);
        *mSeenAlive = late.exist ();
    }
    const WeakRef* mWeak = nullptr;
    bool* mSeenAlive = nullptr;
    // Members are destroyed after the destructor body, so "~revenant" is logged after the attempt
    // to revive the value.
    Tracked mTracked{"revenant"};
};

} // namespace

TEST_F (RefStrong, WeakReferenceTurnedStrongDuringTheLastReleaseFindsNothing) {
    HeapLog heap;
    // Starts as true so that the test also fails if the destructor never runs.
    bool seen_alive = true;
    StrongRef<Revenant> strong = StrongRef<Revenant>::make ();
    const WeakRef weak (strong);
    strong.to ().mWeak = &weak;
    strong.to ().mSeenAlive = &seen_alive;
    strong = StrongRef<Revenant> ();
    EXPECT_FALSE (seen_alive);
    // A single entry shows that the attempt did not lead to a second destruction.
    EXPECT_EQ (values_ended (), Events{"~revenant"});
    EXPECT_FALSE (StrongRef<Revenant> (weak).exist ());
    // weak is still in scope and holds on to the record and the holder.
    EXPECT_EQ (heap.live (), 2);
}
