#pragma once

// The depth guard that both document parsers use.

#include "qob_stream.hpp"

namespace QOB::Private {

// Bounds the depth of a parse, and with it the stack it uses, to the
// parser's own DEFAULT_RECURSIVE_SIZE.
template <class DEFAULT_RECURSIVE_SIZE>
class RecursiveCounter {
public:
    void lock () {
        dynamic_assert (mSelf <= DEFAULT_RECURSIVE_SIZE::compile ());
        mSelf++;
    }

    void unlock () { mSelf--; }

    int64 mSelf = 0;
};

} // namespace QOB::Private
