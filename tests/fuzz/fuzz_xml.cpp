// XmlParser::make on the input, and the merge of up to four documents (the
// input's parts between "\n--\n" lines), each from the first member of its
// root; every node of the document and of the merge result is read and
// checked.

#include "xml_walk.hpp"

using namespace fuzz_support;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size) {
    const std::string_view input (reinterpret_cast<const char*> (data), size);
    XmlParser document;
    if (runs_or_fails ([&] () { document = XmlParser::make (view_of (input)); }))
        check_xml_document (document);
    const std::vector<std::string_view> parts = split_parts (input, 4);
    QOB::Array<XmlParser> sources (int64 (parts.size ()));
    for (std::size_t i = 0; i < parts.size (); i++) {
        XmlParser part_document;
        if (!runs_or_fails ([&] () { part_document = XmlParser::make (view_of (parts[i])); }))
            continue;
        sources[int64 (i)] = XmlParser (part_document, XmlParserProbe::node (part_document, 0).mChild);
    }
    XmlParser merged;
    if (runs_or_fails ([&] () { merged = XmlParser::make (sources); }))
        check_xml_document (merged);
    return 0;
}
