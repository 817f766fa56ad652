#pragma once

// Every platform object is a value over one shared implementation, seen
// through its interface: this builds the implementation and hands out that
// view.

#include "qob_extend.hpp"

#include <utility>

namespace QOB::Private {

template <class ABSTRACT, class IMPLEMENT, class... ARGS>
StrongRef<ABSTRACT> make_implement (ARGS&&... args) {
    return StrongRef<IMPLEMENT>::make (std::forward<ARGS> (args)...).template rebind<ABSTRACT> ();
}

// Tick arithmetic wraps instead of overflowing: no sum or product of ticks is
// guarded, and a wrapped count must not be undefined behaviour.
inline int64 wrapping_add (const int64& a, const int64& b) {
    return int64 (uint64 (a) + uint64 (b));
}

inline int64 wrapping_sub (const int64& a, const int64& b) {
    return int64 (uint64 (a) - uint64 (b));
}

inline int64 wrapping_mul (const int64& a, const int64& b) {
    return int64 (uint64 (a) * uint64 (b));
}

} // namespace QOB::Private
