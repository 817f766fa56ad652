/*
 * Checks the atomic building blocks for references from a single thread: the values that the
 * operations return, not their behavior under contention. The last test pairs the reader counter
 * with ScopedGuard.
 */
#include "basic_support.hpp"
#include "ref_support.hpp"

#include <gtest/gtest.h>

using basic_test::failed_condition;
using QOB::AtomicPtr;
using QOB::AtomicVar;
using QOB::int64;

TEST (RefAtomic, VarStartsAtItsArgumentAndChangesByOneInstruction) {
    EXPECT_EQ (AtomicVar (int64 (1)).fetch (), 1);
    EXPECT_EQ (AtomicVar (int64 (0)).fetch (), 0);

    AtomicVar counter (int64 (-1));
    counter.store (5);
    EXPECT_EQ (counter.fetch (), 5);
    // increase () and decrease () return the new value, while exchange () returns the old one.
    EXPECT_EQ (counter.increase (), 6);
    EXPECT_EQ (counter.decrease (), 5);
    EXPECT_EQ (counter.exchange (-1), 5);
    int64 expect = 0;
    // The failed exchange writes the current value, -1, into expect, so the same call succeeds
    // when repeated.
    EXPECT_FALSE (counter.compare_exchange (expect, 3));
    EXPECT_EQ (expect, -1);
    EXPECT_TRUE (counter.compare_exchange (expect, 3));
    EXPECT_EQ (counter.fetch (), 3);
}

TEST (RefAtomic, PointerExchangeGivesThePreviousOne) {
    int64 first = 0;
    int64 second = 0;
    AtomicPtr pointer (nullptr);
    EXPECT_EQ (pointer.fetch (), nullptr);
    EXPECT_EQ (pointer.exchange (&first), nullptr);
    EXPECT_EQ (pointer.exchange (&second), &first);
    EXPECT_EQ (pointer.fetch (), &second);
    EXPECT_EQ (AtomicPtr (&first).fetch (), &first);
}

TEST (RefAtomic, ReaderCounterBalances) {
    // The counter is const and can still be locked, which the guard over a const type below needs.
    const QOB::WeakRef::Private::MutexCounter counter;
    EXPECT_EQ (counter.fetch (), 0);
    counter.lock ();
    counter.lock ();
    EXPECT_EQ (counter.fetch (), 2);
    counter.unlock ();
    counter.unlock ();
    EXPECT_EQ (counter.fetch (), 0);
    {
        QOB::ScopedGuard<const QOB::WeakRef::Private::MutexCounter> guard (counter);
        EXPECT_EQ (counter.fetch (), 1);
    }
    EXPECT_EQ (counter.fetch (), 0);
    // One unlock too many would take the count from 0 to -1, and the check refuses that.
    EXPECT_EQ (failed_condition ([&] { counter.unlock (); }), "r1x >= 0");
}
