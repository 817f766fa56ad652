#pragma once

// What the XML parse and the merge share inside the library.

#include "serialization/recursive_counter.hpp"
#include "serialization/xml_parser.hpp"

namespace QOB {

struct XmlParser::Private {
    using RecursiveCounter = QOB::Private::RecursiveCounter<DEFAULT_RECURSIVE_SIZE>;

    class InitializeX1Lambda;
    class InitializeX2Lambda;

    // The nodes, in list order, in a heap of exactly their number.
    static SharedRef<Buffer<NODE_PACK, ARGC<-1>>> move_to_heap (List<NODE_PACK>& nodes);

    // The most slots a parse or a merge reserves from its estimate; a larger
    // document grows its pools as it fills them.
    static constexpr int64 RESERVE_LIMIT = int64 (1) << 20;

    // What attribute gives when there is nothing to give.
    static const String<uint8>& empty_string ();

    // Room for count more values in one step. A Deque grows by 256 slots
    // at a time, far more than the one or two attributes of most elements;
    // a Deque without a ring keeps one slot fewer than it was asked for.
    static void reserve_values (Deque<String<uint8>>& values, const int64& count) {
        if (count > 0)
            values.reserve (values.length () == 0 ? count + 1 : count);
    }
};

} // namespace QOB
