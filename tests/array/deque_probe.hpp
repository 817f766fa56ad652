#pragma once

// Test-side view of a Deque's ring and indices, and its invariants.

#include "array/deque.hpp"

#include "array_support.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace deque_test {

using QOB::int64;

template <class T>
class DequeProbe : public QOB::Deque<T> {
public:
    using QOB::Deque<T>::Deque;

    int64 read () const { return this->mRead; }
    int64 write () const { return this->mWrite; }
    int64 slots () const { return this->mDeque.size (); }
    const T& slot (const int64& index) const { return this->mDeque.get (index); }
};

// Ring invariants at rest, and the live elements against a model, head first.
template <class T>
void expect_ring (const DequeProbe<T>& deque, const std::deque<T>& model) {
    const auto n = deque.slots ();
    ASSERT_EQ (deque.length (), int64 (model.size ()));
    ASSERT_EQ (deque.empty (), model.empty ());
    if (n == 0) {
        ASSERT_EQ (deque.read (), 0);
        ASSERT_EQ (deque.write (), 0);
        return;
    }
    ASSERT_GE (deque.read (), 0);
    ASSERT_LT (deque.read (), n);
    ASSERT_GE (deque.write (), 0);
    ASSERT_LT (deque.write (), n);
    ASSERT_EQ (deque.length (), (deque.write () - deque.read () + n) % n);
    ASSERT_LE (deque.length (), n - 1);
    // Plain loops with one assertion each keep long random runs fast.
    int64 wrong = -1;
    for (int64 pos = 0; pos < deque.length () && wrong < 0; pos++) {
        const auto ix = deque.find_pos (pos);
        if (ix != (deque.read () + pos) % n || !deque.ensure_index (ix) || !(deque.get (ix) == model[pos]))
            wrong = pos;
    }
    ASSERT_EQ (wrong, -1) << "first wrong position";
    if (!model.empty ()) {
        ASSERT_EQ (deque.head (), deque.read ());
        ASSERT_EQ (deque.tail (), (deque.write () - 1 + n) % n);
    }
    // Exactly the live slots pass ensure_index.
    int64 live = 0;
    for (int64 ix = -1; ix <= n; ix++)
        live += deque.ensure_index (ix) ? 1 : 0;
    ASSERT_EQ (live, deque.length ());
}

} // namespace deque_test
