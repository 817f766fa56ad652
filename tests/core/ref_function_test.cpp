/*
 * Checks Function with each kind of callable: none, a plain function, and lambdas with and without
 * captures. A plain function is kept without heap memory, while a lambda is placed in a holder on
 * the heap; invoke () works for both, and to () gives a plain function only where one exists.
 * HeapProbe counts the holders, and Tracked with its event list shows copies and destructions.
 */
#include "basic_support.hpp"
#include "ref_support.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using basic_test::failed_condition;
using basic_test::HeapProbe;
using QOB::Function;
using QOB::int64;
using ref_test::events;
using ref_test::Tracked;

namespace {

int64 twice (const int64& value) {
    return value * 2;
}

// The event list is shared, so it is cleared before each test. Afterwards no Tracked may be alive,
// which catches a callable that was never destroyed.
class RefFunction : public testing::Test {
protected:
    void SetUp () override { events ().clear (); }
    void TearDown () override { EXPECT_EQ (Tracked::live (), 0); }
};

} // namespace

TEST_F (RefFunction, EmptyFunctionCallsNothing) {
    const Function<int64 (const int64&)> empty;
    EXPECT_FALSE (empty.exist ());
    EXPECT_EQ (failed_condition ([&] { empty.invoke (1); }), "exist ()");
    EXPECT_EQ (failed_condition ([&] { empty.to (); }), "mFunction != nullptr");
}

TEST_F (RefFunction, PlainFunctionNeedsNoHolder) {
    // The probe stands outside the inner scope, so the destructors of both functions are covered
    // by the counts as well.
    HeapProbe heap;
    {
        Function<int64 (const int64&)> f (twice);
        EXPECT_TRUE (f.exist ());
        EXPECT_EQ (f.invoke (21), 42);
        // Comparing addresses shows that the function itself is stored, with no wrapper around it.
        EXPECT_EQ (&f.to (), &twice);
        Function<int64 (const int64&)> g (std::move (f));
        EXPECT_FALSE (f.exist ());
        EXPECT_EQ (g.invoke (2), 4);
    }
    EXPECT_EQ (heap.allocs (), 0);
    EXPECT_EQ (heap.frees (), 0);
}

TEST_F (RefFunction, LambdaWithoutCapturesAlsoGivesItsPlainFunction) {
    HeapProbe heap;
    {
        const Function<int64 (const int64&)> f ([] (const int64& value) { return value + 1; });
        // Even without captures the lambda takes one heap block for its holder.
        EXPECT_EQ (heap.allocs (), 1);
        EXPECT_EQ (f.invoke (1), 2);
        EXPECT_EQ (f.to () (5), 6);
    }
    EXPECT_TRUE (heap.all_given_back ());
}

TEST_F (RefFunction, LambdaWithCapturesIsCalledThroughItsHolder) {
    int64 calls = 0;
    // The captured step lives in the holder and keeps its value between calls: 2 is added first,
    // then 3, which makes 5.
    const Function<void ()> f ([&calls, step = int64 (2)] () mutable {
        calls += step;
        step++;
    });
    f.invoke ();
    f.invoke ();
    EXPECT_EQ (calls, 5);
    // A lambda with captures can't turn into a plain function pointer, so there is none to give.
    EXPECT_EQ (failed_condition ([&] { f.to (); }), "mFunction != nullptr");
}

TEST_F (RefFunction, ArgumentsPassByReference) {
    const Function<void (std::string&)> append ([] (std::string& text) { text += "!"; });
    std::string text = "hi";
    append.invoke (text);
    EXPECT_EQ (text, "hi!");
}

TEST_F (RefFunction, MovesHandOverTheCallable) {
    Function<std::string ()> a ([tag = Tracked ("first")] () { return tag.mName; });
    Function<std::string ()> b (std::move (a));
    EXPECT_FALSE (a.exist ());
    // The word "copy" appears once, from placing the lambda in its holder. Moving the function
    // must not copy the callable again.
    EXPECT_EQ (b.invoke (), "first copy");

    auto& self = b;
    // Moving a function onto itself must keep its callable instead of releasing it.
    b = std::move (self);
    EXPECT_EQ (b.invoke (), "first copy");

    a = Function<std::string ()> ([tag = Tracked ("second")] () { return tag.mName; });
    // Cleared so that only the move assignment is recorded: it destroys the old callable of a and
    // copies nothing.
    events ().clear ();
    a = std::move (b);
    EXPECT_FALSE (b.exist ());
    EXPECT_EQ (events (), std::vector<std::string>{"~second copy"});
    EXPECT_EQ (a.invoke (), "first copy");
}

TEST_F (RefFunction, ResultOutlivesTheFunction) {
    std::string result;
    {
        const Function<std::string (const int64&)> f (
            [prefix = std::string ("item ")] (const int64& index) { return prefix + std::to_string (index); });
        result = f.invoke (7);
    }
    // The function and its captured prefix are gone by now, so the result must own its characters.
    EXPECT_EQ (result, "item 7");
}

TEST_F (RefFunction, ExceptionOfTheCallablePassesThroughAndTheCallableStays) {
    int64 calls = 0;
    const Function<void ()> f ([&calls] () {
        // Only the first call raises. The second one brings the count to 2, which shows that the
        // callable survived.
        if (++calls == 1)
            throw std::runtime_error ("first call");
    });
    EXPECT_THROW (f.invoke (), std::runtime_error);
    EXPECT_TRUE (f.exist ());
    f.invoke ();
    EXPECT_EQ (calls, 2);
}

TEST_F (RefFunction, FailedConstructionLeavesAnEmptyFunction) {
    {
        // The probes share one static state that is reset on destruction, so this one ends before
        // the next begins.
        HeapProbe heap;
        heap.fail_after (0);
        EXPECT_EQ (failed_condition ([] { Function<void ()> f ([value = int64 (1)] () {}); }), "r1x != nullptr");
    }
    HeapProbe heap;
    heap.misalign ();
    // The holder's block arrives misaligned and is refused, and it still has to be given back.
    EXPECT_EQ (failed_condition ([] { Function<void ()> f ([value = int64 (1)] () {}); }), "r2x != nullptr");
    EXPECT_TRUE (heap.all_given_back ());
}
