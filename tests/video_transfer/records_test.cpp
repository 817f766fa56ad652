// In-process: how the video transfer step reads its records and its two
// parameters from JSON, its name index, its conversions and its setter.

#include "stitching/VideoParamList.hpp"
#include "video_transfer/VideoTransferRecords.hpp"

#include "support/failure.hpp"
#include "support/step_run.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using QOB::int64;

// The byte count comes from size(), so the text needs no terminator. Each caller uses the parser
// within the full expression that built its text, so a temporary string still exists while the
// records are read.
QOB::JsonParser parse (const std::string& text) {
    return QOB::JsonParser::make (QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> (
        QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const QOB::uint8 (*)[]> (text.data ()), int64 (text.size ())));
}

// Goes by length() and get() alone, so one template serves strings of either byte type. The cast
// to char keeps UTF-8 bytes as they are: "caf\xC3\xA9" comes back as the same five bytes and
// compares equal to the literal.
template <class T>
std::string text_of (const QOB::String<T>& value) {
    std::string ret;
    for (int64 i = 0; i < value.length (); i++)
        ret += char (value.get (i));
    return ret;
}

// Ends in a slash, as the other working paths here do. The readers take it, yet the sources they
// return stay relative: the tests expect "v/a1.mp4" and not "/w/scan07/v/a1.mp4".
const QOB::String<char> WORKING_PATH = QOB::String<char> ("/w/scan07/");

TEST (VideoTransferRecords, StitchedVideoFieldsAreReadWithTheirDefaults) {
    struct Case {
        std::string mRecord;
        std::string mName;
        bool mHdr;
        std::string mSrc1;
    };
    // A flag is set by true or by the text "true"; 1, "yes" and null leave it false. Numbers in
    // text fields turn into their digits, so 12 becomes "12". An element that is no object still
    // yields a record with default fields, which keeps record positions equal to element
    // positions.
    for (const Case& i : std::vector<Case>{
             {"{\"name\":\"A\",\"hdr\":true,\"src1\":\"v/a1.mp4\"}", "A", true, "v/a1.mp4"},
             {"{\"name\":\"A\",\"hdr\":\"true\"}", "A", true, ""},
             {"{\"name\":\"A\",\"hdr\":1}", "A", false, ""},
             {"{\"name\":\"A\",\"hdr\":\"yes\"}", "A", false, ""},
             {"{\"name\":12,\"hdr\":null,\"src1\":7}", "12", false, "7"},
             {"{\"name\":\"caf\xC3\xA9\",\"src1\":\"v/caf\xC3\xA9.mp4\"}", "caf\xC3\xA9", false, "v/caf\xC3\xA9.mp4"},
             {"\"A\"", "", false, ""},
         }) {
        SCOPED_TRACE (i.mRecord);
        const QOB::Array<ZORV::StitchedVideoRecord> records =
            ZORV::read_stitched_videos (parse ("{\"video_file\":[" + i.mRecord + "]}"), WORKING_PATH);
        // Has to stop the test on a mismatch, because the next lines read element 0.
        ASSERT_EQ (records.length (), 1);
        EXPECT_EQ (text_of (records[0].mName), i.mName);
        EXPECT_EQ (records[0].mHdr, i.mHdr);
        EXPECT_EQ (text_of (records[0].mSrc1), i.mSrc1);
    }
    // An object where the array belongs counts as no records and is not an error.
    EXPECT_EQ (ZORV::read_stitched_videos (parse ("{\"video_file\":{}}"), WORKING_PATH).length (), 0);
}

TEST (VideoTransferRecords, RegionNumbersAreWholeIntegersOrMinusOne) {
    // One number per rule: 12.5 has a fraction and gives -1, the text "12" gives 12, null gives
    // -1, and 1e3 gives -1 although its value is whole. 4294967297 is 2^32 + 1 and survives, so
    // the fields hold 64 bits at this stage. The bare 7 becomes a record of defaults.
    const QOB::Array<ZORV::RequiredVideoRecord> records = ZORV::read_required_videos (
        parse ("{\"required_videos\":[{\"name\":\"A\",\"x\":12.5,\"y\":\"12\",\"width\":null,\"height\":1e3},"
               "{\"x\":-7,\"y\":4294967297},7]}"),
        WORKING_PATH);
    ASSERT_EQ (records.length (), 3);
    const auto fields = [] (const ZORV::RequiredVideoRecord& r) {
        return std::vector<int64>{r.mX, r.mY, r.mWidth, r.mHeight};
    };
    EXPECT_EQ (text_of (records[0].mName), "A");
    EXPECT_EQ (fields (records[0]), (std::vector<int64>{-1, 12, -1, -1}));
    EXPECT_EQ (fields (records[1]), (std::vector<int64>{-7, 4294967297, -1, -1}));
    EXPECT_EQ (fields (records[2]), (std::vector<int64>{-1, -1, -1, -1}));
    EXPECT_EQ (ZORV::read_required_videos (parse ("{}"), WORKING_PATH).length (), 0);
}

// The first record of a name wins, in the index and so in every conversion.
TEST (VideoTransferRecords, NameIndexKeepsTheFirstRecord) {
    // The conversions are checked where they lie: in a project on disk.
    const test_support::TemporaryFolder project ("zorv-records");
    const QOB::String<char> working_path = QOB::String<char> ((project.path ().string () + "/").c_str ());
    // The positions matter below: A is 0, B is 1, the second A is 2 and the nameless record is 3.
    // The two A records differ in src3, so the text shows which one a conversion took.
    const QOB::Array<ZORV::StitchedVideoRecord> stitched = ZORV::read_stitched_videos (
        parse ("{\"video_file\":[{\"name\":\"A\",\"src3\":\"first\"},{\"name\":\"B\"},{\"name\":\"A\",\"src3\":"
               "\"second\"},{}]}"),
        working_path);
    const QOB::Set<QOB::String<QOB::uint8>> index = ZORV::index_stitched_videos (stitched);
    const QOB::Array<ZORV::RequiredVideoRecord> required =
        ZORV::read_required_videos (parse ("{\"required_videos\":[{\"name\":\"A\"},{}]}"), working_path);
    const QOB::Array<ZORV::VideoConversionRecord> conversions =
        ZORV::match_required_videos (required, stitched, index, ZORV::ProjectFolder (working_path));
    ASSERT_EQ (conversions.length (), 2);
    // Index 0 and not 2 shows that the later A did not replace the earlier one; the src3 check
    // confirms it from the content.
    EXPECT_EQ (conversions[0].mStitchIndex, 0);
    EXPECT_EQ (text_of (conversions[0].mSrc3), "first");
    EXPECT_EQ (text_of (conversions[0].mIosMp4File), "A-ios.mp4");
    // No name matches the record without one, and gives the bare suffixes.
    EXPECT_EQ (conversions[1].mStitchIndex, 3);
    EXPECT_EQ ((std::vector<std::string>{text_of (conversions[1].mMp4File), text_of (conversions[1].mFlvFile),
                                         text_of (conversions[1].mIosMp4File)}),
               (std::vector<std::string>{".mp4", ".flv", "-ios.mp4"}));
    // Two files per conversion in request order, then the parameter file. The "-ios.mp4" outputs
    // are made but not delivered, so they are absent from the expected names.
    const QOB::ArrayList<QOB::String<char>> delivered = ZORV::enum_delivered_videos (stitched.length (), conversions);
    std::vector<std::string> names;
    for (const QOB::String<char>& i : delivered)
        names.push_back (text_of (i));
    EXPECT_EQ (names, (std::vector<std::string>{"A.mp4", "A.flv", ".mp4", ".flv", "videos_hdr_param.json"}));
    // Without conversions the list is empty: even the parameter file is left out, although four
    // records were passed.
    EXPECT_EQ (ZORV::enum_delivered_videos (stitched.length (), {}).length (), 0);
}

// Records A, B, A and one without a name, as the index maps them.
class VideoParamLists : public testing::Test {
protected:
    VideoParamLists ()
        : mRecords (ZORV::read_stitched_videos (
              parse ("{\"video_file\":[{\"name\":\"A\"},{\"name\":\"B\"},{\"name\":\"A\"},{}]}"), WORKING_PATH)),
          mIndex (ZORV::index_stitched_videos (mRecords)) {}

    // Loads a fresh list on each call, so no value leaks from one case to the next, and copies out
    // one float per record. Records that no element reached show the default passed in.
    std::vector<float> values (const std::string& hdr_param, const QOB::Plain<QOB::uint8>& key,
                               const float& def) const {
        ZORV::VideoParamList params;
        params.load (parse (hdr_param), mIndex, mRecords.length (), key, def);
        std::vector<float> ret;
        for (int64 i = 0; i < mRecords.length (); i++)
            ret.push_back (params.mList[i]);
        return ret;
    }

    // Must stay declared before mIndex: members are initialised in declaration order, and the
    // index is built from these records.
    QOB::Array<ZORV::StitchedVideoRecord> mRecords;
    QOB::Set<QOB::String<QOB::uint8>> mIndex;
};

TEST_F (VideoParamLists, LastReadableElementOfANameWins) {
    constexpr float INF = std::numeric_limits<float>::infinity ();
    struct Case {
        std::string mHdrParam;
        std::vector<float> mValues;
    };
    // The index maps A to 0, so the second A at 2 keeps its default of 1. In the long case 2 is
    // stored first, then "abc", 1e40 (beyond the float range), "2 " with its trailing space and
    // null are passed over, leaving 2. In the last case the unknown Z is dropped, and a name that
    // is an array reads as no name, so 6 lands on the nameless record 3 and not on B.
    for (const Case& i : std::vector<Case>{
             {"{}", {1, 1, 1, 1}},
             {"{\"hdr_param\":{\"name\":\"A\",\"value\":2}}", {1, 1, 1, 1}},
             {"[{\"name\":\"A\",\"value\":2}]", {1, 1, 1, 1}},
             {"{\"hdr_param\":[{\"name\":\"A\",\"value\":\"0.5\"},{\"name\":\"B\",\"value\":\"inf\"}]}",
              {0.5f, INF, 1, 1}},
             {"{\"hdr_param\":[{\"name\":\"A\",\"value\":2},{\"name\":\"A\",\"value\":3}]}", {3, 1, 1, 1}},
             {"{\"hdr_param\":[{\"name\":\"A\",\"value\":2},{\"name\":\"A\",\"value\":\"abc\"},"
              "{\"name\":\"A\",\"value\":1e40},{\"name\":\"A\",\"value\":\"2 \"},{\"name\":\"A\",\"value\":null}]}",
              {2, 1, 1, 1}},
             {"{\"hdr_param\":[{\"name\":\"Z\",\"value\":9},{\"value\":4},5,{\"name\":[\"B\"],\"value\":6}]}",
              {1, 1, 1, 6}},
         }) {
        SCOPED_TRACE (i.mHdrParam);
        EXPECT_EQ (values (i.mHdrParam, "value", 1.0f), i.mValues);
    }
    // Each parameter reads its own key.
    EXPECT_EQ (values ("{\"hdr_param\":[{\"name\":\"B\",\"value\":2,\"fov\":90}]}", "fov", 7.0f),
               (std::vector<float>{7, 90, 7, 7}));
}

TEST_F (VideoParamLists, SetterStoresInsideTheListOnly) {
    ZORV::VideoParamList params;
    params.load (parse ("{}"), mIndex, mRecords.length (), "value", 1.0f);
    // 3 is the last valid index of the four records.
    params.mSetter.invoke (3, 1.25f);
    EXPECT_EQ (params.mList[3], 1.25f);
    // Tries the nearest index on either side of the range, -1 and 4. Both must fail on the bounds
    // condition before anything is stored.
    for (const int64 i : {int64 (-1), mRecords.length ()})
        EXPECT_FAILS_WITH (params.mSetter.invoke (i, 2.0f), "index >= 0 && index < size ()");
    EXPECT_EQ (params.mList[0], 1.0f);
}

} // namespace
