// XmlParser::make on the input, and the merge of up to four documents (the
// input's parts between "\n--\n" lines), each from the first member of its
// root; every node of the document and of the merge result is read and
// checked.

#include "xml_walk.hpp"

using namespace fuzz_support;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size) {
    const std::string_view r1x (reinterpret_cast<const char*> (data), size);
    XmlParser r2x;
    if (runs_or_fails ([&] () { r2x = XmlParser::make (view_of (r1x)); }))
        check_xml_document (r2x);
    const std::vector<std::string_view> r3x = split_parts (r1x, 4);
    QOB::Array<XmlParser> r5x (int64 (r3x.size ()));
    for (std::size_t i = 0; i < r3x.size (); i++) {
        XmlParser r6x;
        if (!runs_or_fails ([&] () { r6x = XmlParser::make (view_of (r3x[i])); }))
            continue;
        r5x[int64 (i)] = XmlParser (r6x, XmlParserProbe::node (r6x, 0).mChild);
    }
    XmlParser r7x;
    if (runs_or_fails ([&] () { r7x = XmlParser::make (r5x); }))
        check_xml_document (r7x);
    return 0;
}
