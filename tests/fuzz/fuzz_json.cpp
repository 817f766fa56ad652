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
    const JsonParser::NODE_PACK& r1x = JsonParserProbe::node (document, index);
    const JsonParser node (document, index);
    check (index == 0 ? r1x.mParent == VAR_NONE : r1x.mParent >= 0 && r1x.mParent < index, "parent before child");
    check (node.exist () == (r1x.mClazz != JsonParser::NODE_CLAZZ_NULL), "exist");
    int64 r2x = 0;
    for (int64 ix = r1x.mChild, previous = index; ix != VAR_NONE; ix = JsonParserProbe::node (document, ix).mSibling) {
        check (ix > previous && ix < count, "chain in pre-order");
        check (JsonParserProbe::node (document, ix).mParent == index, "chain parent");
        previous = ix;
        r2x++;
    }
    if (r1x.mClazz == JsonParser::NODE_CLAZZ_ARRAY) {
        const SoftSet<int64>& r3x = r1x.mValue.to<SoftSet<int64>> ();
        check (r3x.length () == r2x, "array length");
        const QOB::Array<JsonParser> r4x = node.child_list ();
        check (r4x.length () == r2x, "child_list length");
        int64 ix = r1x.mChild;
        for (const JsonParser& i : r4x) {
            check (JsonParserProbe::index (i) == ix, "child_list order");
            ix = JsonParserProbe::node (document, ix).mSibling;
        }
    } else if (r1x.mClazz == JsonParser::NODE_CLAZZ_OBJECT) {
        const SoftSet<String<uint8>>& r3x = r1x.mValue.to<SoftSet<String<uint8>>> ();
        // A repeated name keeps its first member, so the chain may be longer.
        check (r3x.length () <= r2x && (r3x.length () > 0) == (r2x > 0), "object length");
        for (const String<uint8>& name : r3x) {
            const int64 r4x = JsonParserProbe::index (node.child (name));
            check (r4x == r3x.map (name) && r4x > index && r4x < count, "member lookup");
            check (JsonParserProbe::node (document, r4x).mParent == index, "member parent");
            read_every_way (node.child (name));
        }
    } else {
        check (r1x.mChild == VAR_NONE, "leaf without children");
        check (node.string_type () == (r1x.mClazz == JsonParser::NODE_CLAZZ_STRING), "string_type");
    }
    read_every_way (node);
}

// The make that reports a failure agrees with the plain one, and the place
// it reports lies in the text: line and column from 1, the column at most
// one past the end of its line, and a text for what was expected.
void check_failure_report (const std::string_view& text, const bool& parsed) {
    JsonParser::PARSE_FAILURE rax;
    const bool r1x = runs_or_fails ([&] () { static_cast<void> (JsonParser::make (view_of (text), rax)); });
    check (r1x == parsed, "the two makes disagree");
    if (parsed)
        return;
    check (rax.mLine >= 1 && rax.mColumn >= 1, "failure place from 1");
    check (rax.mExpected != nullptr && rax.mExpected[0] != 0, "failure without an expectation");
    std::size_t r2x = 0;
    for (int64 i = 1; i < rax.mLine; i++) {
        r2x = text.find ('\n', r2x);
        check (r2x != std::string_view::npos, "failure line past the text");
        r2x++;
    }
    const std::size_t r3x = std::min (text.find ('\n', r2x), text.size ());
    check (std::size_t (rax.mColumn) <= r3x - r2x + 1, "failure column past its line");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size) {
    const std::string_view r1x (reinterpret_cast<const char*> (data), size);
    JsonParser r2x;
    const bool r5x = runs_or_fails ([&] () { r2x = JsonParser::make (view_of (r1x)); });
    check_failure_report (r1x, r5x);
    if (!r5x)
        return 0;
    const int64 r3x = JsonParserProbe::count (r2x);
    check (r3x > 0 && JsonParserProbe::index (r2x) == 0, "a parsed document has its root at 0");
    for (int64 i = 0; i < r3x; i++)
        check_node (r2x, r3x, i);
    // A missing member and a handle without a node read as nothing.
    const JsonParser r4x = r2x.child (string_of<uint8> ("\x01missing"));
    check (!r4x.exist (), "missing member exists");
    read_every_way (r4x);
    return 0;
}
