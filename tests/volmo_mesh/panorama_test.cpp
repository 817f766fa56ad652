// Panorama records read from the text of "caches/panorama.json": poses and
// positions, and the panoramas listed as visible.

#include "mesh/PanoramaReader.hpp"
#include "support/failure.hpp"

#include "frame/ByteView.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using QOB::int64;
using namespace ZORV::mesh;

// The JSON comes from the given text, not from a file. The buffer is a named local, so it outlives
// the view that the parser and the reader work on within the return expression.
QOB::Array<CON_mPanorama_mEach> panoramas_of (const std::string& text) {
    QOB::Buffer<QOB::uint8> bytes = QOB::Buffer<QOB::uint8> (int64 (text.size ()));
    // Copies exactly size () bytes; the terminating zero of the string is not part of the JSON.
    for (std::size_t i = 0; i < text.size (); i++)
        bytes.get (int64 (i)) = QOB::uint8 (text[i]);
    return read_panoramas (QOB::String<char> ("caches/panorama.json"), QOB::JsonParser::make (ZORV::byte_view (bytes)));
}

// Flattens the matrix row by row (get takes the row first), so a translation shows up at indices
// 3, 7 and 11 of the result.
std::vector<double> rows_of (const QOB::Matrix<double>& matrix) {
    std::vector<double> ret;
    for (int64 y = 0; y < 4; y++) {
        for (int64 x = 0; x < 4; x++)
            ret.push_back (matrix.get (y, x));
    }
    return ret;
}

std::vector<double> components_of (const QOB::Vector<double>& vector) {
    return {vector[0], vector[1], vector[2], vector[3]};
}

// The members are raw JSON text without a leading comma, and nothing is escaped. With no members
// the comma is dropped as well: element ("c", "") gives {"uuid":"c"}.
std::string element (const std::string& uuid, const std::string& members) {
    return "{\"uuid\":\"" + uuid + "\"" + (members.empty () ? "" : "," + members) + "}";
}

// The doubles are compared exactly, which works because the expected entries are whole numbers; a
// zero of either sign passes.
TEST (VOLMOMeshPanorama, PoseBecomesMatrixInverseAndPosition) {
    struct Case {
        std::string mWhat;
        std::string mPose;
        std::vector<double> mRows;
        std::vector<double> mInverse;
        std::vector<double> mPosition;
    };
    // Shared by the last three cases: the length of a quaternion must not scale the matrix, a
    // rotation without components counts as no rotation, and a missing translation leaves the
    // position at the origin.
    const std::vector<double> IDENTITY = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const Case& i : {
             // The inverse undoes the turn and then the shift: its translation is (1, 2, 3) turned
             // by the half turn and negated, -(-1, -2, 3) = (1, 2, -3), so only z differs from the
             // pose.
             Case{"a half turn about z",
                  "\"pose\":{\"rotation\":{\"x\":0,\"y\":0,\"z\":1,\"w\":0},\"translation\":{\"x\":1,\"y\":2,\"z\":3}}",
                  {-1, 0, 0, 1, 0, -1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1},
                  {-1, 0, 0, 1, 0, -1, 0, 2, 0, 0, 1, -3, 0, 0, 0, 1},
                  {1, 2, 3, 1}},
             Case{"a quaternion of length 2",
                  "\"pose\":{\"rotation\":{\"x\":0,\"y\":0,\"z\":0,\"w\":2}}",
                  IDENTITY,
                  IDENTITY,
                  {0, 0, 0, 1}},
             Case{"a zero quaternion", "\"pose\":{\"rotation\":{}}", IDENTITY, IDENTITY, {0, 0, 0, 1}},
             Case{"no pose", "", IDENTITY, IDENTITY, {0, 0, 0, 1}},
         }) {
        SCOPED_TRACE (i.mWhat);
        const QOB::Array<CON_mPanorama_mEach> panoramas =
            panoramas_of ("{\"sweepLocations\":[" + element ("p", i.mPose) + "]}");
        // Asserted rather than expected, because the lines below read element 0.
        ASSERT_EQ (panoramas.size (), 1);
        EXPECT_EQ (rows_of (panoramas[0].mPose), i.mRows);
        EXPECT_EQ (rows_of (panoramas[0].mPoseInverse), i.mInverse);
        // The fourth component has to be 1: labelling a face takes the position as a point and
        // fails on another value.
        EXPECT_EQ (components_of (panoramas[0].mPosition), i.mPosition);
    }
}

// Ids are known before any list is read; the first element of an id owns
// it; an element without one goes by its index.
TEST (VOLMOMeshPanorama, VisiblesNameElementsByTheirIds) {
    // The elements at indices 0 to 3 have the ids 7, 7, none and 2. The bits count array indices,
    // not ids, so a listed 7 sets bit 0 even in the list of "b", which carries that id itself.
    const QOB::Array<CON_mPanorama_mEach> panoramas =
        panoramas_of ("{\"sweepLocations\":[" + element ("a", "\"id\":7,\"visibles\":[7,3,99,\"x\"]") + "," +
                      element ("b", "\"id\":7,\"visibles\":[2]") + "," + element ("c", "\"visibles\":[7]") + "," +
                      element ("d", "\"id\":2,\"visibles\":{}") + "]}");
    ASSERT_EQ (panoramas.size (), 4);
    // Gives the set bits in ascending order; the order of the list in the JSON is not kept.
    const auto bits_of = [] (const CON_mPanorama_mEach& panorama) {
        std::vector<int64> ret;
        for (int64 i = 0; i < panorama.mVisibles.size (); i++) {
            if (panorama.mVisibles.get (i))
                ret.push_back (i);
        }
        return ret;
    };
    // Its own id, then ids that no element carries (3, 99, and a text).
    EXPECT_EQ (bits_of (panoramas[0]), std::vector<int64>{0});
    // A later element, known by its index 2: the element that claims the
    // id 2 comes after it.
    EXPECT_EQ (bits_of (panoramas[1]), std::vector<int64>{2});
    // The first element with the id 7.
    EXPECT_EQ (bits_of (panoramas[2]), std::vector<int64>{0});
    // An object in place of the list counts as an empty list and is not refused.
    EXPECT_TRUE (bits_of (panoramas[3]).empty ());
    // One bit per panorama, whatever the list holds.
    for (const CON_mPanorama_mEach& i : panoramas)
        EXPECT_EQ (i.mVisibles.size (), 4);
}

TEST (VOLMOMeshPanorama, ListsThatAreNoArraysGiveNoPanoramas) {
    // The object has a member and the bare array an element, so a reader that merely counted
    // children would return one panorama here.
    for (const std::string& i : {std::string ("{}"), std::string ("{\"sweepLocations\":null}"),
                                 std::string ("{\"sweepLocations\":{\"a\":1}}"), std::string ("[1]")}) {
        SCOPED_TRACE (i);
        EXPECT_EQ (panoramas_of (i).size (), 0);
    }
}

TEST (VOLMOMeshPanorama, NamesAndGroupNumbers) {
    const QOB::Array<CON_mPanorama_mEach> panoramas = panoramas_of (
        "{\"sweepLocations\":[" + element ("hall", "\"group\":2,\"subgroup\":5,\"device\":1,\"subdevice\":4") + "," +
        element ("loft", "\"subgroup\":\"three\"") + "]}");
    ASSERT_EQ (panoramas.size (), 2);
    EXPECT_STREQ (&panoramas[0].mName.get (0), "hall");
    EXPECT_EQ ((std::vector<int64>{panoramas[0].mGroup, panoramas[0].mSubgroup, panoramas[0].mDevice,
                                   panoramas[0].mSubdevice}),
               (std::vector<int64>{2, 5, 1, 4}));
    // A text in place of a number reads as 0, which cannot be told from a real subgroup 0.
    EXPECT_EQ (panoramas[1].mSubgroup, 0);
    // The name comes from the uuid and has no such fallback: an empty one ends the reading.
    EXPECT_FAILS_WITH (panoramas_of ("{\"sweepLocations\":[" + element ("", "") + "]}"),
                       "!mPanorama[i].mName.empty ()");
    // A negative group is refused too, unlike a value of the wrong type.
    EXPECT_FAILS_WITH (panoramas_of ("{\"sweepLocations\":[" + element ("a", "\"group\":-1") + "]}"), "r8x >= 0");
}

} // namespace
