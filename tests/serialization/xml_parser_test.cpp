/*
 * Feeds short texts to XmlParser and checks what it reads, what it refuses with an exception and
 * how it numbers and links the parsed elements. The tests move from the root handle to an element
 * with child and then ask for its attribute or value. Where the stored structure matters, they go
 * through XmlParserProbe, which turns a handle and a node number into the node's record.
 */
#include "serialization_support.hpp"

#include <gtest/gtest.h>

using namespace QOB;
using namespace serialization_test;
using Probe = XmlParserProbe;

namespace {

const XmlParser::NODE_PACK& node_of (const XmlParser& handle) {
    return Probe::node (handle, Probe::index (handle));
}

std::string value_of (const XmlParser& handle) {
    return text_of (handle.value ());
}

// The depth is also the number of elements: 2 gives <e><e><!-- innermost --></e></e>, and 0 gives
// the comment alone.
std::string nested (const int64& depth) {
    std::string ret;
    for (int64 i = 0; i < depth; i++)
        ret += "<e>";
    ret += "<!-- innermost -->";
    for (int64 i = 0; i < depth; i++)
        ret += "</e>";
    return ret;
}

} // namespace

TEST (XmlParse, EmptyDocumentsHaveARootWithoutMembers) {
    for (const std::string text :
         {"", " \r\n\t", "<?xml version=\"1.0\"?>", "<?xml version=\"1.0\"?> <!-- a --> <!--b-->"}) {
        SCOPED_TRACE (text);
        const XmlParser root = xml (text);
        EXPECT_TRUE (root.exist ());
        // The one record is the root itself; blanks, comments and the declaration add none.
        EXPECT_EQ (Probe::count (root), 1);
        EXPECT_FALSE (root.child (u8 ("a")).exist ());
        EXPECT_EQ (text_of (root.name ()), "");
        // The root has no attribute, while value without a default needs exactly one, so it
        // throws.
        EXPECT_THROW (root.value (), Exception);
    }
}

TEST (XmlParse, ReadsDeclarationsOfTheDialectOnly) {
    const std::string element = "<a v=\"1\"/>";
    for (const std::string head : {"<?xml version=\"1.0\"?>", "<?xml version = \"1.0\" encoding = \"utf-8\" ?>\n",
                                   "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>", ""}) {
        SCOPED_TRACE (head);
        EXPECT_EQ (value_of (xml (head + element).child (u8 ("a"))), "1");
    }
    // Each head breaks one rule: upper-case encoding, single quotes, a blank or comment ahead of
    // the declaration, another version, an extra attribute, an upper-case target, or a missing
    // question mark at the end.
    for (const std::string head :
         {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<?xml version='1.0'?>", " <?xml version=\"1.0\"?>",
          "<?xml version=\"1.1\"?>", "<?xml version=\"1.0\" standalone=\"yes\"?>", "<!-- c --><?xml version=\"1.0\"?>",
          "<?XML version=\"1.0\"?>", "<?xml version=\"1.0\">"}) {
        SCOPED_TRACE (head);
        EXPECT_THROW (xml (head + element), Exception);
    }
}

TEST (XmlParse, ValueIsTheOnlyAttributeOfALeaf) {
    const XmlParser one = xml ("<a x=\"1\"/>").child (u8 ("a"));
    EXPECT_EQ (value_of (one), "1");
    EXPECT_EQ (text_of (one.attribute (u8 ("x"))), "1");
    EXPECT_EQ (text_of (one.attribute (u8 ("y"))), "");
    EXPECT_EQ (text_of (one.name ()), "a");

    const XmlParser two = xml ("<a x=\"1\"y=\"2\"/>").child (u8 ("a"));
    // Comparing the text of the failed condition pins down which check refused the call. The
    // overload with a default returns it, here -1, instead of throwing.
    EXPECT_EQ (failed_condition ([&] () { two.value (); }), "element.mAttributeSet.length () == 1");
    EXPECT_EQ (text_of (two.attribute (u8 ("y"))), "2");
    EXPECT_EQ (two.value (int64 (-1)), -1);

    const XmlParser parent = xml ("<a v=\"1\"><b v=\"2\"/></a>").child (u8 ("a"));
    // The parent has exactly one attribute, so it is the member b that makes value fail.
    EXPECT_EQ (failed_condition ([&] () { parent.value (); }), "element.mMemberSet.length () == 0");
    // An end tag without members still makes a leaf.
    EXPECT_EQ (value_of (xml ("<a v=\"3\"></a>").child (u8 ("a"))), "3");
    EXPECT_EQ (xml ("<a v=\"42\"/>").child (u8 ("a")).value (int64 (0)), 42);
    // The leading blank keeps the text from being read as a number, so the default comes back.
    EXPECT_EQ (xml ("<a v=\" 42\"/>").child (u8 ("a")).value (int64 (0)), 0);
}

TEST (XmlParse, MembersKeepDocumentOrderAndFirstNameWins) {
    // Numbers follow the start tags: root 0, a 1, the two b 2 and 3, c 4, d 5. The comment takes
    // no number.
    const XmlParser root = xml ("<a> <b v=\"1\"/> <!-- - --> <b v=\"2\"/> <c v=\"3\"/> </a><d v=\"4\"/>");
    const XmlParser a = root.child (u8 ("a"));
    EXPECT_EQ (value_of (a.child (u8 ("b"))), "1");
    EXPECT_EQ (value_of (a.child (u8 ("c"))), "3");
    EXPECT_EQ (value_of (root.child (u8 ("d"))), "4");
    EXPECT_FALSE (root.child (u8 ("b")).exist ());
    EXPECT_FALSE (root.child (u8 ("a")).child (u8 ("b")).child (u8 ("x")).exist ());
    // Pre-order numbers, member maps and sibling chains.
    EXPECT_EQ (Probe::index (a), 1);
    const XmlParser::NODE_PACK& record = node_of (a);
    EXPECT_EQ (record.mChild, 2);
    // Three members but two distinct names: the second b is listed as node 3, while lookup by name
    // reaches node 2.
    EXPECT_EQ (record.mMemberSet.length (), 3);
    EXPECT_EQ (record.mMemberSet.map (1), 3);
    EXPECT_EQ (record.mMemberMappingSet.length (), 2);
    EXPECT_EQ (Probe::node (root, 2).mSibling, 3);
    EXPECT_EQ (Probe::node (root, 3).mSibling, 4);
    EXPECT_EQ (Probe::node (root, 4).mSibling, -1);
    EXPECT_EQ (Probe::node (root, 4).mParent, 1);
    EXPECT_EQ (Probe::node (root, 1).mSibling, 5);
    EXPECT_EQ (Probe::node (root, 0).mChild, 1);
    // Self-closing elements get no member sets; the root gets them.
    EXPECT_EQ (Probe::node (root, 2).mMemberSet.size (), 0);
}

TEST (XmlParse, NamesAndValuesAreTakenAsWritten) {
    // Backslash escapes are decoded, so the written a\"b\\c is read as a"b\c, but entities such as
    // &lt; stay as they are.
    const XmlParser element =
        xml ("<a:b-c.d_e v=\"a\\\"b\\\\c\" w=\"&lt;\" u=\"\xE4\xB8\xAD\\t\"/>").child (u8 ("a:b-c.d_e"));
    ASSERT_TRUE (element.exist ());
    EXPECT_EQ (text_of (element.attribute (u8 ("v"))), "a\"b\\c");
    EXPECT_EQ (text_of (element.attribute (u8 ("w"))), "&lt;");
    EXPECT_EQ (text_of (element.attribute (u8 ("u"))), "\xE4\xB8\xAD\t");
}

TEST (XmlParse, RefusesWhatTheDialectLacks) {
    const std::string cases[] = {
        "<a>text</a>",
        "<a></b>",
        "</a>",
        "<a>",
        "<a v=\"1\">",
        "<a x=\"1\" x=\"2\"/>",
        "<a x='1'/>",
        "<a x=1/>",
        "<a x=\"1/>",
        "<a x=\"\\q\"/>",
        "<a x=\"\x01\"/>",
        "<a x/>",
        "< a/>",
        "<1a/>",
        "<a/ >",
        "<a></ a>",
        "<a></a",
        "<!-- a -- b -->",
        "<!-- open",
        "<!DOCTYPE a>",
        "<![CDATA[x]]>",
        "<a/><?xml version=\"1.0\"?>",
        "text",
        "<a/>x",
        "<a><![CDATA[x]]></a>",
    };
    for (const auto& c : cases) {
        // PrintToString shows the control byte of one case as an escape.
        SCOPED_TRACE (testing::PrintToString (c));
        EXPECT_THROW (xml (c), Exception);
    }
}

TEST (XmlParse, EndsAtTheFirstZeroByte) {
    // The length is given because a plain literal would end at its zero: 10 bytes of element, the
    // zero, and 9 bytes of garbage make 20.
    const XmlParser root = xml (std::string ("<a v=\"1\"/>\0<<garbage", 20));
    EXPECT_EQ (value_of (root.child (u8 ("a"))), "1");
}

TEST (XmlParse, Accepts128NestedElementsAnd129Fail) {
    // 128 elements and the root make 129 records; one level more trips the depth check.
    EXPECT_EQ (Probe::count (xml (nested (128))), 129);
    EXPECT_EQ (failed_condition ([] () { xml (nested (129)); }), "mSelf <= DEFAULT_RECURSIVE_SIZE::compile ()");
}
