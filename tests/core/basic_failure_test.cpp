/*
 * Exercises failed dynamic_assert checks from the raise to the catch: the text and address of the
 * message, how often the condition runs, copies of the exception, and how _CALL_TRY_ and
 * ScopedGuard treat failures. The message tests provoke one fixed failure in mem_copy and compare
 * its text with a line number found by scanning the memory header, so the source tree must be
 * readable at run time. The guard tests use small lockable types that count calls or fail on
 * request. A guard whose unlock fails ends the process, so that case runs as a death test.
 */
#include "basic_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

using basic_test::failed_condition;
using QOB::int64;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// The count of -1 raises before any byte moves, so the overlapping addresses play no part. The
// pointer is returned after the exception object is gone, so callers rely on the text outliving
// it; null means that nothing was raised.
const char* message_of_failed_copy () {
    char text[4] = "abc";
    try {
        QOB::BasicProc::mem_copy (text, text + 1, int64 (-1));
    } catch (const QOB::Exception& e) {
        return e.message ();
    }
    return nullptr;
}

// The line of the first "dynamic_assert (len >= 0);" after "mem_copy (" in
// the memory header: the message must name exactly that line.
int mem_copy_check_line () {
    // If the header can't be opened, getline fails at once and the result is -1, which the caller
    // rejects.
    std::ifstream file (ZORV_TEST_SOURCE_DIR "/dependencies/__QOB__/basic/memory.hpp");
    std::string line;
    bool inside = false;
    // Counting starts at 1 to agree with the compiler's line numbers.
    for (int number = 1; std::getline (file, line); number++) {
        if (line.find ("mem_copy (") != std::string::npos)
            inside = true;
        if (inside && line.find ("dynamic_assert (len >= 0);") != std::string::npos)
            return number;
    }
    return -1;
}

} // namespace

TEST (BasicFailure, MessageHasEveryPieceInOrder) {
    const char* const message = message_of_failed_copy ();
    // This has to stop the test, since building a std::string from null is undefined.
    ASSERT_NE (message, nullptr);
    const std::string text = message;
    EXPECT_THAT (text, StartsWith ("dynamic_assert failed : len >= 0 : at "));
    EXPECT_THAT (text, HasSubstr ("QOB::BasicProc::mem_copy"));
    EXPECT_THAT (text, HasSubstr ("T = char"));
    EXPECT_THAT (text, HasSubstr (" in "));
    EXPECT_THAT (text, HasSubstr ("basic/memory.hpp ,"));
    const int line = mem_copy_check_line ();
    ASSERT_GT (line, 0);
    // The line number must be the very end of the message, with nothing after it.
    EXPECT_THAT (text, EndsWith ("basic/memory.hpp ," + std::to_string (line)));
    EXPECT_EQ (text.find ('\n'), std::string::npos);
}

TEST (BasicFailure, OneSiteHasOneMessageAddress) {
    const char* const first = message_of_failed_copy ();
    const char* const second = message_of_failed_copy ();
    // Compares the two pointers, not the characters: repeated failures at one place must give the
    // same stored text.
    EXPECT_EQ (first, second);
}

TEST (BasicFailure, ConditionIsEvaluatedOnceAndHoldingChecksPass) {
    int calls = 0;
    const auto counted = [&] () {
        calls++;
        return true;
    };
    dynamic_assert (counted ());
    EXPECT_EQ (calls, 1);
    int failing_calls = 0;
    const auto failing = [&] () {
        failing_calls++;
        return false;
    };
    // The reported condition is the source text of the macro argument, so the spacing in the
    // expected string matters.
    EXPECT_EQ (failed_condition ([&] () { dynamic_assert (failing ()); }), "failing ()");
    EXPECT_EQ (failing_calls, 1);
}

TEST (BasicFailure, CheckInsideALambdaNamesTheLambda) {
    const auto check = [] (const int64& index) { dynamic_assert (index >= 0); };
    try {
        check (-1);
        FAIL ();
    } catch (const QOB::Exception& e) {
        // This is the spelling GCC uses for a lambda in its function names, so the expectation
        // depends on the compiler.
        EXPECT_THAT (std::string (e.message ()), HasSubstr ("<lambda("));
    }
}

TEST (BasicFailure, CopiesOfAnExceptionCarryTheSameMessage) {
    // The comparisons below are by address, so the text needs one fixed place that outlasts every
    // exception object.
    static const char text[] = "worker failed";
    // The extra parentheses keep this from being parsed as a function declaration.
    const QOB::Exception original ((QOB::Plain<char> (text)));
    const QOB::Exception copy (original);
    EXPECT_EQ (copy.message (), text);
    try {
        QOB::throw_assert_exception (copy);
    } catch (const QOB::Exception& e) {
        EXPECT_EQ (e.message (), text);
        // Throwing makes a new exception object, so the caught one has another address while its
        // message pointer stays the same.
        EXPECT_NE (&e, &copy);
    }
}

TEST (BasicFailure, CallTryRunsTheHandlerOnlyForLibraryFailures) {
    int handled = 0;
    QOB::_CALL_TRY_ ([] () {}, [&] () { handled++; });
    EXPECT_EQ (handled, 0);

    QOB::_CALL_TRY_ ([] () { dynamic_assert (false); }, [&] () { handled++; });
    EXPECT_EQ (handled, 1);

    // A foreign exception becomes a library failure of _CALL_TRY_ itself.
    std::string message;
    try {
        QOB::_CALL_TRY_ ([] () { throw std::runtime_error ("foreign"); }, [&] () { handled++; });
    } catch (const QOB::Exception& e) {
        message = e.message ();
    }
    // Still 1 from the case above: the foreign exception did not reach the handler.
    EXPECT_EQ (handled, 1);
    EXPECT_THAT (message, StartsWith ("dynamic_assert failed : false : at "));
    EXPECT_THAT (message, HasSubstr ("_CALL_TRY_"));
}

TEST (BasicFailure, CallTryLetsTheHandlersFailureOut) {
    EXPECT_EQ (failed_condition ([] () {
                   // The two conditions differ on purpose: getting the second text back shows that
                   // the handler's failure came out, not the one it was handling.
                   QOB::_CALL_TRY_ ([] () { dynamic_assert (false); }, [] () { dynamic_assert (1 + 1 == 3); });
               }),
               "1 + 1 == 3");
}

namespace {

// lock () raises before it counts, so mLocks holds completed locks only. unlock () counts first,
// so mUnlocks includes calls that then fail.
struct Lockable {
    int mLocks = 0;
    int mUnlocks = 0;
    int mFailOnUnlock = 0; // 1: library failure, 2: foreign exception
    bool mFailOnLock = false;

    void lock () {
        dynamic_assert (!mFailOnLock);
        mLocks++;
    }
    void unlock () {
        mUnlocks++;
        if (mFailOnUnlock == 1)
            dynamic_assert (false);
        if (mFailOnUnlock == 2)
            throw std::runtime_error ("unlock");
    }
};

// Both methods are const and the count is mutable, so a guard over a const object can be tested.
struct ConstCounter {
    mutable int mReaders = 0;
    void lock () const { mReaders++; }
    void unlock () const { mReaders--; }
};

} // namespace

TEST (BasicFailure, GuardLocksForItsScope) {
    Lockable object;
    {
        QOB::ScopedGuard<Lockable> guard (object);
        EXPECT_EQ (object.mLocks, 1);
        EXPECT_EQ (object.mUnlocks, 0);
    }
    EXPECT_EQ (object.mUnlocks, 1);

    const ConstCounter counter;
    {
        QOB::ScopedGuard<const ConstCounter> guard (counter);
        EXPECT_EQ (counter.mReaders, 1);
    }
    EXPECT_EQ (counter.mReaders, 0);

    // An empty guard, and one whose lock () raised, unlock nothing.
    { QOB::ScopedGuard<Lockable> empty; }
    object.mFailOnLock = true;
    // The constructor raises inside lock (), so the guard never comes to exist and its destructor
    // does not run; mUnlocks stays at 1.
    EXPECT_EQ (failed_condition ([&] () { QOB::ScopedGuard<Lockable> guard (object); }), "!mFailOnLock");
    EXPECT_EQ (object.mUnlocks, 1);
}

TEST (BasicFailureDeathTest, GuardWhoseUnlockFailsEndsTheProcess) {
    for (const int kind : {1, 2}) {
        // The block runs in a child process whose error output must match "QOB::Exception", for
        // the foreign exception of kind 2 as well. An exit with status 0 does not count as a
        // death, so the catch branch makes the test fail.
        EXPECT_DEATH (
            {
                Lockable object;
                object.mFailOnUnlock = kind;
                try {
                    QOB::ScopedGuard<Lockable> guard (object);
                } catch (...) {
                    // Reaching here would mean the failure escaped the guard.
                    std::exit (0);
                }
            },
            "QOB::Exception")
            << "kind " << kind;
    }
}
