#pragma once

// Reading back a failed check in tests. A failed check throws a
// QOB::Exception whose message is "dynamic_assert failed : " COND " : at "
// followed by the place of the check.

#include "qob_basic.hpp"

#include <gmock/gmock.h>

#include <string>

namespace test_support {

// The message of the failure that f raises, or "" when f does not fail.
template <class F>
std::string failure_of (F&& f) {
    try {
        f ();
    } catch (const QOB::Exception& e) {
        return e.message ();
    }
    return "";
}

// The condition text of the check that f failed, or "" when f did not fail.
template <class F>
std::string failed_condition (F&& f) {
    try {
        f ();
    } catch (const QOB::Exception& e) {
        const std::string text = e.message ();
        const std::string head = "dynamic_assert failed : ";
        const auto end = text.find (" : at ");
        if (text.rfind (head, 0) != 0 || end == std::string::npos)
            return "malformed: " + text;
        return text.substr (head.size (), end - head.size ());
    }
    return "";
}

} // namespace test_support

// The message names the condition text right after its fixed head.
#define EXPECT_FAILS_WITH(statement, condition)                                                                        \
    EXPECT_THAT (test_support::failure_of ([&] () { statement; }),                                                     \
                 ::testing::StartsWith ("dynamic_assert failed : " condition " : at "))
