/*
 * Checks the node table the JSON parser builds, and which texts it takes or refuses. Probe reads
 * the records behind a handle, and expect_nodes compares all of them with a written list of
 * shapes. Nodes are numbered in the order they open in the text, a container before its content;
 * records link by these numbers to parent, next sibling and first child, with -1 for no link.
 * Containers also hold a set that maps a position or member name to a node number. A change in
 * numbering therefore breaks many expected lists at once.
 */
#include "serialization_support.hpp"

#include <gtest/gtest.h>

using namespace QOB;
using namespace serialization_test;
using Probe = JsonParserProbe;

namespace {

// One expected record. mText is compared for string nodes only; the other classes leave it empty.
struct NodeShape {
    int64 mClazz;
    int64 mParent;
    int64 mSibling;
    int64 mChild;
    std::string mText;
};

// Every node record of the document, in number order.
void expect_nodes (const JsonParser& document, const std::vector<NodeShape>& nodes) {
    // The count must match before the loop, which would otherwise ask for records that do not
    // exist.
    ASSERT_EQ (Probe::count (document), int64 (nodes.size ()));
    for (size_t i = 0; i < nodes.size (); i++) {
        SCOPED_TRACE (i);
        const JsonParser::NODE_PACK& node = Probe::node (document, int64 (i));
        EXPECT_EQ (node.mClazz, nodes[i].mClazz);
        EXPECT_EQ (node.mParent, nodes[i].mParent);
        EXPECT_EQ (node.mSibling, nodes[i].mSibling);
        EXPECT_EQ (node.mChild, nodes[i].mChild);
        // Only string nodes hold a String<uint8>; containers hold a set and null nodes hold
        // nothing, so the conversion must wait for this check.
        if (node.mClazz == JsonParser::NODE_CLAZZ_STRING) {
            EXPECT_EQ (text_of (node.mValue.to<String<uint8>> ()), nodes[i].mText);
        }
    }
}

constexpr int64 TEXT = JsonParser::NODE_CLAZZ_STRING;
constexpr int64 ARRAY = JsonParser::NODE_CLAZZ_ARRAY;
constexpr int64 OBJECT = JsonParser::NODE_CLAZZ_OBJECT;
constexpr int64 NUL = JsonParser::NODE_CLAZZ_NULL;

// The text of the root value of a document holding one scalar.
std::string root_text (const std::string& text) {
    return text_of (json (text).value ());
}

} // namespace

TEST (JsonParse, NumbersNodesInPreOrderWithChainsAndMaps) {
    const JsonParser document = json ("[1,[2,3],4]");
    EXPECT_EQ (Probe::index (document), 0);
    // The root is 0 and "1" is node 1; the inner array is 2 and its elements take 3 and 4, so the
    // last "4" becomes node 5. That is why node 2 has 5 as its sibling and not 3.
    expect_nodes (document, {{ARRAY, -1, -1, 1, ""},
                             {TEXT, 0, 2, -1, "1"},
                             {ARRAY, 0, 5, 3, ""},
                             {TEXT, 2, 4, -1, "2"},
                             {TEXT, 2, -1, -1, "3"},
                             {TEXT, 0, -1, -1, "4"}});
    // The set maps element positions to node numbers: positions 0, 1 and 2 lead to nodes 1, 2 and
    // 5.
    const auto& elements = Probe::node (document, 0).mValue.to<SoftSet<int64>> ();
    EXPECT_EQ (elements.length (), 3);
    EXPECT_EQ (elements.map (0), 1);
    EXPECT_EQ (elements.map (1), 2);
    EXPECT_EQ (elements.map (2), 5);
}

TEST (JsonParse, ObjectMembersTakeNumbersAndNamesDoNot) {
    const JsonParser document = json ("{\"b\":1,\"a\":{\"c\":null}}");
    // Names take no number of their own: the value of "b" is node 1, the object under "a" is 2 and
    // the null inside it is 3.
    expect_nodes (document,
                  {{OBJECT, -1, -1, 1, ""}, {TEXT, 0, 2, -1, "1"}, {OBJECT, 0, -1, 3, ""}, {NUL, 2, -1, -1, ""}});
    const auto& members = Probe::node (document, 0).mValue.to<SoftSet<String<uint8>>> ();
    EXPECT_EQ (members.map (u8 ("b")), 1);
    EXPECT_EQ (members.map (u8 ("a")), 2);
    EXPECT_FALSE (Probe::node (document, 3).mValue.exist ());
}

TEST (JsonParse, RepeatedNameKeepsFirstMemberAndChainsBoth) {
    const JsonParser document = json ("{\"a\":1,\"a\":2}");
    expect_nodes (document, {{OBJECT, -1, -1, 1, ""}, {TEXT, 0, 2, -1, "1"}, {TEXT, 0, -1, -1, "2"}});
    // The second "a" is still node 2 and can be reached through the sibling link, but the name
    // leads to node 1.
    EXPECT_EQ (Probe::node (document, 0).mValue.to<SoftSet<String<uint8>>> ().map (u8 ("a")), 1);
}

TEST (JsonParse, EmptyContainersAndScalarRoots) {
    expect_nodes (json ("{}"), {{OBJECT, -1, -1, -1, ""}});
    expect_nodes (json (" [ ] "), {{ARRAY, -1, -1, -1, ""}});
    // An empty object still carries its set, with no entries, so a lookup in it needs no special
    // case.
    EXPECT_EQ (Probe::node (json ("{}"), 0).mValue.to<SoftSet<String<uint8>>> ().length (), 0);
    expect_nodes (json ("true"), {{TEXT, -1, -1, -1, "true"}});
    expect_nodes (json ("\"s\""), {{TEXT, -1, -1, -1, "s"}});
    expect_nodes (json ("null"), {{NUL, -1, -1, -1, ""}});
}

TEST (JsonParse, KeepsScalarTextsAsWritten) {
    // Numbers keep their spelling and are not normalised: "+5" keeps its sign and "1.E5" its bare
    // point. The escapes \' and \v are taken too, although standard JSON has neither.
    const std::pair<std::string, std::string> cases[] = {
        {"+5", "+5"},
        {"1.", "1."},
        {"1.E5", "1.E5"},
        {"-0", "-0"},
        {"-12.5e+3", "-12.5e+3"},
        {"TRUE", "TRUE"},
        {"FALSE", "FALSE"},
        {"false", "false"},
        {"\"\\/\\'\\v\\\"\\\\\"", "/'\v\"\\"},
        {"\"\\t\\b\\r\\n\\f\"", "\t\b\r\n\f"},
        // Raw white space stays; UTF-8 bytes pass unchanged.
        {"\"a\tb\nc d\"", "a\tb\nc d"},
        {"\"\xE4\xB8\xAD\"", "\xE4\xB8\xAD"},
        {"\"\"", ""},
        // A byte-order mark is skipped; vertical tab, backspace and form feed
        // are white space.
        {"\xEF\xBB\xBF\v\b\f 7 \f", "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE (c.first);
        EXPECT_EQ (root_text (c.first), c.second);
    }
}

TEST (JsonParse, DecodesUnicodeEscapesToUtf8) {
    // The last two are surrogate pairs. D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600, four bytes in UTF-8; DBFF and DFFF give the highest code point, 0x10FFFF.
    const std::pair<std::string, std::string> cases[] = {
        {"\"\\u0041\"", "A"},
        {"\"x\\u00e9y\"", "x\xC3\xA9y"},
        {"\"\\u4E2D\\u4e2d\"", "\xE4\xB8\xAD\xE4\xB8\xAD"},
        {"\"\\uFFFF\"", "\xEF\xBF\xBF"},
        {"\"\\uD83D\\uDE00\"", "\xF0\x9F\x98\x80"},
        {"\"\\udbff\\udfff\"", "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE (c.first);
        EXPECT_EQ (root_text (c.first), c.second);
    }
    // Names decode the same way.
    const JsonParser document = json ("{\"\\u0061\":1}");
    EXPECT_EQ (Probe::node (document, 0).mValue.to<SoftSet<String<uint8>>> ().map (u8 ("a")), 1);
}

TEST (JsonParse, RefusesBadTexts) {
    // In the last group a high surrogate must be followed directly by an escaped low one: a lone
    // half, a high half before an ordinary character and two high halves are all refused. So is
    // the escape for code point zero.
    const std::string cases[] = {
        // no root, or more than one value
        "",
        " \t\r\n",
        "\xEF\xBB\xBF ",
        "1 2",
        "{} x",
        "[1]]",
        // commas, colons and brackets
        "[1,]",
        "[,1]",
        "[1 2]",
        "{\"a\":1,}",
        "{,}",
        "{\"a\" 1}",
        "{\"a\"}",
        "[1}",
        "{\"a\":1]",
        "[",
        "{\"a\":",
        // names
        "{a:1}",
        "{'a':1}",
        "{1:1}",
        // numbers
        "01",
        "-",
        "+x",
        "1e",
        "1e+",
        ".5",
        "-.5",
        // words
        "True",
        "tRUE",
        "Null",
        "nul",
        "NULL",
        "fals",
        "nan",
        // strings
        "'a'",
        "\"abc",
        "\"a\\q\"",
        "\"a\\\"",
        "\"a\x01\"",
        "\"a\x7F\"",
        "\"a\x00\"",
        // code-point escapes
        "\"\\u12\"",
        "\"\\u12G4\"",
        "\"\\u\"",
        "\"\\uD83D\"",
        "\"\\uD83Dx\"",
        "\"\\uD83D\\u0041\"",
        "\"\\uDE00\"",
        "\"\\u0000\"",
        "\"\\uD83D\\uD83D\"",
    };
    for (const auto& c : cases) {
        // PrintToString makes control characters in the failing text readable.
        SCOPED_TRACE (testing::PrintToString (c));
        EXPECT_THROW (json (c), Exception);
    }
}

TEST (JsonParse, EndsAtTheFirstZeroByte) {
    // The length is given because a std::string made from a plain literal would stop at the zero
    // byte. All 11 bytes reach the parser, which ignores what follows the zero.
    expect_nodes (json (std::string ("{}\0garbage]", 11)), {{OBJECT, -1, -1, -1, ""}});
    // The bracket comes after the zero byte, so for the parser the array is never closed.
    EXPECT_THROW (json (std::string ("[1\0]", 4)), Exception);
}

TEST (JsonParse, Accepts128NestedContainersAnd129Fail) {
    const auto nested = [] (const int64& depth, const std::string& open, const std::string& close) {
        std::string ret;
        for (int64 i = 0; i < depth; i++)
            ret += open;
        ret += "0";
        for (int64 i = 0; i < depth; i++)
            ret += close;
        return ret;
    };
    // 128 arrays and the single 0 inside them make 129 nodes.
    EXPECT_EQ (Probe::count (json (nested (128, "[", "]"))), 129);
    EXPECT_EQ (failed_condition ([&] () { json (nested (129, "[", "]")); }),
               "mSelf <= DEFAULT_RECURSIVE_SIZE::compile ()");
    EXPECT_NO_THROW (json (nested (128, "{\"k\":", "}")));
    EXPECT_THROW (json (nested (129, "{\"k\":", "}")), Exception);
    // Arrays and objects count towards one limit: each of the 64 rounds opens two containers, 128
    // in all, and the extra array below makes 129.
    EXPECT_NO_THROW (json (nested (64, "[{\"k\":", "}]")));
    EXPECT_THROW (json ("[" + nested (64, "[{\"k\":", "}]") + "]"), Exception);
}

TEST (JsonParse, FailedParseLeavesTheTargetAsItWas) {
    JsonParser document = json ("[7]");
    // json throws before the assignment takes place, so document still holds the first parse.
    EXPECT_THROW (document = json ("[7,"), Exception);
    EXPECT_EQ (text_of (document.child_list ()[0].value ()), "7");
}

// Strings are taken in runs between the characters that need decoding: the
// runs before, between and after escapes join up, and a character that ends
// a run fails as it would alone.
TEST (JsonParse, StringRunsAroundEscapes) {
    const std::string run (40, 'r');
    const std::pair<std::string, std::string> cases[] = {
        {"\"" + run + "\\n" + run + "\"", run + "\n" + run},
        {"\"\\t" + run + "\"", "\t" + run},
        {"\"" + run + "\\\\\"", run + "\\"},
        {"\"" + run + "\\\"\\\"" + run + "\\u00e9\"", run + "\"\"" + run + "\xC3\xA9"},
        {"\"" + run + "\t\r\n" + run + "\"", run + "\t\r\n" + run},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE (c.first);
        EXPECT_EQ (root_text (c.first), c.second);
        // The same quoted text serves as member name and as array element, so both paths through
        // the string reader are covered. Node 0 is the object, node 1 the array under the decoded
        // name and node 2 the string inside it.
        const JsonParser document = json ("{" + c.first + ":[" + c.first + "]}");
        EXPECT_EQ (Probe::node (document, 0).mValue.to<SoftSet<String<uint8>>> ().map (u8 (c.second)), 1);
        EXPECT_EQ (text_of (Probe::node (document, 2).mValue.to<String<uint8>> ()), c.second);
    }
    // A control character fails the range check, whether it follows the first run or one after an
    // escape. Running out of text fails on the zero unit, and a zero byte inside the string counts
    // as that same end.
    const std::pair<std::string, std::string> failures[] = {
        {"\"" + run + "\x01" + run + "\"", "!(unit < 33 || unit == 127) || is_space (unit)"},
        {"\"" + run + "\\n" + run + "\x7F\"", "!(unit < 33 || unit == 127) || is_space (unit)"},
        {"\"" + run, "unit != 0"},
        {"\"" + run + "\\n" + run, "unit != 0"},
        {std::string ("\"") + run + '\0' + "\"", "unit != 0"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE (testing::PrintToString (c.first));
        EXPECT_EQ (failed_condition ([&] () { json (c.first); }), c.second);
    }
}
