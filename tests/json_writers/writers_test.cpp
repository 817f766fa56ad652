// The JSON files that several steps write with one writer each: their exact
// bytes, valid JSON for every value, and that a text too long for the buffer
// leaves the old file as it was.

#include "qob_filesystem.hpp"
#include "project/ImagesJson.hpp"
#include "filing/DeliveredVideos.hpp"
#include "filing/UploadManifest.hpp"
#include "project/VideosHdrParam.hpp"

#include "support/failure.hpp"
#include "support/step_run.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using test_support::read_file;
using test_support::TemporaryFolder;
using test_support::write_file;

// 64 KiB of room, far more than the texts here need, so that size plays no part in the tests that
// pass it. The test of the limit passes its own sizes instead: 40, 20 and 21.
constexpr QOB::int64 BUFFER = 1 << 16;

// Lines joined by CR LF, none after the last.
std::string joined (const std::vector<std::string>& lines) {
    std::string ret;
    // The separator goes in front of a line and the first line gets none, so four lines hold three
    // CR LF pairs, which is 6 bytes on top of the text itself.
    for (std::size_t i = 0; i < lines.size (); i++)
        ret += (i == 0 ? "" : "\r\n") + lines[i];
    return ret;
}

QOB::String<char> text (const std::string& value) {
    // Just a pointer is handed over, no length, so a value with a NUL byte inside cannot be passed
    // on whole.
    return QOB::String<char> (value.c_str ());
}

QOB::String<QOB::uint8> bytes (const std::string& value) {
    // The cast changes the type and not the bytes, so those above 0x7F, such as the pair C3 A4 in
    // the images test, reach the writer as they are.
    return QOB::String<QOB::uint8> (reinterpret_cast<const QOB::uint8*> (value.c_str ()));
}

QOB::ArrayList<QOB::String<char>> names (const std::vector<std::string>& values) {
    QOB::ArrayList<QOB::String<char>> ret;
    for (const std::string& i : values)
        ret.add (text (i));
    return ret;
}

// Googletest builds a new fixture object for each test, so each one gets its own mFolder and the
// file names used again, such as "images.json" and "hdr.json", do not meet.
class JsonWriters : public testing::Test {
protected:
    // The writers take their own string type, while read below goes to the same file through the
    // standard library, so the bytes are checked without the module's own file code.
    QOB::String<char> path (const std::string& name) const { return text ((mFolder.path () / name).string ()); }

    std::string read (const std::string& name) const { return read_file (mFolder.path () / name); }

    TemporaryFolder mFolder;
};

TEST_F (JsonWriters, EmptyListsAreTwentyOneBytes) {
    // Each writer call in this fixture has the same form: the project folder is the parent of the
    // output file, then come the file's path, the entries and the size of the buffer.
    ZORV::write_images_json (ZORV::ProjectFolder (QOB::FileSystemProc::parent_path (path ("images.json"))),
                             path ("images.json"), {}, BUFFER);
    ZORV::write_upload_manifest (ZORV::ProjectFolder (QOB::FileSystemProc::parent_path (path ("upload.json"))),
                                 path ("upload.json"), {}, BUFFER);
    EXPECT_EQ (read ("images.json"), joined ({"{", "\t\"images\":[", "\t]", "}"}));
    EXPECT_EQ (read ("upload.json"), joined ({"{", "\t\"upload\":[", "\t]", "}"}));
    // The lines take 1 + 11 + 2 + 1 = 15 bytes and the three CR LF pairs 6 more. The list name
    // "upload" has as many letters as "images", so that file is as long. The buffer test at the
    // end relies on this number.
    EXPECT_EQ (read ("images.json").size (), 21u);
    ZORV::write_videos_hdr_param (ZORV::ProjectFolder (QOB::FileSystemProc::parent_path (path ("hdr.json"))),
                                  path ("hdr.json"), {}, BUFFER);
    EXPECT_EQ (read ("hdr.json"), joined ({"{", "\t\"hdr_param\":[", "\t]", "}"}));
}

// The id is the entry's position in the list, and "remove_people" comes out false for both
// entries, which give no value for it. A slash is written as \/, a quote as \" and a backslash
// doubled, while an apostrophe and the two UTF-8 bytes stay unchanged. The comma stands at the
// start of the line that follows a value, not at the end of the value's own line.
TEST_F (JsonWriters, ImagesListEscapesTextAndKeepsUtf8) {
    ZORV::write_images_json (ZORV::ProjectFolder (QOB::FileSystemProc::parent_path (path ("images.json"))),
                             path ("images.json"),
                             {{bytes ("a/b\"c'"), bytes ("r\xC3\xA4w"), bytes (""), true, false},
                              {bytes (""), bytes ("x"), bytes ("y\\z"), false, true}},
                             BUFFER);
    EXPECT_EQ (read ("images.json"), joined ({"{",
                                              "\t\"images\":[",
                                              "\t\t{",
                                              "\t\t\t\"id\":0",
                                              ",\t\t\t\"uuid\":\"a\\/b\\\"c'\"",
                                              ",\t\t\t\"raw1_image\":\"r\xC3\xA4w\"",
                                              ",\t\t\t\"raw2_image\":\"\"",
                                              ",\t\t\t\"is_main\":true",
                                              ",\t\t\t\"inpaint\":false",
                                              ",\t\t\t\"remove_people\":false",
                                              "\t\t}",
                                              ",\t\t{",
                                              "\t\t\t\"id\":1",
                                              ",\t\t\t\"uuid\":\"\"",
                                              ",\t\t\t\"raw1_image\":\"x\"",
                                              ",\t\t\t\"raw2_image\":\"y\\\\z\"",
                                              ",\t\t\t\"is_main\":false",
                                              ",\t\t\t\"inpaint\":true",
                                              ",\t\t\t\"remove_people\":false",
                                              "\t\t}",
                                              "\t]",
                                              "}"}));
}

TEST_F (JsonWriters, UploadManifestListsEntriesInOrderWithTheirKind) {
    std::vector<ZORV::UploadEntry> entries;
    // The prefix is put in front of each name as it is, so it has to bring its own slash. The last
    // argument comes out as "clazz".
    ZORV::add_upload_entries (entries, "calib/", names ({"shadingCalibrate"}), 14);
    ZORV::write_upload_manifest (ZORV::ProjectFolder (QOB::FileSystemProc::parent_path (path ("one.json"))),
                                 path ("one.json"), entries, BUFFER);
    EXPECT_EQ (read ("one.json"),
               joined ({"{", "\t\"upload\":[", "\t\t{", "\t\t\t\"file\":\"calib\\/shadingCalibrate\"",
                        ",\t\t\t\"clazz\":14", "\t\t}", "\t]", "}"}));
    // The eight lines take 1 + 11 + 3 + 35 + 14 + 3 + 2 + 1 = 70 bytes and seven CR LF pairs 14.
    // The 35 includes the backslash added before the slash.
    EXPECT_EQ (read ("one.json").size (), 84u);

    // The call appends to the vector, which still holds the first entry, so the second file lists
    // three: the old one, then the two videos in the order of their names.
    ZORV::add_upload_entries (entries, "videos/", names ({"a b.mp4", "it's.flv"}), 19);
    ZORV::write_upload_manifest (ZORV::ProjectFolder (QOB::FileSystemProc::parent_path (path ("three.json"))),
                                 path ("three.json"), entries, BUFFER);
    EXPECT_EQ (
        read ("three.json"),
        joined ({"{", "\t\"upload\":[", "\t\t{", "\t\t\t\"file\":\"calib\\/shadingCalibrate\"", ",\t\t\t\"clazz\":14",
                 "\t\t}", ",\t\t{", "\t\t\t\"file\":\"videos\\/a b.mp4\"", ",\t\t\t\"clazz\":19", "\t\t}", ",\t\t{",
                 "\t\t\t\"file\":\"videos\\/it's.flv\"", ",\t\t\t\"clazz\":19", "\t\t}", "\t]", "}"}));
}

TEST_F (JsonWriters, HdrValuesKeepSixDigitsAndNonFiniteValuesAreNull) {
    const float infinity = std::numeric_limits<float>::infinity ();
    const float not_a_number = std::numeric_limits<float>::quiet_NaN ();
    // Six significant digits are kept, so 1.2345678 is rounded to 1.23457. The exponent has no
    // padding and 0.00001 is written out, where printf's %g would give 1e+06 and 1e-05. JSON has
    // no way to write infinity or NaN, hence null.
    const std::vector<std::pair<float, std::string>> cases = {
        {1.0f, "1"},        {7.0f, "7"},         {0.75f, "0.75"},       {1.25f, "1.25"},
        {-2.5f, "-2.5"},    {1e6f, "1e+6"},      {0.00001f, "0.00001"}, {1.2345678f, "1.23457"},
        {infinity, "null"}, {-infinity, "null"}, {not_a_number, "null"}};
    std::vector<ZORV::VideoHdrEntry> entries;
    for (const auto& [value, written] : cases)
        entries.push_back ({bytes ("v"), value, 7.0f});
    ZORV::write_videos_hdr_param (ZORV::ProjectFolder (QOB::FileSystemProc::parent_path (path ("hdr.json"))),
                                  path ("hdr.json"), entries, BUFFER);
    const std::vector<std::string> lines = test_support::split_lines (read ("hdr.json"), "\r\n");
    ASSERT_EQ (lines.size (), 2 + 5 * cases.size () + 2);
    for (std::size_t i = 0; i < cases.size (); i++)
        EXPECT_EQ (lines[2 + 5 * i + 2], ",\t\t\t\"value\":" + cases[i].second) << cases[i].second;
    EXPECT_EQ (std::vector<std::string> (lines.begin (), lines.begin () + 7),
               (std::vector<std::string>{"{", "\t\"hdr_param\":[", "\t\t{", "\t\t\t\"name\":\"v\"",
                                         ",\t\t\t\"value\":1", ",\t\t\t\"fov\":7", "\t\t}"}));
    EXPECT_EQ (lines[7], ",\t\t{");
}

TEST_F (JsonWriters, TextBeyondTheBufferFailsAndLeavesTheOldFile) {
    // Old content is put there first, so a writer that emptied the file before it knew that the
    // text fits would show.
    write_file (mFolder.path () / "upload.json", "old");
    std::vector<ZORV::UploadEntry> entries;
    ZORV::add_upload_entries (entries, "videos/", names ({"a.mp4"}), 11);
    // The manifest for this one entry needs 74 bytes and gets 40. An empty string from failure_of
    // means that nothing failed, so here it must differ from "".
    EXPECT_NE (test_support::failure_of ([&] () {
                   ZORV::write_upload_manifest (
                       ZORV::ProjectFolder (QOB::FileSystemProc::parent_path (path ("upload.json"))),
                       path ("upload.json"), entries, 40);
               }),
               "");
    EXPECT_EQ (read ("upload.json"), "old");
    // Exactly the room the text needs is enough; one byte less is not.
    EXPECT_NE (test_support::failure_of ([&] () {
                   ZORV::write_images_json (
                       ZORV::ProjectFolder (QOB::FileSystemProc::parent_path (path ("images.json"))),
                       path ("images.json"), {}, 20);
               }),
               "");
    // The empty list is 21 bytes long, so no extra byte for a terminator may be asked for.
    EXPECT_EQ (test_support::failure_of ([&] () {
                   ZORV::write_images_json (
                       ZORV::ProjectFolder (QOB::FileSystemProc::parent_path (path ("images.json"))),
                       path ("images.json"), {}, 21);
               }),
               "");
}

TEST (ResultVideoNames, EveryStitchableRecordGivesItsTwoNamesThenTheHdrFile) {
    // The second record has an empty first name and is left out whole, so its "c.flv" must not
    // appear either. The other two lose their folder part, whether it ends in a slash or in a
    // backslash.
    const std::vector<ZORV::StitchedVideoOutputs> outputs = {
        {text ("caches/videos/a.mp4"), text ("b.flv")}, {text (""), text ("c.flv")}, {text ("d\\e.mp4"), text ("f")}};
    const QOB::ArrayList<QOB::String<char>> listed = ZORV::enum_stitch_data_videos (outputs, true);
    std::vector<std::string> found;
    for (const QOB::String<char>& i : listed)
        found.push_back (std::string (&i.get (0), i.length ()));
    // The HDR file's name comes once, after all the videos, and not once per record.
    EXPECT_EQ (found, (std::vector<std::string>{"a.mp4", "b.flv", "e.mp4", "f", "videos_hdr_param.json"}));
    // With false as the second argument the list is empty, without even the HDR file's name.
    EXPECT_EQ (ZORV::enum_stitch_data_videos (outputs, false).length (), 0);
}

} // namespace
