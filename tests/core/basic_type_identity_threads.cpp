/*
 * Eight threads ask for the name of one type at the same time, and all must get the same non-null
 * address.
 */
#include "qob_basic.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {
// Used by this test alone, so the threads make the first request.
struct FirstUse {};
} // namespace

TEST (BasicTypeIdentityThreads, ConcurrentFirstCallsAgreeOnTheName) {
    std::vector<const char*> names (8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < names.size (); i++)
        threads.emplace_back ([&names, i] () { names[i] = QOB::Class<FirstUse> ().type_abi ().mName; });
    // Joining comes before the names are read.
    for (auto& thread : threads)
        thread.join ();
    for (const char* name : names)
        EXPECT_EQ (name, names[0]);
    EXPECT_NE (names[0], nullptr);
}
