/*
 * Builds Strings from a list of parts or through a function that receives a writer, and compares
 * the resulting text, room and limits. Both ways write into a room of 8195 units that is not
 * trimmed to the text afterwards. The closing mark is written after the parts, so a text that
 * fills the whole room still fails.
 */
#include "string_support.hpp"

#include <string>

using QOB::int32;
using QOB::int64;
using QOB::Plain;
using QOB::String;
using QOB::text_of;
using QOB::TextWriter;

namespace {

TEST (StringMake, WritesThePartsInOrder) {
    const String<char> folder = String<char> (Plain<char> ("/work/"));
    // The smallest int32 is spelt as a subtraction because 2147483648 does not fit an int literal.
    const String<char> path = String<char>::make (folder, Plain<char> ("floor_"), int32 (3), "/lod_", int64 (-12), '/',
                                                  int64 (0), int32 (-2147483647 - 1));
    EXPECT_EQ (text_of (path), "/work/floor_3/lod_-12/0-2147483648");
    EXPECT_EQ (path.size (), 8195);
    EXPECT_EQ (text_of (String<char>::make (int64 (-9223372036854775807 - 1))), "-9223372036854775808");
    // A String contributes its text, not the units after it.
    EXPECT_EQ (text_of (String<char>::make (String<char> (Plain<char> ("ab\0cd")), "!")), "ab!");
    EXPECT_EQ (String<char>::make ().length (), 0);
}

TEST (StringMake, ByteText) {
    const String<QOB::uint8> made = String<QOB::uint8>::make (Plain<QOB::uint8> ("k"), "=", int64 (7));
    // Both segment bounds are inclusive: 0 to 3 takes the three text units and the zero behind
    // them.
    EXPECT_EQ (string_test::units_of (made.segment (0, 3)), (std::vector<int>{'k', '=', '7', 0}));
}

// 8195 units of room, one of them taken by the end-of-text mark.
TEST (StringMake, HoldsAtMost8194Units) {
    const String<char> longest = String<char>::make (String<char> (std::string (8194, 'x').c_str ()));
    EXPECT_EQ (longest.length (), 8194);
    const String<char> too_long = String<char> (std::string (8195, 'x').c_str ());
    EXPECT_FAILS_WITH (String<char>::make (too_long), "mWrite < mStream.size ()");
    const String<char> full = String<char> (std::string (8194, 'x').c_str ());
    // The 'y' still fits as unit 8195; it is the mark after it that fails.
    EXPECT_FAILS_WITH (String<char>::make (full, 'y'), "mWrite < mStream.size ()");
}

// Leaves the end-of-text mark to make_by_writer, which adds it once the function returns.
void write_key (TextWriter<char>& writer) {
    writer.write (String<char> (Plain<char> ("key")));
    writer.write (int64 (42));
}

TEST (StringMake, ByWriterRunsTheFunction) {
    const String<char> made = String<char>::make_by_writer (QOB::Function<void (TextWriter<char>&)> (&write_key));
    EXPECT_EQ (text_of (made), "key42");
    EXPECT_EQ (made.size (), 8195);
    EXPECT_FAILS_WITH (String<char>::make_by_writer (QOB::Function<void (TextWriter<char>&)> ()), "fn.exist ()");
}

} // namespace
