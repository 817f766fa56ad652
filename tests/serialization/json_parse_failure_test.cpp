// Where a broken text stops parsing: the line and column (from 1, the column
// in bytes) and what the grammar expected there, as a reader of the file
// needs them to find the fault.

#include "serialization_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using QOB::JsonParser;
using namespace serialization_test;

struct FailureCase {
    std::string mText;
    QOB::int64 mLine;
    QOB::int64 mColumn;
    std::string mExpected;
};

// The failure that make reports, or a line of the form "parsed" when the
// text parses.
std::string failure_of (const std::string& text) {
    JsonParser::PARSE_FAILURE failure;
    try {
        JsonParser::make (view_of (text), failure);
    } catch (const QOB::Exception&) {
        return std::to_string (failure.mLine) + ":" + std::to_string (failure.mColumn) + " " + failure.mExpected;
    }
    return "parsed";
}

std::string nested_arrays (const int& depth) {
    return std::string (std::size_t (depth), '[') + "0" + std::string (std::size_t (depth), ']');
}

std::string nested_objects (const int& depth) {
    std::string ret;
    for (int i = 0; i < depth; i++)
        ret += "{\"k\":";
    ret += "0";
    return ret + std::string (std::size_t (depth), '}');
}

TEST (JsonParseFailure, NamesTheLineColumnAndWhatWasExpected) {
    const std::string STRING_FAULT = "a closing '\"', a valid escape and no control character";
    const FailureCase cases[] = {
        // A missing closing brace, at the end of the text and of a line.
        {"{\"a\":1", 1, 7, "',' or '}'"},
        {"{\r\n\t\"a\":1\r\n", 3, 1, "',' or '}'"},
        {"[1,\n2", 2, 2, "',' or ']'"},
        // Stray commas.
        {"{\"a\":1,}", 1, 8, "a member name"},
        {"{\n  \"a\": 1,\n}", 3, 1, "a member name"},
        {"[1,]", 1, 4, "a value"},
        {"[,1]", 1, 2, "a value"},
        {"[1 2]", 1, 4, "',' or ']'"},
        // A missing colon, and a name that is not a string.
        {"{\"a\" 1}", 1, 6, "':'"},
        {"{\"a\"}", 1, 5, "':'"},
        {"{a:1}", 1, 2, "a member name"},
        // Bad literals stop where they leave the word.
        {"tru", 1, 4, "true or false"},
        {"[trux]", 1, 5, "true or false"},
        {"nul", 1, 4, "null"},
        {"x", 1, 1, "a value"},
        {"-x", 1, 1, "a number"},
        // Strings: unterminated, a bad escape (at its letter), a control
        // character.
        {"\"abc", 1, 5, STRING_FAULT},
        {"{\"a\":\"b\\\"}", 1, 11, STRING_FAULT},
        {"\"a\\q\"", 1, 4, STRING_FAULT},
        {"\"a\x01\"", 1, 3, STRING_FAULT},
        {"\"\\u12G4\"", 1, 6, STRING_FAULT},
        // Text after the root.
        {"{} x", 1, 4, "the end of the text"},
        {"{}\n{}", 2, 1, "the end of the text"},
        {"[1]]", 1, 4, "the end of the text"},
        // No root at all.
        {"", 1, 1, "a value"},
        {" \t\r\n ", 2, 2, "a value"},
        // Nesting too deep: arrays, objects, both.
        {nested_arrays (129), 1, 129, "less nesting"},
        {nested_objects (129), 1, 5 * 128 + 1, "less nesting"},
    };
    for (const FailureCase& i : cases) {
        SCOPED_TRACE (testing::PrintToString (i.mText.substr (0, 40)));
        EXPECT_EQ (failure_of (i.mText),
                   std::to_string (i.mLine) + ":" + std::to_string (i.mColumn) + " " + i.mExpected);
    }
}

// The plain make and the make that reports agree on what parses and on the
// failed condition; a text that parses leaves the report untouched.
TEST (JsonParseFailure, ReportingMakeAcceptsWhatPlainMakeAccepts) {
    const std::string texts[] = {"{\"a\":[1,{\"b\":null}],\"c\":\"\\u00e9\"}",
                                 "  7  ",
                                 nested_arrays (128),
                                 "{\"a\":1,}",
                                 "",
                                 "\"\\q\"",
                                 nested_arrays (129)};
    for (const std::string& i : texts) {
        SCOPED_TRACE (testing::PrintToString (i.substr (0, 40)));
        JsonParser::PARSE_FAILURE failure;
        const std::string plain = failed_condition ([&] () { JsonParser::make (view_of (i)); });
        const std::string reporting = failed_condition ([&] () { JsonParser::make (view_of (i), failure); });
        EXPECT_EQ (plain, reporting);
        if (plain.empty ()) {
            EXPECT_EQ (failure.mLine, 0);
            EXPECT_EQ (failure.mColumn, 0);
            EXPECT_STREQ (failure.mExpected, "");
        }
    }
}

} // namespace
