/*
 * Compares two views of one document: the raw node records reached through XmlParserProbe and the
 * answers of the public XmlParser lookups. check_xml_document requires a handle on the root, then
 * passes every index below the node count to check_xml_node. There the links are range-checked
 * before they are followed, and the first mismatch ends the run through check.
 */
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
    const XmlParser::NODE_PACK& record = XmlParserProbe::node (document, index);
    const XmlParser node (document, index);
    // Since a parent's index is smaller than its child's, climbing from any node must end at the
    // root, without a cycle.
    check (index == 0 ? record.mParent == VAR_NONE : record.mParent >= 0 && record.mParent < index,
           "parent before child");
    int64 chained = 0;
    for (int64 ix = record.mChild; ix != VAR_NONE; ix = XmlParserProbe::node (document, ix).mSibling) {
        check (ix > 0 && ix < count && XmlParserProbe::node (document, ix).mParent == index, "chain parent");
        // A chain cannot hold more nodes than the document, so passing count means that the
        // siblings form a loop, which would otherwise never end.
        check (++chained <= count, "chain loops");
    }
    check (record.mMemberSet.length () == chained, "member count");
    // The mapping may be shorter than the chain, which leaves room for siblings that share a name.
    check (record.mMemberMappingSet.length () <= chained, "member names");
    for (const String<uint8>& name : record.mMemberMappingSet) {
        const XmlParser member = node.child (name);
        const int64 member_index = XmlParserProbe::index (member);
        check (member_index == record.mMemberMappingSet.map (name) && member_index > 0 && member_index < count,
               "member lookup");
        check (XmlParserProbe::node (document, member_index).mParent == index && member.name () == name,
               "member of the name");
    }
    // Attributes get no such room: each one needs its own tag in the mapping.
    check (record.mAttributeSet.length () == record.mAttributeMappingSet.length (), "attribute count");
    for (const String<uint8>& tag : record.mAttributeMappingSet) {
        const int64 position = record.mAttributeMappingSet.map (tag);
        check (position >= 0 && position < record.mAttributeSet.length (), "attribute position");
        check (node.attribute (tag) == record.mAttributeSet.get (record.mAttributeSet.find_pos (position)),
               "attribute lookup");
    }
    static_cast<void> (node.name ());
    static_cast<void> (node.attribute (string_of<uint8> ("type")));
    // The control character keeps this name out of well-formed XML 1.0, so the lookup takes the
    // path of an absent member, which must not throw.
    static_cast<void> (node.child (string_of<uint8> ("\x01missing")));
    // Reading the value without an argument may fail with QOB::Exception; the call with an
    // argument below is unguarded and may not.
    runs_or_fails ([&] () { static_cast<void> (node.value ()); });
    static_cast<void> (node.value (int64 (7)));
}

inline void check_xml_document (const XmlParser& document) {
    check (XmlParserProbe::index (document) == 0, "a document has its root at 0");
    const int64 count = XmlParserProbe::count (document);
    for (int64 i = 0; i < count; i++)
        check_xml_node (document, count, i);
}

} // namespace fuzz_support
