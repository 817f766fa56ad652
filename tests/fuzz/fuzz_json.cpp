// JsonParser::make on the input, then every typed read of every node. A
// parsed document must also hang together: nodes in pre-order, each child
// chain in order and matching its array or object, every member name leading
// to its node.

#include "fuzz_support.hpp"

#include "support/parser_probe.hpp"

#include <algorithm>

namespace {

using namespace fuzz_support;
using QOB::JsonParser;
using QOB::JsonParserProbe;
using QOB::SoftSet;
using QOB::String;
using QOB::VAR_NONE;

void read_every_way (const JsonParser& node) {
    runs_or_fails ([&] () { static_cast<void> (node.value ()); });
    static_cast<void> (node.value (int64 (7)));
    static_cast<void> (node.value (0.5));
    static_cast<void> (node.value (0.5F));
    static_cast<void> (node.value (true));
    static_cast<void> (node.value (String<uint8> ()));
    static_cast<void> (node.value (String<char> ()));
    static_cast<void> (node.child_list ());
    for (const int64 i : {int64 (0), int64 (1), int64 (4)})
        runs_or_fails ([&] () { check (node.json_child_list (i).length () == i, "json_child_list length"); });
}

// The children of index by their chain, and what the node's own set says.
void check_node (const JsonParser& document, const int64& count, const int64& index) {
    const JsonParser::NODE_PACK& record = JsonParserProbe::node (document, index);
    const JsonParser node (document, index);
    check (index == 0 ? record.mParent == VAR_NONE : record.mParent >= 0 && record.mParent < index,
           "parent before child");
    check (node.exist () == (record.mClazz != JsonParser::NODE_CLAZZ_NULL), "exist");
    int64 chained = 0;
    for (int64 ix = record.mChild, previous = index; ix != VAR_NONE;
         ix = JsonParserProbe::node (document, ix).mSibling) {
        check (ix > previous && ix < count, "chain in pre-order");
        check (JsonParserProbe::node (document, ix).mParent == index, "chain parent");
        previous = ix;
        chained++;
    }
    if (record.mClazz == JsonParser::NODE_CLAZZ_ARRAY) {
        const SoftSet<int64>& elements = record.mValue.to<SoftSet<int64>> ();
        check (elements.length () == chained, "array length");
        const QOB::Array<JsonParser> listed = node.child_list ();
        check (listed.length () == chained, "child_list length");
        int64 ix = record.mChild;
        for (const JsonParser& i : listed) {
            check (JsonParserProbe::index (i) == ix, "child_list order");
            ix = JsonParserProbe::node (document, ix).mSibling;
        }
    } else if (record.mClazz == JsonParser::NODE_CLAZZ_OBJECT) {
        const SoftSet<String<uint8>>& members = record.mValue.to<SoftSet<String<uint8>>> ();
        // A repeated name keeps its first member, so the chain may be longer.
        check (members.length () <= chained && (members.length () > 0) == (chained > 0), "object length");
        for (const String<uint8>& name : members) {
            const int64 member_index = JsonParserProbe::index (node.child (name));
            check (member_index == members.map (name) && member_index > index && member_index < count, "member lookup");
            check (JsonParserProbe::node (document, member_index).mParent == index, "member parent");
            read_every_way (node.child (name));
        }
    } else {
        check (record.mChild == VAR_NONE, "leaf without children");
        check (node.string_type () == (record.mClazz == JsonParser::NODE_CLAZZ_STRING), "string_type");
    }
    read_every_way (node);
}

// The make that reports a failure agrees with the plain one, and the place
// it reports lies in the text: line and column from 1, the column at most
// one past the end of its line, and a text for what was expected.
void check_failure_report (const std::string_view& text, const bool& parsed) {
    JsonParser::PARSE_FAILURE failure;
    const bool reporting_parsed =
        runs_or_fails ([&] () { static_cast<void> (JsonParser::make (view_of (text), failure)); });
    check (reporting_parsed == parsed, "the two makes disagree");
    if (parsed)
        return;
    check (failure.mLine >= 1 && failure.mColumn >= 1, "failure place from 1");
    check (failure.mExpected != nullptr && failure.mExpected[0] != 0, "failure without an expectation");
    std::size_t line_start = 0;
    for (int64 i = 1; i < failure.mLine; i++) {
        line_start = text.find ('\n', line_start);
        check (line_start != std::string_view::npos, "failure line past the text");
        line_start++;
    }
    const std::size_t line_end = std::min (text.find ('\n', line_start), text.size ());
    check (std::size_t (failure.mColumn) <= line_end - line_start + 1, "failure column past its line");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size) {
    const std::string_view input (reinterpret_cast<const char*> (data), size);
    JsonParser document;
    const bool parsed = runs_or_fails ([&] () { document = JsonParser::make (view_of (input)); });
    check_failure_report (input, parsed);
    if (!parsed)
        return 0;
    const int64 count = JsonParserProbe::count (document);
    check (count > 0 && JsonParserProbe::index (document) == 0, "a parsed document has its root at 0");
    for (int64 i = 0; i < count; i++)
        check_node (document, count, i);
    // A missing member and a handle without a node read as nothing.
    const JsonParser missing = document.child (string_of<uint8> ("\x01missing"));
    check (!missing.exist (), "missing member exists");
    read_every_way (missing);
    return 0;
}
