#pragma once

// Probes into the node records of the parsed documents, for the parser tests
// and the fuzz programs that walk every node.

#include "qob_serialization.hpp"

namespace QOB {

struct JsonParserProbe {
    static int64 index (const JsonParser& handle) { return handle.mIndex; }
    static bool has_heap (const JsonParser& handle) { return handle.mHeap.exist (); }
    static int64 count (const JsonParser& handle) { return handle.mHeap.to ().size (); }
    static const JsonParser::NODE_PACK& node (const JsonParser& handle, const int64& index) {
        return handle.mHeap.to ().get (index);
    }
};

struct XmlParserProbe {
    static int64 index (const XmlParser& handle) { return handle.mIndex; }
    static int64 count (const XmlParser& handle) { return handle.mHeap.to ().size (); }
    static const XmlParser::NODE_PACK& node (const XmlParser& handle, const int64& index) {
        return handle.mHeap.to ().get (index);
    }
};

} // namespace QOB
