/*
 * Merges several XML documents into one with XmlParser::make and checks which members survive, in
 * what order and with which attributes. merge parses each text and passes a handle to its first
 * top-level member; members_of then lists the result. The top level is merged by name. Below it
 * the "type" attribute decides: "object" merges members by name, "array" lists items that share
 * one name, and "table" or no type keeps every member. Where sources disagree on an attribute the
 * earlier one wins, so their order matters.
 */
#include "serialization_support.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace QOB;
using namespace serialization_test;
using Probe = XmlParserProbe;

namespace {

// The merge of the top-level members of each text, earliest first.
XmlParser merge (const std::vector<std::string>& texts) {
    // One handle for each text, in the same order, because the position in this array decides
    // which source wins.
    Array<XmlParser> sources (int64 (texts.size ()));
    for (size_t i = 0; i < texts.size (); i++) {
        const XmlParser root = xml (texts[i]);
        // The handle points at the first top-level member, and its following siblings are merged
        // along with it. root ends with each round, so the handle has to keep the document by
        // itself. An empty text has no such member and adds nothing.
        sources[int64 (i)] = XmlParser (root, Probe::node (root, 0).mChild);
    }
    return XmlParser::make (sources);
}

// Name and value attribute "v" of every member, in member order.
std::vector<std::string> members_of (const XmlParser& handle) {
    std::vector<std::string> ret;
    const XmlParser::NODE_PACK& record = Probe::node (handle, Probe::index (handle));
    // The sibling links are followed because child would find only the first of several members
    // with the same name.
    for (int64 ix = record.mChild; ix != VAR_NONE; ix = Probe::node (handle, ix).mSibling) {
        const XmlParser member (handle, ix);
        // A member without "v" is listed with nothing after the sign, as in "s=".
        ret.push_back (text_of (member.name ()) + "=" + text_of (member.attribute (u8 ("v"))));
    }
    return ret;
}

using Names = std::vector<std::string>;

} // namespace

TEST (XmlMerge, NothingToMergeGivesAnEmptyRoot) {
    // An empty list and a list of three empty handles give the same result: a document with only
    // its root.
    for (const XmlParser& result : {XmlParser::make (Array<XmlParser> ()), XmlParser::make (Array<XmlParser> (3))}) {
        EXPECT_TRUE (result.exist ());
        EXPECT_EQ (Probe::count (result), 1);
        EXPECT_FALSE (result.child (u8 ("_Quorlane")).exist ());
    }
}

TEST (XmlMerge, OneSourceIsCopiedWithItsFollowingSiblings) {
    const XmlParser root = xml ("<x v=\"0\"/><s><k v=\"1\"/><k v=\"2\"/></s><t v=\"3\"/><t v=\"4\"/>");
    // The source starts at s, so x, which stands before it, is left out. The two t members after
    // it share a name and become one, with the first value, 3.
    const XmlParser result = XmlParser::make (Array<XmlParser> ({root.child (u8 ("s"))}));
    // Merged by name at the top level, side by side below.
    EXPECT_EQ (members_of (result), (Names{"s=", "t=3"}));
    // s has no type and so counts as a table, which keeps both k members.
    EXPECT_EQ (members_of (result.child (u8 ("s"))), (Names{"k=1", "k=2"}));
    EXPECT_FALSE (result.child (u8 ("x")).exist ());
    // The result owns its copy.
    EXPECT_EQ (text_of (result.child (u8 ("t")).value ()), "3");
}

TEST (XmlMerge, ObjectNodesMergeMembersByNameEarliestWinning) {
    const XmlParser result =
        merge ({"<s type=\"object\"><k v=\"1\"/></s>", "<s type=\"object\"><k v=\"2\"/><m v=\"3\"/></s>"});
    const XmlParser s = result.child (u8 ("s"));
    EXPECT_EQ (members_of (s), (Names{"k=1", "m=3"}));
    EXPECT_EQ (text_of (s.child (u8 ("k")).value ()), "1");
    EXPECT_EQ (text_of (s.child (u8 ("m")).value ()), "3");
    // The two k nodes became one with a single "v"; the later value 2 was dropped and not stored
    // next to the first.
    EXPECT_EQ (Probe::node (s.child (u8 ("k")), Probe::index (s.child (u8 ("k")))).mAttributeSet.length (), 1);
}

TEST (XmlMerge, TableNodesKeepEveryMemberInSourceOrder) {
    const XmlParser result = merge ({"<s><k v=\"1\"/></s>", "<s><k v=\"2\"/><m v=\"3\"/></s>"});
    const XmlParser s = result.child (u8 ("s"));
    // Both k members stay, those of the first source in front, so the lookup by name below finds
    // 1.
    EXPECT_EQ (members_of (s), (Names{"k=1", "k=2", "m=3"}));
    EXPECT_EQ (text_of (s.child (u8 ("k")).value ()), "1");
    EXPECT_EQ (text_of (s.child (u8 ("m")).value ()), "3");
}

TEST (XmlMerge, AttributesUniteWithTheFirstSourceWinning) {
    const XmlParser result =
        merge ({"<s type=\"object\"><k a=\"1\" b=\"2\"/></s>", "<s type=\"object\"><k b=\"9\" c=\"3\"/></s>"});
    const XmlParser k = result.child (u8 ("s")).child (u8 ("k"));
    const XmlParser::NODE_PACK& record = Probe::node (k, Probe::index (k));
    // The first source gives a and b, the second adds only c: its b="9" loses to 2. New names go
    // to the end, so c has position 2.
    ASSERT_EQ (record.mAttributeSet.length (), 3);
    EXPECT_EQ (text_of (k.attribute (u8 ("a"))), "1");
    EXPECT_EQ (text_of (k.attribute (u8 ("b"))), "2");
    EXPECT_EQ (text_of (k.attribute (u8 ("c"))), "3");
    EXPECT_EQ (record.mAttributeMappingSet.map (u8 ("c")), 2);
}

TEST (XmlMerge, ArrayNodesListEveryItemOfOneName) {
    const XmlParser result =
        merge ({"<a type=\"array\"><i v=\"1\"/><i v=\"2\"/></a>", "<a type=\"array\"><i v=\"3\"/></a>"});
    // Items of both sources are joined in source order and none is merged away, although all have
    // the same name.
    EXPECT_EQ (members_of (result.child (u8 ("a"))), (Names{"i=1", "i=2", "i=3"}));
    EXPECT_EQ (failed_condition ([] () { merge ({"<a type=\"array\"><i v=\"1\"/><j v=\"2\"/></a>"}); }),
               "mFoundNode[ix].mName == r1x");
    // The rule of one item name also holds across sources, not just within one of them.
    EXPECT_THROW (merge ({"<a type=\"array\"><i v=\"1\"/></a>", "<a type=\"array\"><j v=\"3\"/></a>"}), Exception);
    // Only the first item may be final.
    EXPECT_NO_THROW (merge ({"<a type=\"array\"><i type=\"final\" v=\"1\"/><i v=\"2\"/></a>"}));
    EXPECT_EQ (failed_condition ([] () { merge ({"<a type=\"array\"><i v=\"1\"/><i type=\"final\" v=\"2\"/></a>"}); }),
               "r2x != NODE_CLAZZ_FINAL");
}

TEST (XmlMerge, FinalMembersOfAnObjectMayOccurOnce) {
    // Merging by name would have to unite two final members here, and that is refused. The next
    // check shows the same for two within a single source.
    EXPECT_EQ (failed_condition ([] () {
                   merge ({"<s type=\"object\"><k type=\"final\" v=\"1\"/></s>",
                           "<s type=\"object\"><k type=\"final\" v=\"2\"/></s>"});
               }),
               "r2x != NODE_CLAZZ_FINAL");
    EXPECT_THROW (merge ({"<s type=\"object\"><k type=\"final\" v=\"1\"/><k "
                          "type=\"final\" v=\"2\"/></s>"}),
                  Exception);
    // In a table nothing is merged by name, so two final members may stand side by side.
    const XmlParser result = merge ({"<s><k type=\"final\" v=\"1\"/></s>", "<s><k type=\"final\" v=\"2\"/></s>"});
    EXPECT_EQ (members_of (result.child (u8 ("s"))), (Names{"k=1", "k=2"}));
    // "type" is copied like any attribute, so a typed leaf has two.
    EXPECT_THROW (result.child (u8 ("s")).child (u8 ("k")).value (), Exception);
    EXPECT_EQ (text_of (result.child (u8 ("s")).child (u8 ("k")).attribute (u8 ("type"))), "final");
}

TEST (XmlMerge, SameNamedMembersOfAnObjectMustShareTheirClass) {
    EXPECT_EQ (
        failed_condition ([] () {
            // Both k nodes would become one, but an object and an array cannot be united.
            merge ({"<s type=\"object\"><k type=\"object\"/></s>", "<s type=\"object\"><k type=\"array\"/></s>"});
        }),
        "mFoundNode[ix].mClazz == r2x");
    // A missing "type" and "table" are the same class.
    const XmlParser result = merge (
        {"<s type=\"object\"><k type=\"table\"><x v=\"1\"/></k></s>", "<s type=\"object\"><k><x v=\"2\"/></k></s>"});
    EXPECT_EQ (members_of (result.child (u8 ("s")).child (u8 ("k"))), (Names{"x=1", "x=2"}));
    // The top level merges by name whatever the sources' classes.
    EXPECT_THROW (merge ({"<s type=\"object\"/>", "<s type=\"array\"/>"}), Exception);
}

TEST (XmlMerge, TypeNamesAreExact) {
    // Type names are compared with their case, and an unknown name is an error, not a table. An
    // empty type, as in the last check, does count as a table.
    EXPECT_EQ (failed_condition ([] () { merge ({"<s type=\"Object\"/>"}); }), "r1x.empty ()");
    EXPECT_EQ (failed_condition ([] () { merge ({"<s type=\"list\"/>"}); }), "r1x.empty ()");
    EXPECT_EQ (members_of (merge ({"<s type=\"\"><k v=\"1\"/><k v=\"2\"/></s>"}).child (u8 ("s"))),
               (Names{"k=1", "k=2"}));
}

TEST (XmlMerge, SettingsSectionsCombineOnlyWhenTyped) {
    const std::string first = "<_Quorlane><Step><a v=\"1\"/></Step></_Quorlane>";
    const std::string second = "<_Quorlane><Step><a v=\"9\"/><b v=\"2\"/></Step></_Quorlane>";
    // The two _Quorlane nodes become one at the top level. Without a type it is a table and keeps
    // both Step members, so child finds the first one, which holds a but not b.
    const XmlParser plain = merge ({first, "", second});
    const XmlParser step = plain.child (u8 ("_Quorlane")).child (u8 ("Step"));
    EXPECT_EQ (step.child (u8 ("a")).value (int64 (0)), 1);
    // The earliest section is seen whole; the later one hides behind it.
    EXPECT_FALSE (step.child (u8 ("b")).exist ());

    const std::string typed_first = "<_Quorlane type=\"object\"><Step type=\"object\"><a "
                                    "v=\"1\"/></Step></_Quorlane>";
    const std::string typed_second = "<_Quorlane type=\"object\"><Step type=\"object\"><a v=\"9\"/><b "
                                     "v=\"2\"/></Step></_Quorlane>";
    // With "object" on both levels the Step members are united as well: a keeps 1 over the later
    // 9, b comes from the second source, and c, which neither has, gives the default 7.
    const XmlParser typed = merge ({typed_first, typed_second});
    const XmlParser combined = typed.child (u8 ("_Quorlane")).child (u8 ("Step"));
    EXPECT_EQ (combined.child (u8 ("a")).value (int64 (0)), 1);
    EXPECT_EQ (combined.child (u8 ("b")).value (int64 (0)), 2);
    EXPECT_EQ (combined.child (u8 ("c")).value (int64 (7)), 7);
}

TEST (XmlMerge, ResultRecordsLinkBackToTheirParents) {
    const XmlParser result = merge ({"<s type=\"object\"><k><x v=\"1\"/></k><m v=\"2\"/></s>"});
    const int64 count = Probe::count (result);
    // The root, s, k, x and m make five records.
    ASSERT_EQ (count, 5);
    EXPECT_EQ (Probe::node (result, 0).mParent, VAR_NONE);
    for (int64 i = 0; i < count; i++) {
        const XmlParser::NODE_PACK& record = Probe::node (result, i);
        // Every node reached through the child and sibling links must name record i as its parent.
        // The loop takes the links as they are, so it does not depend on how the merge numbers its
        // nodes.
        for (int64 ix = record.mChild; ix != VAR_NONE; ix = Probe::node (result, ix).mSibling)
            EXPECT_EQ (Probe::node (result, ix).mParent, i);
        // Leaves of a merge carry no member sets.
        if (record.mChild == VAR_NONE) {
            EXPECT_EQ (record.mMemberSet.size (), 0);
        }
    }
}
