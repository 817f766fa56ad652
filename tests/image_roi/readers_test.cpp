// The member readers of the request file and of the stitch data, in
// process: which texts count as an integer or a flag, and what a member of
// the wrong kind gives.

#include "project/ImageROIRequests.hpp"
#include "project/StitchData.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The length is taken from size (), so the terminating null is no part of the JSON, and the cast
// is there because the buffer holds uint8 where a string holds char.
QOB::JsonParser parse (const std::string& text) {
    return QOB::JsonParser::make (QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> (
        QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const QOB::uint8 (*)[]> (text.data ()), QOB::int64 (text.size ())));
}

// The integer and flag tests share this reader; none of the values they read is a path.
const ZORV::StitchRecordReader READER (QOB::String<char> ("/w/"));

// The same whole-integer rule in both files: a text that spells an integer
// counts, a fraction, exponent, flag or number out of range gives 0.
TEST (ImageRequestReaders, IntegersMustBeWholeDecimalNumbers) {
    // The last two cases mark the range: 4294967297 is 2^32 + 1 and would come out as 1 if cut to
    // 32 bits, while 9223372036854775808 is one more than an int64 holds and gives 0, neither
    // wrapped nor clamped.
    const std::vector<std::pair<std::string, QOB::int64>> cases = {
        {"5", 5},
        {"\"5\"", 5},
        {"-3", -3},
        {"\"+7\"", 7},
        {"12.5", 0},
        {"1e3", 0},
        {"true", 0},
        {"null", 0},
        {"\"5 \"", 0},
        {"[1]", 0},
        {"{\"a\":1}", 0},
        {"4294967297", 4294967297},
        {"9223372036854775808", 0},
    };
    for (const auto& [value, expected] : cases) {
        // The value is pasted in as raw JSON, so a text case has to bring its own quotes: "5" with
        // quotes gives {"k":"5"}, without them {"k":5}.
        const QOB::JsonParser parsed = parse ("{\"k\":" + value + "}");
        EXPECT_EQ (ZORV::image_roi_integer (parsed, "k"), expected) << value;
        EXPECT_EQ (READER.integer (parsed, "k"), expected) << value;
    }
    // A root that is an array has no member to look up, and that too gives 0.
    EXPECT_EQ (ZORV::image_roi_integer (parse ("[1]"), "k"), 0);
}

TEST (ImageRequestReaders, FlagsAreTrueOrFalseInOneOfTwoSpellings) {
    // "True" shows that the match does not simply ignore case, and "false" that a text is not true
    // just for being there.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"true", true}, {"\"TRUE\"", true}, {"\"true\"", true}, {"\"True\"", false},
        {"1", false},   {"null", false},    {"\"yes\"", false}, {"\"false\"", false},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ (READER.flag (parse ("{\"k\":" + value + "}"), "k"), expected) << value;
}

TEST (ImageRequestReaders, MembersOfTheWrongKindGiveTheirDefault) {
    // Each member holds the wrong container or kind: an object for the id, an array for the size,
    // an object for the list.
    const QOB::JsonParser wrong_kinds =
        parse ("{\"panoId\":{\"a\":\"A\"},\"resolution\":[4096,2048],\"rect\":{\"x\":1}}");
    EXPECT_TRUE (ZORV::image_roi_pano_id (QOB::String<char> ("image-ROI.json"), wrong_kinds).empty ());
    EXPECT_EQ (ZORV::image_roi_resolution (wrong_kinds), (std::array<QOB::int64, 2>{0, 0}));
    EXPECT_EQ (ZORV::image_roi_rect_list (wrong_kinds).length (), 0);
    // The size mixes a bare and a quoted number, and the 7 among the regions is no object.
    const QOB::JsonParser parsed = parse ("{\"panoId\":\"A\",\"resolution\":{\"x\":4096,\"y\":\"2048\"},"
                                          "\"rect\":[{\"x\":1,\"y\":2,\"width\":3,\"height\":4},7]}");
    EXPECT_EQ (ZORV::image_roi_pano_id (QOB::String<char> ("image-ROI.json"), parsed), QOB::String<char> ("A"));
    EXPECT_EQ (ZORV::image_roi_resolution (parsed), (std::array<QOB::int64, 2>{4096, 2048}));
    const QOB::Array<QOB::JsonParser> rects = ZORV::image_roi_rect_list (parsed);
    ASSERT_EQ (rects.length (), 2);
    const ZORV::ImageROIRect first = ZORV::image_roi_rect (rects[0]);
    EXPECT_EQ ((std::array<QOB::int64, 4>{first.mX, first.mY, first.mWidth, first.mHeight}),
               (std::array<QOB::int64, 4>{1, 2, 3, 4}));
    // The 7 keeps its place in the list, so the length is 2, and reads as a region of four zeros.
    const ZORV::ImageROIRect second = ZORV::image_roi_rect (rects[1]);
    EXPECT_EQ ((std::array<QOB::int64, 4>{second.mX, second.mY, second.mWidth, second.mHeight}),
               (std::array<QOB::int64, 4>{0, 0, 0, 0}));
    // An object under "images" is not taken for a list, though it has a member.
    EXPECT_EQ (ZORV::image_roi_requests (parse ("{\"images\":{\"a\":{}}}")).length (), 0);
}

} // namespace
