#pragma once

// Test-side view of a Priority's heap array, and its invariants.

#include "array/array.hpp"
#include "array/priority.hpp"

#include "array_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace priority_test {

using QOB::int64;
using Key = QOB::Array<int64, QOB::ARGC<2>>;

inline Key key (int64 first, int64 second) {
    return Key{first, second};
}

template <class T>
class PriorityProbe : public QOB::Priority<T> {
public:
    using PACK = typename QOB::Priority<T>::NODE_PACK;

    int64 write () const { return this->mWrite; }
    int64 top () const { return this->mTop; }
    int64 capacity () const { return this->mPriority.size (); }
    const PACK& at (const int64& index) const { return this->mPriority.get (index); }
};

// Heap order over the live packs, and a free position behind the last one.
template <class T>
void expect_heap (const PriorityProbe<T>& queue) {
    ASSERT_EQ (queue.length (), queue.write ());
    ASSERT_EQ (queue.empty (), queue.write () == 0);
    if (queue.capacity () > 0) {
        ASSERT_LT (queue.write (), queue.capacity ());
    }
    for (int64 i = 1; i < queue.write (); i++)
        ASSERT_FALSE (queue.at (i).mItem < queue.at ((i - 1) / 2).mItem) << "position " << i;
}

} // namespace priority_test
