#pragma once

// Reads every node of a parsed or merged XML document in every way, and checks
// that the document hangs together: parents before children, child chains
// that match the member sets, every member and attribute name leading to its
// own. Shared by the XML and settings fuzz programs.

#include "fuzz_support.hpp"

#include "support/parser_probe.hpp"

namespace fuzz_support {

using QOB::SoftSet;
using QOB::String;
using QOB::VAR_NONE;
using QOB::XmlParser;
using QOB::XmlParserProbe;

inline void check_xml_node (const XmlParser& document, const int64& count, const int64& index) {
    const XmlParser::NODE_PACK& r1x = XmlParserProbe::node (document, index);
    const XmlParser node (document, index);
    check (index == 0 ? r1x.mParent == VAR_NONE : r1x.mParent >= 0 && r1x.mParent < index, "parent before child");
    int64 r2x = 0;
    for (int64 ix = r1x.mChild; ix != VAR_NONE; ix = XmlParserProbe::node (document, ix).mSibling) {
        check (ix > 0 && ix < count && XmlParserProbe::node (document, ix).mParent == index, "chain parent");
        check (++r2x <= count, "chain loops");
    }
    check (r1x.mMemberSet.length () == r2x, "member count");
    check (r1x.mMemberMappingSet.length () <= r2x, "member names");
    for (const String<uint8>& name : r1x.mMemberMappingSet) {
        const XmlParser r3x = node.child (name);
        const int64 r4x = XmlParserProbe::index (r3x);
        check (r4x == r1x.mMemberMappingSet.map (name) && r4x > 0 && r4x < count, "member lookup");
        check (XmlParserProbe::node (document, r4x).mParent == index && r3x.name () == name, "member of the name");
    }
    check (r1x.mAttributeSet.length () == r1x.mAttributeMappingSet.length (), "attribute count");
    for (const String<uint8>& tag : r1x.mAttributeMappingSet) {
        const int64 r3x = r1x.mAttributeMappingSet.map (tag);
        check (r3x >= 0 && r3x < r1x.mAttributeSet.length (), "attribute position");
        check (node.attribute (tag) == r1x.mAttributeSet.get (r1x.mAttributeSet.find_pos (r3x)), "attribute lookup");
    }
    static_cast<void> (node.name ());
    static_cast<void> (node.attribute (string_of<uint8> ("type")));
    static_cast<void> (node.child (string_of<uint8> ("\x01missing")));
    runs_or_fails ([&] () { static_cast<void> (node.value ()); });
    static_cast<void> (node.value (int64 (7)));
}

inline void check_xml_document (const XmlParser& document) {
    check (XmlParserProbe::index (document) == 0, "a document has its root at 0");
    const int64 r1x = XmlParserProbe::count (document);
    for (int64 i = 0; i < r1x; i++)
        check_xml_node (document, r1x, i);
}

} // namespace fuzz_support
