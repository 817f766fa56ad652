#pragma once

// Literals joined when the program is built, so that a step's banner ("Name:")
// and skip line ("skip Name") each stay one literal of the step.

#include "qob_basic.hpp"

namespace ZORV {

template <QOB::int64 N>
struct JoinedText {
    char mText[N];

    constexpr QOB::Plain<char> plain () const { return QOB::Plain<char> (mText); }
};

// The two texts one after the other, one terminating zero.
template <QOB::int64 A, QOB::int64 B>
consteval JoinedText<A + B - 1> join_text (const char (&first)[A], const char (&second)[B]) {
    JoinedText<A + B - 1> ret{};
    for (QOB::int64 i = 0; i < A - 1; i++)
        ret.mText[i] = first[i];
    for (QOB::int64 i = 0; i < B; i++)
        ret.mText[A - 1 + i] = second[i];
    return ret;
}

} // namespace ZORV
