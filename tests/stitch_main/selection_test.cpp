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

QOB::String<char> text (const std::string& value) {
    return QOB::String<char> (value.c_str ());
}

std::vector<bool> bits (const QOB::BitSet<>& set) {
    std::vector<bool> ret;
    for (QOB::int64 i = 0; i < set.size (); i++)
        ret.push_back (set.get (i));
    return ret;
}

// The first count bits of a set as wide as a configuration list.
std::vector<bool> first_bits (const QOB::BitSet<>& set, const std::size_t& count) {
    std::vector<bool> ret = bits (set);
    ret.resize (count);
    return ret;
}

QOB::BitSet<> bit_set (const std::vector<bool>& values) {
    QOB::BitSet<> ret (QOB::int64 (values.size ()));
    for (std::size_t i = 0; i < values.size (); i++)
        ret.get (QOB::int64 (i)) = values[i];
    return ret;
}

IMAGES images (const std::vector<std::tuple<std::string, std::string, QOB::int64>>& records) {
    IMAGES ret (QOB::int64 (records.size ()));
    for (std::size_t i = 0; i < records.size (); i++) {
        const auto& [dst1, config, resolution] = records[i];
        ret[QOB::int64 (i)].mDst1 = text (dst1);
        ret[QOB::int64 (i)].mConfig = text (config);
        ret[QOB::int64 (i)].mResolution = resolution;
        ret[QOB::int64 (i)].mSrc1[0] = text ("extras/" + std::to_string (i) + ".png");
    }
    return ret;
}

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
    return stitch::configuration_selection (
        selection, configurations, [&] (const QOB::int64& i) { return images[i].mConfig; },
        stitch::UnknownConfiguration::skipped);
}

QOB::BitSet<> video_configurations (const stitch::StitchConfigurations& configurations, const QOB::BitSet<>& selection,
                                    const VIDEOS& videos) {
    return stitch::configuration_selection (
        selection, configurations, [&] (const QOB::int64& i) { return videos[i].mCon; },
        stitch::UnknownConfiguration::refused);
}

class StitchSelection : public testing::Test {
protected:
    QOB::String<char> working_path () const { return text (mFolder.path ().string () + "/"); }

    ZORV::ProjectFolder project () const { return ZORV::ProjectFolder (working_path ()); }

    void file (const std::string& relative) const { write_file (mFolder.path () / relative, "x"); }

    void png (const std::string& relative, const int& width, const int& height) const {
        write_png (mFolder.path () / relative, width, height);
    }

    // The records that the step reads from this stitch data.
    stitch_main::StitchDataRecords read (const std::string& stitch_data) const {
        write_file (mFolder.path () / "caches/stitch_data.json", stitch_data);
        const QOB::String<char> r1x = working_path ();
        return stitch_main::read_stitch_data_records (ZORV::load_stitch_data_json (project ()),
                                                      ZORV::StitchRecordReader (r1x));
    }

    stitch_main::NDS_mStitchDataImage read_image (const std::string& members) const {
        const stitch_main::StitchDataRecords r1x = read ("{\"image_file\":[{\"resolution\":1" + members + "}]}");
        return r1x.mImages[0];
    }

    // The configurations that the step builds, with always_inpaint as given.
    stitch::StitchConfigurations configurations (const IMAGES& images, const VIDEOS& videos, const std::string& mode,
                                                 const bool& always_inpaint) const {
        return stitch::stitch_configurations (images,
                                              stitch_main::configuration_images (images, videos, always_inpaint),
                                              panorama_sizes (mode), project ());
    }

    TemporaryFolder mFolder;
};

TEST_F (StitchSelection, RecordsAreReadWithTheirDefaults) {
    const stitch_main::StitchDataRecords r1x =
        read ("{\"stitch_main_param\":{\"a\":1},\"video_file\":[5,\"x\",{\"src2\":"
              "\"s/2.mp4\",\"name\":\"n\",\"con\":\"../c.json\"}]}");
    EXPECT_TRUE (r1x.mMode.empty ());
    EXPECT_EQ (r1x.mImages.length (), 0);
    ASSERT_EQ (r1x.mVideos.length (), 3);
    EXPECT_TRUE (r1x.mVideos[0].mDst1.empty () && r1x.mVideos[1].mName.empty ());
    EXPECT_EQ (r1x.mVideos[2].mSrc2, text ("s/2.mp4"));
    // "con" only names a configuration; it is never a path.
    EXPECT_EQ (r1x.mVideos[2].mCon, text ("../c.json"));
    EXPECT_EQ (read ("{\"stitch_main_param\":\"high\"}").mMode, text ("high"));

    const stitch_main::NDS_mStitchDataImage r2x =
        read_image (",\"src1_2\":\"a/2.png\",\"src1_4\":\"/x\",\"src2_3\":\"b.png\",\"is_main\":\"TRUE\"");
    EXPECT_EQ (r2x.mSrc1[2], text ("a/2.png"));
    EXPECT_TRUE (r2x.mSrc1[0].empty ());
    EXPECT_EQ (r2x.mSrc2[3], text ("b.png"));
    EXPECT_TRUE (r2x.mIsMain);
    for (const auto& [value, hdr] : std::vector<std::pair<std::string, bool>>{{"true", true},
                                                                              {"\"TRUE\"", true},
                                                                              {"\"True\"", false},
                                                                              {"1", false},
                                                                              {"\"yes\"", false},
                                                                              {"false", false}})
        EXPECT_EQ (read_image (",\"hdr\":" + value).mHdr, hdr) << value;
}

TEST_F (StitchSelection, ResolutionMustBeOneTwoOrThree) {
    for (const std::string i : {"1", "2", "3", "\"3\""})
        EXPECT_EQ (failure_of ([&] () { read ("{\"image_file\":[{\"resolution\":" + i + "}]}"); }), "") << i;
    for (const std::string i : {"0", "4", "\"high\"", "null"})
        EXPECT_FAILS_WITH (read ("{\"image_file\":[{\"resolution\":" + i + "}]}"), "false");
    EXPECT_FAILS_WITH (read ("{\"image_file\":[{}]}"), "false");
    // An element that is no object has no resolution either.
    EXPECT_FAILS_WITH (read ("{\"image_file\":[7]}"), "false");
}

// Every text that becomes a path is checked as it is read.
TEST_F (StitchSelection, PathsThatLeaveTheProjectAreRefused) {
    for (const std::string i : {"dst1", "src1_0", "src1_3", "src2_0", "src2_3", "config"}) {
        SCOPED_TRACE (i);
        EXPECT_FAILS_WITH (read_image (",\"" + i + "\":\"../x\""), "relative_path");
        EXPECT_FAILS_WITH (read_image (",\"" + i + "\":\"/x\""), "relative_path");
        EXPECT_EQ (failure_of ([&] () { read_image (",\"" + i + "\":\"\""); }), "");
    }
    for (const std::string i : {"dst1", "dst4", "src1", "src2", "src3"}) {
        SCOPED_TRACE (i);
        EXPECT_FAILS_WITH (read ("{\"video_file\":[{\"" + i + "\":\"a/../../x\"}]}"), "relative_path");
    }
}

TEST_F (StitchSelection, ImagesWhoseOutputIsMissingAreSelected) {
    file ("caches/images/done.jpg");
    std::filesystem::create_directories (mFolder.path () / "caches/images/folder.jpg");
    const IMAGES r1x = images ({{"caches/images/done.jpg", "a", 1},
                                {"caches/images/missing.jpg", "a", 1},
                                {"caches/images/folder.jpg", "a", 1},
                                {"", "a", 1}});
    EXPECT_EQ (bits (stitch_main::select_images (r1x, project (), false)),
               (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ (bits (stitch_main::select_images (r1x, project (), true)), (std::vector<bool>{true, true, true, false}));
    EXPECT_TRUE (bits (stitch_main::select_images (IMAGES (), project (), true)).empty ());
    // Only outputs that two selected images would write are refused.
    const IMAGES r2x = images ({{"caches/images/done.jpg", "a", 1}, {"caches/images/done.jpg", "b", 1}});
    EXPECT_EQ (bits (stitch_main::select_images (r2x, project (), false)), (std::vector<bool>{false, false}));
    EXPECT_FAILS_WITH (stitch_main::select_images (r2x, project (), true), "unique_output");
}

TEST_F (StitchSelection, OneMissingVideoOutputSelectsEveryNamedVideo) {
    for (const std::string i : {"caches/videos/a.mp4", "caches/videos/a.flv", "caches/videos/b.mp4",
                                "caches/videos/b.flv", "caches/videos/c.mp4"})
        file (i);
    const VIDEOS r1x = videos ({{"caches/videos/a.mp4", "caches/videos/a.flv", "k"},
                                {"caches/videos/b.mp4", "caches/videos/b.flv", "k"},
                                {"caches/videos/c.mp4", "", "k"}});
    EXPECT_EQ (bits (stitch_main::select_videos (r1x, project ())), (std::vector<bool>{false, false, false}));
    const VIDEOS r2x = videos ({{"caches/videos/a.mp4", "caches/videos/a.flv", "k"},
                                {"caches/videos/b.mp4", "caches/videos/x.flv", "k"},
                                {"", "caches/videos/y.flv", "k"}});
    EXPECT_EQ (bits (stitch_main::select_videos (r2x, project ())), (std::vector<bool>{true, true, false}));
    // Equal file names in other folders are other files; one text shared by
    // two selected videos is one file.
    const VIDEOS r3x =
        videos ({{"caches/videos/n.mp4", "caches/videos/n.flv", "k"}, {"extras/n.mp4", "caches/other/n.flv", "k"}});
    EXPECT_EQ (bits (stitch_main::select_videos (r3x, project ())), (std::vector<bool>{true, true}));
    const VIDEOS r4x = videos (
        {{"caches/videos/n.mp4", "caches/videos/n.flv", "k"}, {"caches/videos/m.mp4", "caches/videos/n.mp4", "k"}});
    EXPECT_FAILS_WITH (stitch_main::select_videos (r4x, project ()), "unique_output");
}

// A video that names one file as both outputs writes it alone: only another
// video's output is a duplicate.
TEST_F (StitchSelection, OneVideoMayNameOneOutputTwice) {
    const VIDEOS r1x = videos (
        {{"caches/videos/a.mp4", "caches/videos/./a.mp4", "k"}, {"caches/videos/b.mp4", "caches/videos/b.flv", "k"}});
    EXPECT_EQ (bits (stitch_main::select_videos (r1x, project ())), (std::vector<bool>{true, true}));
    const VIDEOS r2x = videos (
        {{"caches/videos/a.mp4", "caches/videos/a.mp4", "k"}, {"caches/videos/b.mp4", "caches/videos/a.mp4", "k"}});
    EXPECT_FAILS_WITH (stitch_main::select_videos (r2x, project ()), "unique_output");
}

TEST_F (StitchSelection, ConfigurationsAreSizedFromTheirFirstImage) {
    png ("extras/0.png", 40, 30);
    png ("extras/1.png", 24, 16);
    // Image 2 shares image 0's configuration: its source is never decoded.
    const IMAGES r1x = images ({{"d0", "config/a.json", 1}, {"d1", "config/b.json", 2}, {"d2", "config/a.json", 3}});
    const stitch::StitchConfigurations r3x = configurations (r1x, VIDEOS (), "high", false);
    const auto& rbx = r3x.mList;
    const auto& rcx = r3x.mIndex;
    ASSERT_EQ (rbx.length (), 2);
    EXPECT_EQ (rcx.map (text ("config/a.json")), 0);
    EXPECT_EQ (rcx.map (text ("config/b.json")), 1);
    const std::vector<std::tuple<std::string, int, int, int, int, std::vector<bool>>> r4x = {
        {"config/a.json", 8192, 4096, 40, 30, {true, false, true}},
        {"config/b.json", 4096, 2048, 24, 16, {false, true, false}},
    };
    for (QOB::int64 i = 0; i < 2; i++) {
        const auto& [name, width, height, cx, cy, users] = r4x[std::size_t (i)];
        const stitch::NDS_mImageStitchConfigProprety& r5x = rbx[i];
        EXPECT_EQ (r5x.mName, text (name));
        EXPECT_EQ (r5x.mPanoramaSize[0], width);
        EXPECT_EQ (r5x.mPanoramaSize[1], height);
        EXPECT_EQ (r5x.mImageWidth, cx);
        EXPECT_EQ (r5x.mImageHeight, cy);
        EXPECT_EQ (bits (r5x.mImages), users);
    }

    // Selected images 1 and 2, of which 2 names a configuration that the
    // map lacks: skipped.
    IMAGES r6x = r1x;
    r6x[2].mConfig = text ("config/other.json");
    EXPECT_EQ (first_bits (image_configurations (r3x, bit_set ({false, true, true}), r6x), 2),
               (std::vector<bool>{false, true}));
    EXPECT_EQ (first_bits (image_configurations (r3x, bit_set ({true, false, true}), r1x), 2),
               (std::vector<bool>{true, false}));
    EXPECT_EQ (image_configurations (r3x, bit_set ({true, false, true}), r1x).size (), rbx.size ());
    const VIDEOS r7x = videos ({{"a", "b", "config/b.json"}, {"c", "d", "config/none.json"}});
    EXPECT_EQ (first_bits (video_configurations (r3x, bit_set ({true, false}), r7x), 2),
               (std::vector<bool>{false, true}));
    EXPECT_FAILS_WITH (video_configurations (r3x, bit_set ({true, true}), r7x), "index >= 0 && index < mWidth");
}

// Forced inpainting stitches no image: only the configurations that videos
// name are built, from their first image as usual.
TEST_F (StitchSelection, AlwaysInpaintBuildsOnlyTheVideosConfigurations) {
    png ("extras/1.png", 24, 16);
    const IMAGES r1x = images ({{"d0", "config/a.json", 1}, {"d1", "config/b.json", 1}, {"d2", "config/b.json", 1}});
    const VIDEOS r2x = videos ({{"v.mp4", "v.flv", "config/b.json"}, {"w.mp4", "w.flv", "config/none.json"}});
    const stitch::StitchConfigurations r3x = configurations (r1x, r2x, "normal", true);
    const auto& rbx = r3x.mList;
    const auto& rcx = r3x.mIndex;
    ASSERT_EQ (rbx.length (), 1);
    EXPECT_EQ (rcx.map (text ("config/b.json")), 0);
    EXPECT_EQ (rcx.map (text ("config/a.json")), QOB::VAR_NONE);
    EXPECT_EQ (bits (rbx[0].mImages), (std::vector<bool>{false, true, true}));
    EXPECT_EQ (rbx[0].mImageWidth, 24);
}

// Images without a "config" share the configuration of the empty name.
TEST_F (StitchSelection, EmptyConfigurationNameIsOneConfiguration) {
    png ("extras/0.png", 8, 8);
    const IMAGES r1x = images ({{"d0", "", 1}, {"d1", "", 2}});
    const stitch::StitchConfigurations r3x = configurations (r1x, VIDEOS (), "normal", false);
    const auto& rbx = r3x.mList;
    ASSERT_EQ (rbx.length (), 1);
    EXPECT_EQ (bits (rbx[0].mImages), (std::vector<bool>{true, true}));
}

TEST (StitchPanoramaSizes, PresetsGiveTheirSizesAndOthersNone) {
    using SIZES = std::vector<std::pair<int, int>>;
    const SIZES r1x = {{4096, 2048}, {4096, 2048}, {4096, 2048}};
    const std::vector<std::pair<std::string, SIZES>> r2x = {
        {"normal", r1x},
        {"high2", r1x},
        {"high", {{8192, 4096}, {4096, 2048}, {8192, 4096}}},
        {"High", {{0, 0}, {0, 0}, {0, 0}}},
        {"high ", {{0, 0}, {0, 0}, {0, 0}}},
        {"", {{0, 0}, {0, 0}, {0, 0}}},
    };
    for (const auto& [mode, sizes] : r2x) {
        const auto r3x = panorama_sizes (mode).mSizes;
        SIZES r4x;
        for (QOB::int64 i = 0; i < r3x.length (); i++)
            r4x.emplace_back (r3x[i][0], r3x[i][1]);
        EXPECT_EQ (r4x, sizes) << mode;
    }
}

} // namespace
} // namespace stitch_test
