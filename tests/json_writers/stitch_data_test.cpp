// The member readers that every step uses on "caches/stitch_data.json".

#include "project/StitchData.hpp"

#include "support/failure.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds small JSON texts to the record readers and compares the value, or the condition text of
// the refusal. The parser is given a view of the text and not a copy, so the text has to stay
// alive at least while it parses. Some readers fall back to a default for odd input and others
// refuse it, and the tables below fix which does which.
QOB::JsonParser parse (const std::string& text) {
    return QOB::JsonParser::make (QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> (
        QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const QOB::uint8 (*)[]> (text.data ()), QOB::int64 (text.size ())));
}

const ZORV::StitchRecordReader READER (QOB::String<char> ("/w/"));

TEST (StitchRecordReader, GainsAreTheFirstThreeNumbersWithOneAsDefault) {
    // The default applies per position: in the fourth row "3" is read as a number, while null and
    // "x" each become 1. A fourth number is ignored, and a member that is not an array counts as
    // absent.
    const std::vector<std::pair<std::string, std::array<double, 3>>> cases = {
        {"{}", {1, 1, 1}},
        {"{\"gain\":[2]}", {2, 1, 1}},
        {"{\"gain\":[1.5,2,0.25,9]}", {1.5, 2, 0.25}},
        {"{\"gain\":[\"3\",null,\"x\"]}", {3, 1, 1}},
        {"{\"gain\":{\"a\":2}}", {1, 1, 1}},
        {"{\"gain\":5}", {1, 1, 1}},
        {"{\"gain\":null}", {1, 1, 1}},
    };
    for (const auto& [record, gains] : cases)
        EXPECT_EQ (READER.gains (parse (record)), gains) << record;
}

TEST (StitchRecordReader, ResolutionMustBeOneTwoOrThree) {
    // An empty failure text means that nothing failed. The quoted 3 is accepted like the number.
    for (const std::string i : {"1", "2", "3", "\"3\""})
        EXPECT_EQ (test_support::failure_of ([&] () { READER.resolution (parse ("{\"resolution\":" + i + "}")); }), "")
            << i;
    // 2.5 is refused and not cut down to 2, and a missing or null member has no default here,
    // unlike the gains.
    for (const std::string i : {"0", "4", "-1", "null", "\"high\"", "2.5"})
        EXPECT_FAILS_WITH (READER.resolution (parse ("{\"resolution\":" + i + "}")), "false");
    EXPECT_FAILS_WITH (READER.resolution (parse ("{}")), "false");
    EXPECT_FAILS_WITH (READER.resolution (parse ("[1]")), "false");
}

TEST (StitchRecordReader, PathsThatLeaveTheFolderAreRefusedAndEmptyStaysEmpty) {
    EXPECT_TRUE (READER.path (parse ("{}"), "dst1").empty ());
    EXPECT_TRUE (READER.path (parse ("{\"dst1\":\"\"}"), "dst1").empty ());
    EXPECT_EQ (test_support::failure_of ([&] () { READER.path (parse ("{\"dst1\":\"a/b.jpg\"}"), "dst1"); }), "");
    // "a/../../x" goes down one folder and up two, so it ends above the root. The last entry
    // reaches the reader as a\..\..\x after both levels of escaping, so backslashes must count as
    // separators too. Only the refusal is checked, not its condition.
    for (const std::string i : {"/etc/passwd", "../x.jpg", "a/../../x", "a\\\\..\\\\..\\\\x"})
        EXPECT_NE (test_support::failure_of ([&] () { READER.path (parse ("{\"dst1\":\"" + i + "\"}"), "dst1"); }), "")
            << i;
}

TEST (StitchRecordReader, RecordsOfANonArrayMemberAreNone) {
    EXPECT_EQ (ZORV::stitch_data_records (parse ("{\"image_file\":{\"a\":{}}}"), "image_file").length (), 0);
    EXPECT_EQ (ZORV::stitch_data_records (parse ("{}"), "image_file").length (), 0);
    // Elements are counted whatever their kind, so the bare 1 is a record as well.
    EXPECT_EQ (ZORV::stitch_data_records (parse ("{\"video_file\":[{},1]}"), "video_file").length (), 2);
}

TEST (StitchPanoramaSizes, ModesAreMatchedWholeAndCaseSensitive) {
    using Sizes = std::array<std::array<QOB::int32, 2>, 3>;
    const Sizes standard_sizes = {{{4096, 2048}, {4096, 2048}, {4096, 2048}}};
    EXPECT_EQ (ZORV::stitch_panorama_sizes (QOB::String<char> ("normal")), standard_sizes);
    EXPECT_EQ (ZORV::stitch_panorama_sizes (QOB::String<char> ("high2")), standard_sizes);
    EXPECT_EQ (ZORV::stitch_panorama_sizes (QOB::String<char> ("high")),
               (Sizes{{{16384, 8192}, {4096, 2048}, {8192, 4096}}}));
    // An unknown mode does not fail but yields zero for each width and height, so a caller has to
    // look for that itself.
    for (const char* i : {"High", "", "normal ", "high3"})
        EXPECT_EQ (ZORV::stitch_panorama_sizes (QOB::String<char> (i)), Sizes{}) << i;
}

} // namespace
