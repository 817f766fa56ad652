// The stitching step's decisions in-process: how the stitch data is read,
// which images and videos are stitched, which configurations exist and
// which of them a job initialises, and the panorama sizes.

#include "stitch_main/Selection.hpp"
#include "stitching/Configurations.hpp"

#include "stitch_run.hpp"
#include "support/failure.hpp"

namespace stitch_test {
namespace {

namespace stitch = ZORV::stitch;
namespace stitch_main = ZORV::stitch_main;
using IMAGES = QOB::Array<stitch_main::NDS_mStitchDataImage>;
using VIDEOS = QOB::Array<stitch_main::NDS_mStitchDataVideo>;

// Checks the decisions made between reading the stitch data and stitching, by direct calls. Small
// builders turn literal tables into record arrays and bit sets. The fixture holds a temporary
// project folder: a case first puts files, PNGs or stitch data there, then calls the reading,
// selection or configuration functions, whose answers depend on what lies on disk. Bit sets link
// the stages: one bit per record says what is selected, and from that comes one bit per
// configuration.
QOB::String<char> text (const std::string& value) {
    return QOB::String<char> (value.c_str ());
}

// Copying into a vector lets one comparison cover every bit and the width, so a set of the wrong
// size fails too.
std::vector<bool> bits (const QOB::BitSet<>& set) {
    std::vector<bool> ret;
    for (QOB::int64 i = 0; i < set.size (); i++)
        ret.push_back (set.get (i));
    return ret;
}

// The first count bits of a set as wide as a configuration list.
std::vector<bool> first_bits (const QOB::BitSet<>& set, const std::size_t& count) {
    std::vector<bool> ret = bits (set);
    // Surplus bits are cut off, but a set narrower than count is padded with false, so a
    // comparison through this helper does not prove the width.
    ret.resize (count);
    return ret;
}

// Value i becomes bit i. On a set that is not const, get () gives something assignable, which the
// loop writes through.
QOB::BitSet<> bit_set (const std::vector<bool>& values) {
    QOB::BitSet<> ret (QOB::int64 (values.size ()));
    for (std::size_t i = 0; i < values.size (); i++)
        ret.get (QOB::int64 (i)) = values[i];
    return ret;
}

// Each tuple holds dst1, config and resolution, in that order; members not set here keep their
// defaults.
IMAGES images (const std::vector<std::tuple<std::string, std::string, QOB::int64>>& records) {
    IMAGES ret (QOB::int64 (records.size ()));
    for (std::size_t i = 0; i < records.size (); i++) {
        const auto& [dst1, config, resolution] = records[i];
        ret[QOB::int64 (i)].mDst1 = text (dst1);
        ret[QOB::int64 (i)].mConfig = text (config);
        ret[QOB::int64 (i)].mResolution = resolution;
        // The source follows from the position: record 1 reads extras/1.png, so a test that builds
        // configurations must write the PNG with that number.
        ret[QOB::int64 (i)].mSrc1[0] = text ("extras/" + std::to_string (i) + ".png");
    }
    return ret;
}

// Each tuple holds dst1, dst4 and con. The sources stay unset, since these tests select videos by
// their outputs and configurations by con.
VIDEOS videos (const std::vector<std::tuple<std::string, std::string, std::string>>& records) {
    VIDEOS ret (QOB::int64 (records.size ()));
    for (std::size_t i = 0; i < records.size (); i++) {
        const auto& [dst1, dst4, con] = records[i];
        ret[QOB::int64 (i)].mDst1 = text (dst1);
        ret[QOB::int64 (i)].mDst4 = text (dst4);
        ret[QOB::int64 (i)].mCon = text (con);
    }
    return ret;
}

stitch::PanoramaSizes panorama_sizes (const std::string& mode) {
    return stitch::panorama_sizes (text (mode), stitch::LargestUnderHigh::half_of_stereo_rig);
}

// The configurations that the selected images use, as the image job picks
// them, and those of the selected videos, as the video job does.
QOB::BitSet<> image_configurations (const stitch::StitchConfigurations& configurations, const QOB::BitSet<>& selection,
                                    const IMAGES& images) {
    // The callback maps a selected image's position to its configuration name. It reads the list
    // passed here, which may differ from the one that the configurations were built from.
    return stitch::configuration_selection (
        selection, configurations, [&] (const QOB::int64& i) { return images[i].mConfig; },
        stitch::UnknownConfiguration::skipped);
}

QOB::BitSet<> video_configurations (const stitch::StitchConfigurations& configurations, const QOB::BitSet<>& selection,
                                    const VIDEOS& videos) {
    // Unlike for images, a selected video whose con is unknown makes the call fail.
    return stitch::configuration_selection (
        selection, configurations, [&] (const QOB::int64& i) { return videos[i].mCon; },
        stitch::UnknownConfiguration::refused);
}

// Each test gets a fixture object of its own, and so a folder of its own: files made by one test
// cannot change what another selects.
class StitchSelection : public testing::Test {
protected:
    QOB::String<char> working_path () const { return text (mFolder.path ().string () + "/"); }

    ZORV::ProjectFolder project () const { return ZORV::ProjectFolder (working_path ()); }

    // The content does not matter: these files stand for outputs that are already there, and no
    // test decodes them.
    void file (const std::string& relative) const { write_file (mFolder.path () / relative, "x"); }

    // A real image is needed here because a configuration takes its image width and height from
    // the decoded source.
    void png (const std::string& relative, const int& width, const int& height) const {
        write_png (mFolder.path () / relative, width, height);
    }

    // The records that the step reads from this stitch data.
    stitch_main::StitchDataRecords read (const std::string& stitch_data) const {
        // Each call replaces the stitch data of the call before, so a loop can read many variants
        // within one test.
        write_file (mFolder.path () / "caches/stitch_data.json", stitch_data);
        // The named string lives until the return value is complete, so the reader cannot outlive
        // it even if it keeps a reference.
        const QOB::String<char> working = working_path ();
        return stitch_main::read_stitch_data_records (ZORV::load_stitch_data_json (project ()),
                                                      ZORV::StitchRecordReader (working));
    }

    // The members are put straight after "resolution":1, so a text that is not empty must begin
    // with a comma: ,"hdr":true gives {"resolution":1,"hdr":true}. The resolution is there because
    // a record without one is refused.
    stitch_main::NDS_mStitchDataImage read_image (const std::string& members) const {
        const stitch_main::StitchDataRecords parsed = read ("{\"image_file\":[{\"resolution\":1" + members + "}]}");
        return parsed.mImages[0];
    }

    // The configurations that the step builds, with always_inpaint as given.
    stitch::StitchConfigurations configurations (const IMAGES& images, const VIDEOS& videos, const std::string& mode,
                                                 const bool& always_inpaint) const {
        // This takes two steps: first the images whose configurations are wanted are picked, then
        // one entry is built for each name among them.
        return stitch::stitch_configurations (images,
                                              stitch_main::configuration_images (images, videos, always_inpaint),
                                              panorama_sizes (mode), project ());
    }

    TemporaryFolder mFolder;
};

TEST_F (StitchSelection, RecordsAreReadWithTheirDefaults) {
    // The mode is an object instead of text and reads as empty, and the absent image list has
    // length 0. The video elements 5 and "x" are no objects, yet they keep their places as empty
    // records, so the real one stays at position 2.
    const stitch_main::StitchDataRecords parsed =
        read ("{\"stitch_main_param\":{\"a\":1},\"video_file\":[5,\"x\",{\"src2\":"
              "\"s/2.mp4\",\"name\":\"n\",\"con\":\"../c.json\"}]}");
    EXPECT_TRUE (parsed.mMode.empty ());
    EXPECT_EQ (parsed.mImages.length (), 0);
    // This must stop the test on failure, as the lines below index up to position 2.
    ASSERT_EQ (parsed.mVideos.length (), 3);
    EXPECT_TRUE (parsed.mVideos[0].mDst1.empty () && parsed.mVideos[1].mName.empty ());
    EXPECT_EQ (parsed.mVideos[2].mSrc2, text ("s/2.mp4"));
    // "con" only names a configuration; it is never a path.
    EXPECT_EQ (parsed.mVideos[2].mCon, text ("../c.json"));
    EXPECT_EQ (read ("{\"stitch_main_param\":\"high\"}").mMode, text ("high"));

    // The digit after the underscore is the array position, 0 to 3. "src1_4" lies outside that
    // range and is ignored; if it were read, its absolute path would be refused.
    const stitch_main::NDS_mStitchDataImage image =
        read_image (",\"src1_2\":\"a/2.png\",\"src1_4\":\"/x\",\"src2_3\":\"b.png\",\"is_main\":\"TRUE\"");
    EXPECT_EQ (image.mSrc1[2], text ("a/2.png"));
    EXPECT_TRUE (image.mSrc1[0].empty ());
    EXPECT_EQ (image.mSrc2[3], text ("b.png"));
    EXPECT_TRUE (image.mIsMain);
    // Of the values tried, only JSON true and the exact text "TRUE" count as true. Other spellings
    // and the number 1 give false without a failure.
    for (const auto& [value, hdr] : std::vector<std::pair<std::string, bool>>{{"true", true},
                                                                              {"\"TRUE\"", true},
                                                                              {"\"True\"", false},
                                                                              {"1", false},
                                                                              {"\"yes\"", false},
                                                                              {"false", false}})
        EXPECT_EQ (read_image (",\"hdr\":" + value).mHdr, hdr) << value;
}

TEST_F (StitchSelection, ResolutionMustBeOneTwoOrThree) {
    // The number may also come as text, as "3" shows. An empty result from failure_of means that
    // nothing failed.
    for (const std::string i : {"1", "2", "3", "\"3\""})
        EXPECT_EQ (failure_of ([&] () { read ("{\"image_file\":[{\"resolution\":" + i + "}]}"); }), "") << i;
    for (const std::string i : {"0", "4", "\"high\"", "null"})
        EXPECT_FAILS_WITH (read ("{\"image_file\":[{\"resolution\":" + i + "}]}"), "false");
    // A missing resolution is refused like a wrong one; there is no default.
    EXPECT_FAILS_WITH (read ("{\"image_file\":[{}]}"), "false");
    // An element that is no object has no resolution either.
    EXPECT_FAILS_WITH (read ("{\"image_file\":[7]}"), "false");
}

// Every text that becomes a path is checked as it is read.
TEST_F (StitchSelection, PathsThatLeaveTheProjectAreRefused) {
    // An image's "config" is checked as a path, unlike a video's "con". Positions 0 and 3 are the
    // two ends of each source list.
    for (const std::string i : {"dst1", "src1_0", "src1_3", "src2_0", "src2_3", "config"}) {
        SCOPED_TRACE (i);
        EXPECT_FAILS_WITH (read_image (",\"" + i + "\":\"../x\""), "relative_path");
        EXPECT_FAILS_WITH (read_image (",\"" + i + "\":\"/x\""), "relative_path");
        // Empty text passes, as it means that no path is given.
        EXPECT_EQ (failure_of ([&] () { read_image (",\"" + i + "\":\"\""); }), "");
    }
    for (const std::string i : {"dst1", "dst4", "src1", "src2", "src3"}) {
        SCOPED_TRACE (i);
        // One step down and two up ends above the project although the text does not start with
        // "..", so looking at its beginning would not be enough.
        EXPECT_FAILS_WITH (read ("{\"video_file\":[{\"" + i + "\":\"a/../../x\"}]}"), "relative_path");
    }
}

TEST_F (StitchSelection, ImagesWhoseOutputIsMissingAreSelected) {
    file ("caches/images/done.jpg");
    // A folder with the output's name does not count as the output, so image 2 is still selected.
    std::filesystem::create_directories (mFolder.path () / "caches/images/folder.jpg");
    const IMAGES mixed = images ({{"caches/images/done.jpg", "a", 1},
                                  {"caches/images/missing.jpg", "a", 1},
                                  {"caches/images/folder.jpg", "a", 1},
                                  {"", "a", 1}});
    // Without the flag, only images that name an output which is not there as a file are selected.
    EXPECT_EQ (bits (stitch_main::select_images (mixed, project (), false)),
               (std::vector<bool>{false, true, true, false}));
    // With the flag, an existing output no longer holds an image back, so image 0 joins. Image 3
    // names no output and stays out in both cases.
    EXPECT_EQ (bits (stitch_main::select_images (mixed, project (), true)),
               (std::vector<bool>{true, true, true, false}));
    EXPECT_TRUE (bits (stitch_main::select_images (IMAGES (), project (), true)).empty ());
    // Only outputs that two selected images would write are refused.
    const IMAGES shared_output = images ({{"caches/images/done.jpg", "a", 1}, {"caches/images/done.jpg", "b", 1}});
    // The shared output exists, so neither image is selected and the duplicate does no harm. The
    // flag in the next check selects both, and then it is refused.
    EXPECT_EQ (bits (stitch_main::select_images (shared_output, project (), false)), (std::vector<bool>{false, false}));
    EXPECT_FAILS_WITH (stitch_main::select_images (shared_output, project (), true), "unique_output");
}

TEST_F (StitchSelection, OneMissingVideoOutputSelectsEveryNamedVideo) {
    for (const std::string i : {"caches/videos/a.mp4", "caches/videos/a.flv", "caches/videos/b.mp4",
                                "caches/videos/b.flv", "caches/videos/c.mp4"})
        file (i);
    // The third video has no dst4. An empty output does not count as missing, or this project
    // would never be finished.
    const VIDEOS all_there = videos ({{"caches/videos/a.mp4", "caches/videos/a.flv", "k"},
                                      {"caches/videos/b.mp4", "caches/videos/b.flv", "k"},
                                      {"caches/videos/c.mp4", "", "k"}});
    EXPECT_EQ (bits (stitch_main::select_videos (all_there, project ())), (std::vector<bool>{false, false, false}));
    // Only x.flv keeps the named videos from being complete, yet video 0 is selected again with
    // both its outputs there. Video 2 has no dst1 and stays out, whatever its dst4 says.
    const VIDEOS one_missing = videos ({{"caches/videos/a.mp4", "caches/videos/a.flv", "k"},
                                        {"caches/videos/b.mp4", "caches/videos/x.flv", "k"},
                                        {"", "caches/videos/y.flv", "k"}});
    EXPECT_EQ (bits (stitch_main::select_videos (one_missing, project ())), (std::vector<bool>{true, true, false}));
    // Equal file names in other folders are other files; one text shared by
    // two selected videos is one file.
    const VIDEOS other_folders =
        videos ({{"caches/videos/n.mp4", "caches/videos/n.flv", "k"}, {"extras/n.mp4", "caches/other/n.flv", "k"}});
    EXPECT_EQ (bits (stitch_main::select_videos (other_folders, project ())), (std::vector<bool>{true, true}));
    // The first video's dst1 equals the second's dst4, so duplicates are looked for across both
    // kinds of output.
    const VIDEOS shared_output = videos (
        {{"caches/videos/n.mp4", "caches/videos/n.flv", "k"}, {"caches/videos/m.mp4", "caches/videos/n.mp4", "k"}});
    EXPECT_FAILS_WITH (stitch_main::select_videos (shared_output, project ()), "unique_output");
}

// A video that names one file as both outputs writes it alone: only another
// video's output is a duplicate.
TEST_F (StitchSelection, OneVideoMayNameOneOutputTwice) {
    // Both texts lead to a.mp4, one through a "./" step. Nothing exists in this test's folder, so
    // both videos are selected.
    const VIDEOS twice_in_one = videos (
        {{"caches/videos/a.mp4", "caches/videos/./a.mp4", "k"}, {"caches/videos/b.mp4", "caches/videos/b.flv", "k"}});
    EXPECT_EQ (bits (stitch_main::select_videos (twice_in_one, project ())), (std::vector<bool>{true, true}));
    // Video 0 may repeat a.mp4, but video 1 names it as well, and that is the duplicate.
    const VIDEOS shared_output = videos (
        {{"caches/videos/a.mp4", "caches/videos/a.mp4", "k"}, {"caches/videos/b.mp4", "caches/videos/a.mp4", "k"}});
    EXPECT_FAILS_WITH (stitch_main::select_videos (shared_output, project ()), "unique_output");
}

TEST_F (StitchSelection, ConfigurationsAreSizedFromTheirFirstImage) {
    // The two sizes differ so that each entry shows which source it was measured from. No
    // extras/2.png is written.
    png ("extras/0.png", 40, 30);
    png ("extras/1.png", 24, 16);
    // Image 2 shares image 0's configuration: its source is never decoded.
    const IMAGES image_list =
        images ({{"d0", "config/a.json", 1}, {"d1", "config/b.json", 2}, {"d2", "config/a.json", 3}});
    const stitch::StitchConfigurations built = configurations (image_list, VIDEOS (), "high", false);
    const auto& entries = built.mList;
    const auto& positions = built.mIndex;
    ASSERT_EQ (entries.length (), 2);
    EXPECT_EQ (positions.map (text ("config/a.json")), 0);
    EXPECT_EQ (positions.map (text ("config/b.json")), 1);
    // Entries stand in order of first use. In mode "high", image 0 with resolution 1 gives 8192 x
    // 4096 and image 1 with resolution 2 gives 4096 x 2048. The last column marks the images that
    // use the entry: 0 and 2 share config/a.json.
    const std::vector<std::tuple<std::string, int, int, int, int, std::vector<bool>>> expected = {
        {"config/a.json", 8192, 4096, 40, 30, {true, false, true}},
        {"config/b.json", 4096, 2048, 24, 16, {false, true, false}},
    };
    for (QOB::int64 i = 0; i < 2; i++) {
        const auto& [name, width, height, cx, cy, users] = expected[std::size_t (i)];
        const stitch::NDS_mImageStitchConfigProprety& configuration = entries[i];
        EXPECT_EQ (configuration.mName, text (name));
        EXPECT_EQ (configuration.mPanoramaSize[0], width);
        EXPECT_EQ (configuration.mPanoramaSize[1], height);
        EXPECT_EQ (configuration.mImageWidth, cx);
        EXPECT_EQ (configuration.mImageHeight, cy);
        EXPECT_EQ (bits (configuration.mImages), users);
    }

    // Selected images 1 and 2, of which 2 names a configuration that the
    // map lacks: skipped.
    IMAGES renamed = image_list;
    // Only the copy is renamed; the built configurations still know image 2 under config/a.json.
    renamed[2].mConfig = text ("config/other.json");
    EXPECT_EQ (first_bits (image_configurations (built, bit_set ({false, true, true}), renamed), 2),
               (std::vector<bool>{false, true}));
    // Both selected images use config/a.json, so two image bits become one configuration bit.
    EXPECT_EQ (first_bits (image_configurations (built, bit_set ({true, false, true}), image_list), 2),
               (std::vector<bool>{true, false}));
    // The width follows size (), not the length () of 2 checked above, which is why the
    // comparisons cut the set with first_bits.
    EXPECT_EQ (image_configurations (built, bit_set ({true, false, true}), image_list).size (), entries.size ());
    const VIDEOS video_list = videos ({{"a", "b", "config/b.json"}, {"c", "d", "config/none.json"}});
    // The second video's unknown name does no harm while that video is not selected.
    EXPECT_EQ (first_bits (video_configurations (built, bit_set ({true, false}), video_list), 2),
               (std::vector<bool>{false, true}));
    // Once selected, the unknown name has no valid position, and the refusal shows as a failed
    // index check.
    EXPECT_FAILS_WITH (video_configurations (built, bit_set ({true, true}), video_list),
                       "index >= 0 && index < mWidth");
}

// Forced inpainting stitches no image: only the configurations that videos
// name are built, from their first image as usual.
TEST_F (StitchSelection, AlwaysInpaintBuildsOnlyTheVideosConfigurations) {
    // Image 1 is the first to use config/b.json, so its source is the only one needed. Building
    // config/a.json as well would need extras/0.png, which is not there.
    png ("extras/1.png", 24, 16);
    const IMAGES image_list =
        images ({{"d0", "config/a.json", 1}, {"d1", "config/b.json", 1}, {"d2", "config/b.json", 1}});
    const VIDEOS video_list = videos ({{"v.mp4", "v.flv", "config/b.json"}, {"w.mp4", "w.flv", "config/none.json"}});
    const stitch::StitchConfigurations built = configurations (image_list, video_list, "normal", true);
    const auto& entries = built.mList;
    const auto& positions = built.mIndex;
    // A video's name alone creates no entry: config/none.json has no image to be sized from.
    ASSERT_EQ (entries.length (), 1);
    EXPECT_EQ (positions.map (text ("config/b.json")), 0);
    // Looking up a name without an entry gives VAR_NONE instead of failing.
    EXPECT_EQ (positions.map (text ("config/a.json")), QOB::VAR_NONE);
    // The bits keep the positions of the whole image list, so image 0 holds a false bit although
    // its configuration was not built.
    EXPECT_EQ (bits (entries[0].mImages), (std::vector<bool>{false, true, true}));
    EXPECT_EQ (entries[0].mImageWidth, 24);
}

// Images without a "config" share the configuration of the empty name.
TEST_F (StitchSelection, EmptyConfigurationNameIsOneConfiguration) {
    png ("extras/0.png", 8, 8);
    // The resolutions differ, but the name alone decides which images belong together. Only image
    // 0 has a source on disk.
    const IMAGES image_list = images ({{"d0", "", 1}, {"d1", "", 2}});
    const stitch::StitchConfigurations built = configurations (image_list, VIDEOS (), "normal", false);
    const auto& entries = built.mList;
    ASSERT_EQ (entries.length (), 1);
    EXPECT_EQ (bits (entries[0].mImages), (std::vector<bool>{true, true}));
}

TEST (StitchPanoramaSizes, PresetsGiveTheirSizesAndOthersNone) {
    using SIZES = std::vector<std::pair<int, int>>;
    const SIZES normal_sizes = {{4096, 2048}, {4096, 2048}, {4096, 2048}};
    // Mode names must match exactly: a capital letter or a trailing space makes the name unknown,
    // which gives three sizes of 0 x 0 and no failure. In "high", the middle size is the smaller
    // one.
    const std::vector<std::pair<std::string, SIZES>> cases = {
        {"normal", normal_sizes},
        {"high2", normal_sizes},
        {"high", {{8192, 4096}, {4096, 2048}, {8192, 4096}}},
        {"High", {{0, 0}, {0, 0}, {0, 0}}},
        {"high ", {{0, 0}, {0, 0}, {0, 0}}},
        {"", {{0, 0}, {0, 0}, {0, 0}}},
    };
    for (const auto& [mode, sizes] : cases) {
        const auto found = panorama_sizes (mode).mSizes;
        // Collecting the pairs first lets one comparison cover the number of sizes as well as
        // their values.
        SIZES pairs;
        for (QOB::int64 i = 0; i < found.length (); i++)
            pairs.emplace_back (found[i][0], found[i][1]);
        EXPECT_EQ (pairs, sizes) << mode;
    }
}

} // namespace
} // namespace stitch_test
