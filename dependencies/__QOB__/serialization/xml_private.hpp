#pragma once

// What the XML parse and the merge share inside the library.

#include "serialization/xml_parser.hpp"

namespace QOB {

struct XmlParser::Private {
    // Bounds the depth of the parse, and with it the stack it uses.
    class RecursiveCounter {
    public:
        void lock () {
            dynamic_assert (mSelf <= DEFAULT_RECURSIVE_SIZE::compile ());
            mSelf++;
        }

        void unlock () { mSelf--; }

        int64 mSelf = 0;
    };

    class InitializeX1Lambda;
    class InitializeX2Lambda;

    // The nodes, in list order, in a heap of exactly their number.
    static SharedRef<Buffer<NODE_PACK, ARGC<-1>>> move_to_heap (List<NODE_PACK>& nodes);

    // What attribute gives when there is nothing to give.
    static const String<uint8>& empty_string ();
};

} // namespace QOB
