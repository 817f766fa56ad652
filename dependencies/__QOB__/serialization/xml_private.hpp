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

    // What attribute gives when there is nothing to give.
    static const String<uint8>& empty_string ();
};

} // namespace QOB
