/*
 * Checks what reads through JsonParser handles give for present, absent and unsuitable nodes. A
 * text is parsed into a root handle, child and child_list lead to further handles, and value reads
 * the text of one. With a default, value answers with it when the node is absent or its text does
 * not convert; without one, it fails. Lookups on missing, null or unsuitable nodes give absent
 * handles, so calls can be chained unchecked. Tests that name a condition compare the text of the
 * library's failed check, so rewording that check breaks them.
 */
#include "serialization_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace QOB;
using namespace serialization_test;

namespace {

// None of the documents below holds these values, so getting one back proves that the default was
// used. Both fractions are exact in binary, so they can be compared without a tolerance.
const int64 kNoInt = -99;
const double kNoDouble = -99.5;
const float kNoFloat = -9.5f;

// Every typed read of a member gives its default.
void expect_all_defaults (const JsonParser& node) {
    EXPECT_EQ (node.value (kNoInt), kNoInt);
    EXPECT_EQ (node.value (kNoDouble), kNoDouble);
    EXPECT_EQ (node.value (kNoFloat), kNoFloat);
    // Both defaults are tried, because a read that ignored its default and gave a fixed answer
    // would pass one of the two.
    EXPECT_TRUE (node.value (true));
    EXPECT_FALSE (node.value (false));
    EXPECT_EQ (text_of (node.value (u8 ("def"))), "def");
    EXPECT_EQ (text_of (node.value (String<char> (Plain<char> ("def")))), "def");
}

// Fails with the library's own exception, which value answers with the default.
int64 throws_library_failure (const String<uint8>&) {
    dynamic_assert (false);
    return 0;
}

// Throws a type from outside the library; value does not turn this into the default but fails
// itself, as ConverterFailuresGiveTheDefault shows.
int64 throws_other (const String<uint8>&) {
    throw std::runtime_error ("not a library failure");
}

} // namespace

TEST (JsonAccess, EmptyHandleReadsAsAbsent) {
    const JsonParser empty;
    EXPECT_FALSE (empty.exist ());
    EXPECT_FALSE (empty.child (u8 ("a")).exist ());
    EXPECT_FALSE (empty.child (u8 ("a")).child (u8 ("b")).exist ());
    EXPECT_EQ (empty.child_list ().length (), 0);
    // The requested count holds even without a document, so a caller may index the result without
    // checking its length.
    const Array<JsonParser> two = empty.json_child_list (2);
    ASSERT_EQ (two.length (), 2);
    EXPECT_FALSE (two[0].exist ());
    EXPECT_FALSE (two[1].exist ());
    expect_all_defaults (empty);
    EXPECT_EQ (failed_condition ([&] () { empty.value (); }), "exist ()");
}

TEST (JsonAccess, NullMemberReadsAsAbsent) {
    const JsonParser member = json ("{\"a\":null}").child (u8 ("a"));
    EXPECT_FALSE (member.exist ());
    expect_all_defaults (member);
    // The null node is in the document, yet it fails the same check as a handle with no document.
    EXPECT_EQ (failed_condition ([&] () { member.value (); }), "exist ()");
    EXPECT_EQ (member.json_child_list (2).length (), 2);
}

TEST (JsonAccess, QuotedAndBareNumbersReadAlike) {
    const JsonParser document = json ("{\"bare\":12,\"quoted\":\"12\"}");
    for (const char* name : {"bare", "quoted"}) {
        SCOPED_TRACE (name);
        const JsonParser member = document.child (u8 (name));
        EXPECT_EQ (member.value (kNoInt), 12);
        EXPECT_EQ (member.value (kNoDouble), 12.0);
        EXPECT_EQ (member.value (kNoFloat), 12.0f);
        EXPECT_EQ (text_of (member.value (u8 ("def"))), "12");
        // A bare number is kept as text just like a quoted one, so both count as strings and both
        // can be read as 12 or "12".
        EXPECT_TRUE (member.string_type ());
    }
}

TEST (JsonAccess, TypedReadsTakeTheWholeTextOrGiveTheDefault) {
    const JsonParser document = json (
        R"({"real":1.5, "blank":" 12", "point":1., "trail":"12x", "big":9223372036854775808,
        "TRUE":TRUE, "false":"false", "one":1, "empty":"", "huge":3.5e38, "word":"True", "neg":-7, "inf":"-inf"})");
    const auto member = [&] (const char* name) { return document.child (u8 (name)); };
    EXPECT_EQ (member ("real").value (kNoInt), kNoInt);
    EXPECT_EQ (member ("real").value (kNoDouble), 1.5);
    EXPECT_EQ (member ("real").value (kNoFloat), 1.5f);
    EXPECT_EQ (member ("blank").value (kNoInt), kNoInt);
    // The parser takes "1." but the number reads do not.
    EXPECT_EQ (member ("point").value (kNoInt), kNoInt);
    EXPECT_EQ (member ("point").value (kNoDouble), kNoDouble);
    EXPECT_EQ (text_of (member ("point").value (u8 ("def"))), "1.");
    EXPECT_EQ (member ("trail").value (kNoInt), kNoInt);
    // The text is 2 to the power 63, one more than the largest int64, so the read gives the
    // default and does not wrap round.
    EXPECT_EQ (member ("big").value (kNoInt), kNoInt);
    EXPECT_EQ (member ("neg").value (kNoInt), -7);
    // TRUE and false are read against the opposite default, so the answer must come from the text.
    // "1" and "True" are not accepted as truth values and give back whatever default is passed.
    EXPECT_TRUE (member ("TRUE").value (false));
    EXPECT_FALSE (member ("false").value (true));
    EXPECT_TRUE (member ("one").value (true));
    EXPECT_FALSE (member ("one").value (false));
    EXPECT_FALSE (member ("word").value (false));
    // An empty string is present but is no number: the integer read gives its default, while the
    // text read gives "" and not "def".
    EXPECT_EQ (member ("empty").value (kNoInt), kNoInt);
    EXPECT_EQ (text_of (member ("empty").value (u8 ("def"))), "");
    // 3.5e38 lies above the largest float, about 3.4e38, but well within a double, so only the
    // float read falls back.
    EXPECT_EQ (member ("huge").value (kNoFloat), kNoFloat);
    EXPECT_EQ (member ("huge").value (kNoDouble), 3.5e38);
    EXPECT_EQ (member ("inf").value (kNoDouble), -HUGE_VAL);
}

TEST (JsonAccess, ContainersHaveNoTextAndLookupsNeverFail) {
    const JsonParser document = json (R"({"list":[1,2,3,4,5], "obj":{"k":1}, "text":"t", "nul":null, "a":1, "a":2})");
    const JsonParser list = document.child (u8 ("list"));
    const JsonParser obj = document.child (u8 ("obj"));
    const JsonParser text = document.child (u8 ("text"));
    const JsonParser nul = document.child (u8 ("nul"));
    // The list exists, so the failed check is the one for text; an absent or null node fails
    // earlier, on exist ().
    EXPECT_EQ (failed_condition ([&] () { list.value (); }), "string_type ()");
    EXPECT_EQ (list.value (kNoInt), kNoInt);
    EXPECT_FALSE (list.string_type ());
    for (const JsonParser* i : {&list, &text, &nul})
        EXPECT_FALSE (i->child (u8 ("k")).exist ());
    EXPECT_TRUE (obj.child (u8 ("k")).exist ());
    EXPECT_FALSE (obj.child (u8 ("K")).exist ());
    for (const JsonParser* i : {&obj, &text, &nul})
        EXPECT_EQ (i->child_list ().length (), 0);
    // With a repeated name, lookup finds the first member, so the value is 1 and not 2.
    EXPECT_EQ (document.child (u8 ("a")).value (kNoInt), 1);
}

TEST (JsonAccess, ChildListWalksElementsInOrder) {
    const JsonParser list = json ("[\"x\",[1],{\"k\":2},null,7]");
    const Array<JsonParser> all = list.child_list ();
    ASSERT_EQ (all.length (), 5);
    EXPECT_EQ (text_of (all[0].value ()), "x");
    EXPECT_EQ (all[1].child_list ()[0].value (kNoInt), 1);
    EXPECT_EQ (all[2].child (u8 ("k")).value (kNoInt), 2);
    // A null element keeps its place in the list as an absent handle, so 7 stays at index 4.
    EXPECT_FALSE (all[3].exist ());
    EXPECT_EQ (all[4].value (kNoInt), 7);
}

TEST (JsonAccess, JsonChildListGivesExactlyCountHandles) {
    const JsonParser document = json (R"({"five":[1,2,3,4,5], "two":[1,2], "obj":{"k":1}, "text":"t"})");
    // The count cuts or pads: three of the five elements here, and below two elements followed by
    // one absent handle.
    const Array<JsonParser> first = document.child (u8 ("five")).json_child_list (3);
    ASSERT_EQ (first.length (), 3);
    for (int64 i = 0; i < 3; i++)
        EXPECT_EQ (first[i].value (kNoInt), i + 1);
    const Array<JsonParser> padded = document.child (u8 ("two")).json_child_list (3);
    ASSERT_EQ (padded.length (), 3);
    EXPECT_EQ (padded[1].value (kNoInt), 2);
    EXPECT_FALSE (padded[2].exist ());
    EXPECT_EQ (padded[2].value (kNoInt), kNoInt);
    EXPECT_EQ (document.child (u8 ("missing")).json_child_list (3).length (), 3);
    EXPECT_EQ (document.child (u8 ("five")).json_child_list (0).length (), 0);
    EXPECT_THROW (document.child (u8 ("five")).json_child_list (-1), Exception);
    // Padding is for absent nodes only. A node that is present but is no array, such as an object
    // or a text, fails the class check.
    EXPECT_EQ (failed_condition ([&] () { document.child (u8 ("obj")).json_child_list (1); }),
               "clazz == NODE_CLAZZ_ARRAY");
    EXPECT_EQ (failed_condition ([&] () { document.child (u8 ("text")).json_child_list (1); }),
               "clazz == NODE_CLAZZ_ARRAY");
}

TEST (JsonAccess, ConverterFailuresGiveTheDefault) {
    const JsonParser member = json ("{\"n\":5}").child (u8 ("n"));
    EXPECT_EQ (member.value (kNoInt, throws_library_failure), kNoInt);
    // A Function that holds no target also leads to the default.
    EXPECT_EQ (member.value (kNoInt, Function<int64 (const String<uint8>&)> ()), kNoInt);
    // The converter receives the text "5", one byte long, so the result is 1 * 10.
    EXPECT_EQ (member.value (kNoInt, [] (const String<uint8>& text) { return text.length () * 10; }), 10);
    // Any other exception is no default: the read itself fails.
    EXPECT_EQ (failed_condition ([&] () { member.value (kNoInt, throws_other); }), "false");
}

TEST (JsonAccess, HandlesKeepTheDocumentAlive) {
    JsonParser member;
    {
        const JsonParser document = json ("{\"a\":{\"b\":[\"deep\"]}}");
        // After this block member is the only handle left, so it alone must hold the whole
        // document, including the nodes below it.
        member = document.child (u8 ("a")).child (u8 ("b"));
    }
    EXPECT_EQ (text_of (member.child_list ()[0].value ()), "deep");
}

TEST (JsonAccess, LocalTextGoesThroughTheCodePage) {
    // The program's "C" locale keeps UTF-8 as it is.
    const JsonParser member = json ("{\"name\":\"\\u4e2d.txt\"}").child (u8 ("name"));
    // The String<char> default selects the conversion to local text. U+4E2D is E4 B8 AD in UTF-8,
    // and these bytes come through unchanged.
    EXPECT_EQ (text_of (member.value (String<char> ())), "\xE4\xB8\xAD.txt");
}
