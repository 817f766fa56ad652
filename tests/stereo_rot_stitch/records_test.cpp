// The step's records and work sets in process: what each image and video
// object reads as, which images have a video, the panorama sizes, the
// configuration list and the sets of images and videos still to stitch.

#include "stitching/Configurations.hpp"
#include "stitching/StereoRotRecords.hpp"
#include "stitching/WorkSets.hpp"

#include "support/failure.hpp"
#include "support/step_run.hpp"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace {

namespace sr = ZORV::stereo_rot;
namespace st = ZORV::stitch;

using test_support::TemporaryFolder;
using test_support::write_file;

// The parser gets the address of the text and its size. The size is passed explicitly, so nothing
// relies on a terminating zero, and the cast only relabels char as uint8, so bytes above 0x7F
// reach the parser unchanged.
QOB::JsonParser parse (const std::string& text) {
    return QOB::JsonParser::make (QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> (
        QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const QOB::uint8 (*)[]> (text.data ()), QOB::int64 (text.size ())));
}

// Element 0 is addressed only when there is one, so an empty value goes through the "" branch. The
// length is given explicitly, so the result doesn't depend on a terminator either.
std::string text (const QOB::String<char>& value) {
    return std::string (value.empty () ? "" : &value.get (0), std::size_t (value.length ()));
}

// The same for byte strings. The bytes aren't converted, so a UTF-8 name can be compared with a
// literal such as "n\xC3\xA4".
std::string text (const QOB::String<QOB::uint8>& value) {
    return std::string (value.empty () ? "" : reinterpret_cast<const char*> (&value.get (0)),
                        std::size_t (value.length ()));
}

// Spells the set out bit by bit over its whole size, so a comparison checks the size along with
// the bits: a set of 3 with bits 0 and 2 gives {true, false, true}.
std::vector<bool> bits (const QOB::BitSet<>& set) {
    std::vector<bool> ret;
    for (QOB::int64 i = 0; i < set.size (); i++)
        ret.push_back (set.get (i));
    return ret;
}

// The working path goes only to the record reader. Path members still come back as they stand in
// the JSON, so tests that look at files hand the real folder to ZORV::ProjectFolder separately,
// and the default "/w/" does for reading.
sr::StitchDataRecords read (const std::string& stitch_data, const std::string& working_path = "/w/") {
    return sr::read_stitch_data_records (parse (stitch_data),
                                         ZORV::StitchRecordReader (QOB::String<char> (working_path.c_str ())));
}

// The first object sets members of every kind plus an unknown one, which must not disturb the
// rest. The second has nothing but a resolution, so everything else in it shows its default.
TEST (StereoRotRecords, ImageObjectReadsEveryMemberWithItsDefaults) {
    const sr::StitchDataRecords parsed =
        read ("{\"stitch_main_param\":\"high\",\"image_file\":[{\"dst1\":\"o/a.jpg\",\"name\":\"n\xC3\xA4\","
              "\"raw1\":\"r1\",\"raw2\":\"r2\",\"src1_0\":\"s10\",\"src2_5\":\"s25\",\"src3_3\":\"s33\","
              "\"config\":\"c.json\",\"hdr\":true,\"hdrCnt\":3,\"gain\":[1.5,2,0.25],\"resolution\":2,"
              "\"is_main\":true,\"unknown\":1},{\"resolution\":\"3\"}]}");
    EXPECT_EQ (text (parsed.mMode), "high");
    ASSERT_EQ (parsed.mImages.length (), 2);
    const sr::NDS_mStitchDataImage& image = parsed.mImages[0];
    EXPECT_EQ (text (image.mDst1), "o/a.jpg");
    EXPECT_EQ (text (image.mName), "n\xC3\xA4");
    // Joined texts check value and place at once: swapped members would read "r2r1".
    EXPECT_EQ (text (image.mRaw1) + text (image.mRaw2), "r1r2");
    // The digit after "src" picks the array and the one after the underscore the element, so
    // "src2_5" lands in mSrc2[5].
    EXPECT_EQ (text (image.mSrc1[0]) + text (image.mSrc2[5]) + text (image.mSrc3[3]), "s10s25s33");
    // Only src1_0 was given, so its neighbour in the same array stays empty.
    EXPECT_TRUE (image.mSrc1[1].empty ());
    EXPECT_EQ (text (image.mConfig), "c.json");
    EXPECT_TRUE (image.mHdr);
    EXPECT_EQ (image.mHdrCnt, 3);
    EXPECT_EQ ((std::vector<double>{image.mGain[0], image.mGain[1], image.mGain[2]}),
               (std::vector<double>{1.5, 2, 0.25}));
    EXPECT_EQ (image.mResolution, 2);
    EXPECT_TRUE (image.mIsMain);
    // Resolution is written as the string "3" here and must still read as the number 3. The gains
    // default to 1 each, while the HDR count defaults to 0.
    const sr::NDS_mStitchDataImage& bare = parsed.mImages[1];
    EXPECT_FALSE (bare.mHdr);
    EXPECT_EQ (bare.mHdrCnt, 0);
    EXPECT_FALSE (bare.mIsMain);
    EXPECT_EQ ((std::vector<double>{bare.mGain[0], bare.mGain[1], bare.mGain[2]}), (std::vector<double>{1, 1, 1}));
    EXPECT_EQ (bare.mResolution, 3);
    EXPECT_TRUE (bare.mDst1.empty () && bare.mName.empty () && bare.mConfig.empty ());
}

TEST (StereoRotRecords, VideoObjectReadsWhatTheStepUses) {
    const sr::StitchDataRecords parsed =
        read ("{\"video_file\":[{\"dst1\":\"caches/videos/"
              "a.mp4\",\"dst3\":\"a_ios.mp4\",\"dst4\":\"caches\\\\videos\\\\a.flv\","
              "\"name\":\"a\","
              "\"hdr\":true,\"src1\":\"1.mp4\",\"src2\":\"2.mp4\",\"src3\":\"3.mp4\",\"src4\":\"/4.mp4\","
              "\"con\":\"../c.json\"},7],\"image_file\":{\"a\":{}}}");
    // image_file is an object here instead of an array, which reads as no images rather than as a
    // failure.
    EXPECT_EQ (parsed.mImages.length (), 0);
    // The 7 in the array still takes a place, so record indexes stay equal to array positions.
    ASSERT_EQ (parsed.mVideos.length (), 2);
    const sr::NDS_mStitchDataVideo& video = parsed.mVideos[0];
    // In the JSON each backslash of dst4 is escaped. The record keeps single backslashes, and the
    // path still counts as lying in caches/videos. dst3 lies elsewhere and doesn't get the object
    // refused.
    EXPECT_EQ (text (video.mDst1) + " " + text (video.mDst4) + " " + text (video.mName),
               "caches/videos/a.mp4 caches\\videos\\a.flv a");
    EXPECT_TRUE (video.mHdr);
    // src4 and con are never used as paths, so they are not refused.
    EXPECT_EQ (text (video.mSrc1) + " " + text (video.mSrc3) + " " + text (video.mSrc4) + " " + text (video.mCon),
               "1.mp4 3.mp4 /4.mp4 ../c.json");
    // Not an object: an empty record, no failure.
    EXPECT_TRUE (parsed.mVideos[1].mDst1.empty () && parsed.mVideos[1].mName.empty ());
    EXPECT_FALSE (parsed.mVideos[1].mHdr);
}

TEST (StereoRotRecords, PathTextsThatLeaveTheProjectAreRefused) {
    // An absolute path is refused, even for a source deep in the record.
    EXPECT_FAILS_WITH (read ("{\"image_file\":[{\"resolution\":1,\"src2_4\":\"/x.png\"}]}", "/proj/"), "relative_path");
    // The first ".." only cancels "a"; the second one climbs out of the project.
    EXPECT_FAILS_WITH (read ("{\"video_file\":[{\"src1\":\"a/../../b.mp4\"}]}", "/proj/"), "relative_path");
    // The videos are filed from caches/videos/ by name, so an output
    // anywhere else is refused.
    for (const std::string i : {"a.mp4", "caches/videos/x/a.mp4", "results/videos/a.mp4", "caches/videos/"}) {
        // Of the four, the last names the folder but no file in it, and the second lies one folder
        // too deep. dst1 and dst4 are held to the same rule.
        EXPECT_FAILS_WITH (read ("{\"video_file\":[{\"dst1\":\"" + i + "\"}]}", "/proj/"), "false") << i;
        EXPECT_FAILS_WITH (read ("{\"video_file\":[{\"dst4\":\"" + i + "\"}]}", "/proj/"), "false") << i;
    }
}

// Names are compared byte for byte; the first video of a name keeps it; an
// absent name and an empty one are the same.
TEST (StereoRotRecords, ImagesHaveAVideoOfExactlyTheirName) {
    struct Case {
        std::string mImageName;
        std::vector<std::string> mVideoNames;
        bool mHasVideo;
    };
    // "(absent)" leaves the member out altogether, while an empty name writes "name":"", so both
    // spellings of a nameless item can be tried. The text starts with a comma and therefore has to
    // follow another member.
    const auto member = [] (const std::string& name) {
        return name == "(absent)" ? std::string () : ",\"name\":\"" + name + "\"";
    };
    // The third case pairs an image without the member with a video named "", and the fourth does
    // the reverse. "Pano" against "pano" and "PANO" shows that case counts.
    for (const Case& i :
         {Case{"a", {"b", "a"}, true}, Case{"Pano", {"pano", "PANO"}, false}, Case{"(absent)", {"x", ""}, true},
          Case{"", {"(absent)"}, true}, Case{"a", {}, false}, Case{"", {"a"}, false}}) {
        SCOPED_TRACE (i.mImageName);
        std::string video_records;
        // Each record opens with dst1 so that the comma from member always has something before
        // it, as in {"dst1":"caches/videos/v","name":"b"}. The resolution does the same for the
        // image.
        for (const std::string& k : i.mVideoNames)
            video_records +=
                (video_records.empty () ? "{\"dst1\":\"caches/videos/v\"" : ",{\"dst1\":\"caches/videos/v\"") +
                member (k) + "}";
        const sr::StitchDataRecords parsed = read ("{\"image_file\":[{\"resolution\":1" + member (i.mImageName) +
                                                   "}],\"video_file\":[" + video_records + "]}");
        // The lookup takes two steps: the set gathers the video names, then each image's name is
        // looked up in it.
        const QOB::Set<QOB::String<QOB::uint8>> mapping = st::video_mapping_set (parsed.mVideos);
        const QOB::Array<bool> has_video = st::image_has_video (parsed.mImages, mapping);
        ASSERT_EQ (has_video.length (), 1);
        EXPECT_EQ (has_video[0], i.mHasVideo);
    }
    const sr::StitchDataRecords repeated =
        read ("{\"video_file\":[{\"name\":\"a\"},{\"name\":\"b\"},{\"name\":\"a\"}]}");
    const QOB::Set<QOB::String<QOB::uint8>> repeated_mapping = st::video_mapping_set (repeated.mVideos);
    EXPECT_EQ (repeated_mapping.length (), 2);
    // The third video shares its name with the first and so finds index 0. The set has two entries
    // for three videos, so its length is not the video count.
    EXPECT_EQ (repeated_mapping.map (repeated.mVideos[2].mName), 0);
    EXPECT_EQ (repeated_mapping.map (repeated.mVideos[1].mName), 1);
}

TEST (StereoRotRecords, PanoramaSizeOfEachResolutionClass) {
    const st::PanoramaSizes sizes = st::panorama_sizes (QOB::String<char> ("high"), st::LargestUnderHigh::stereo_rig);
    std::vector<std::pair<QOB::int32, QOB::int32>> sizes_by_class;
    // Classes count from 1 and reach their size through mSlots, so a class number must not index
    // mSizes directly. Sizes don't grow with the class: 2 is the smallest.
    for (QOB::int64 i = 1; i <= 3; i++) {
        const QOB::Array<QOB::int32, QOB::ARGC<2>>& size = sizes.mSizes[sizes.mSlots.map (i)];
        sizes_by_class.emplace_back (size[0], size[1]);
    }
    EXPECT_EQ (sizes_by_class,
               (std::vector<std::pair<QOB::int32, QOB::int32>>{{16384, 8192}, {4096, 2048}, {8192, 4096}}));
    // The mode is matched with its case, so "High" is unknown and every size stays 0 x 0 instead
    // of falling back to another mode.
    const st::PanoramaSizes unknown = st::panorama_sizes (QOB::String<char> ("High"), st::LargestUnderHigh::stereo_rig);
    for (QOB::int64 i = 0; i < 3; i++)
        EXPECT_EQ (unknown.mSizes[i][0] + unknown.mSizes[i][1], 0);
}

// GoogleTest builds a new fixture for each test, so each one has its own folder and sees no files
// of another.
class StereoRotWorkSets : public testing::Test {
protected:
    // The trailing slash is needed because paths are made by plain joining: wp () + "a.png".
    std::string wp () const { return mFolder.path ().string () + "/"; }

    // cv::Mat takes rows before columns, hence height first: picture ("a.png", 64, 48) is 64 wide
    // and 48 high.
    void picture (const std::string& relative, const int& width, const int& height) const {
        cv::imwrite (wp () + relative, cv::Mat (height, width, CV_8UC3, cv::Scalar (0, 0, 0)));
    }

    // Every image is selected, whether or not its output exists, and sources are looked up in the
    // fixture's folder.
    st::StitchConfigurations configurations (const sr::StitchDataRecords& records, const std::string& mode) const {
        return st::stitch_configurations (
            records.mImages, st::every_item (records.mImages.length ()),
            st::panorama_sizes (QOB::String<char> (mode.c_str ()), st::LargestUnderHigh::stereo_rig),
            ZORV::ProjectFolder (QOB::String<char> (wp ().c_str ())));
    }

    TemporaryFolder mFolder;
};

// A, B, A: A first, with bits 0 and 2, sized by image 0; B second. Only
// the first source of each configuration's first image is read (image 2's
// is no picture at all).
TEST_F (StereoRotWorkSets, ConfigurationsInOrderOfFirstUseSizedByTheirFirstImage) {
    picture ("a.png", 64, 48);
    picture ("b.png", 32, 16);
    write_file (mFolder.path () / "c.png", "no picture");
    const sr::StitchDataRecords parsed =
        read ("{\"image_file\":[{\"config\":\"A\",\"resolution\":1,\"src1_0\":\"a.png\"},"
              "{\"config\":\"B\",\"resolution\":2,\"src1_0\":\"b.png\"},"
              "{\"config\":\"A\",\"resolution\":3,\"src1_0\":\"c.png\"}]}",
              wp ());
    const st::StitchConfigurations built = configurations (parsed, "high");
    ASSERT_EQ (built.mList.length (), 2);
    EXPECT_EQ (built.mIndex.map (QOB::String<char> ("A")), 0);
    EXPECT_EQ (built.mIndex.map (QOB::String<char> ("B")), 1);
    const st::NDS_mImageStitchConfigProprety& first = built.mList[0];
    EXPECT_EQ (text (first.mName), "A");
    // Image 0 has class 1, which under "high" is 16384 x 8192. Had image 2 with its class 3
    // counted, this would be 8192 x 4096.
    EXPECT_EQ (
        (std::vector<int>{first.mPanoramaSize[0], first.mPanoramaSize[1], first.mImageWidth, first.mImageHeight}),
        (std::vector<int>{16384, 8192, 64, 48}));
    EXPECT_EQ (bits (first.mImages), (std::vector<bool>{true, false, true}));
    const st::NDS_mImageStitchConfigProprety& second = built.mList[1];
    EXPECT_EQ (
        (std::vector<int>{second.mPanoramaSize[0], second.mPanoramaSize[1], second.mImageWidth, second.mImageHeight}),
        (std::vector<int>{4096, 2048, 32, 16}));
    EXPECT_EQ (bits (second.mImages), (std::vector<bool>{false, true, false}));
    // An unknown mode gives 0 x 0; no images, no configurations.
    EXPECT_EQ (configurations (parsed, "").mList[0].mPanoramaSize[0], 0);
    EXPECT_EQ (configurations (read ("{}"), "normal").mList.length (), 0);
    // A configuration's first source must be a picture.
    EXPECT_NE (test_support::failure_of ([&] () {
                   // Any failure will do here, since the text is only required not to be empty.
                   configurations (read ("{\"image_file\":[{\"resolution\":1,\"src1_0\":\"c.png\"}]}", wp ()),
                                   "normal");
               }),
               "");
}

TEST_F (StereoRotWorkSets, RequiredImagesAreThoseWhoseNamedOutputIsNoFile) {
    write_file (mFolder.path () / "done.jpg", "x");
    std::filesystem::create_directories (mFolder.path () / "folder.jpg");
    const sr::StitchDataRecords parsed = read ("{\"image_file\":[{\"resolution\":1,\"dst1\":\"done.jpg\"},"
                                               "{\"resolution\":1,\"dst1\":\"folder.jpg\"},{\"resolution\":1},"
                                               "{\"resolution\":1,\"dst1\":\"missing.jpg\"}]}");
    // A folder at the output's path doesn't count as the output, so image 1 is required. Image 2
    // names no output and is left out, as there is nothing to make.
    EXPECT_EQ (
        bits (st::images_to_stitch (parsed.mImages, ZORV::ProjectFolder (QOB::String<char> (wp ().c_str ())), false)),
        (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ (
        st::images_to_stitch (read ("{}").mImages, ZORV::ProjectFolder (QOB::String<char> (wp ().c_str ())), false)
            .size (),
        0);
}

TEST_F (StereoRotWorkSets, VideosAreRequiredAllTogetherOrNotAtAll) {
    // 4.flv is not written, and the fourth record names no dst4.
    for (const std::string i : {"1.mp4", "1.flv", "2.mp4", "2.flv", "3.mp4", "3.flv", "4.mp4"})
        write_file (mFolder.path () / "caches/videos" / i, "x");
    std::string video_records;
    for (const std::string i : {"1", "2", "3"})
        video_records += "{\"dst1\":\"caches/videos/" + i + ".mp4\",\"dst4\":\"caches/videos/" + i + ".flv\"},";
    video_records += "{\"dst1\":\"caches/videos/4.mp4\"}";
    const ZORV::ProjectFolder project (QOB::String<char> (wp ().c_str ()));
    EXPECT_EQ (bits (st::videos_to_stitch (read ("{\"video_file\":[" + video_records + "]}").mVideos, project)),
               (std::vector<bool>{false, false, false, false}));
    // One missing output of the second video brings back the first and third too, although their
    // files stand. The fourth, without a dst4, stays out both times.
    std::filesystem::remove (mFolder.path () / "caches/videos/2.flv");
    EXPECT_EQ (bits (st::videos_to_stitch (read ("{\"video_file\":[" + video_records + "]}").mVideos, project)),
               (std::vector<bool>{true, true, true, false}));
}

TEST_F (StereoRotWorkSets, SelectionHoldsTheConfigurationsOfTheRequiredItems) {
    picture ("a.png", 4, 4);
    const sr::StitchDataRecords parsed =
        read ("{\"image_file\":[{\"config\":\"A\",\"resolution\":1,\"src1_0\":\"a.png\"},"
              "{\"config\":\"B\",\"resolution\":1,\"src1_0\":\"a.png\"},"
              "{\"config\":\"C\",\"resolution\":1,\"src1_0\":\"a.png\"}]}",
              wp ());
    const st::StitchConfigurations built = configurations (parsed, "normal");
    // One bit per image. Bit 1 is left clear, so configuration B has no required image.
    QOB::BitSet<> required (3);
    required.get (0) = true;
    required.get (2) = true;
    // Maps an item's index to its configuration name. It refers to parsed, which has to outlive
    // it.
    const auto name_of = [&] (const QOB::int64& i) { return parsed.mImages[i].mConfig; };
    // The result has one bit per configuration, not per image. The two agree here only because
    // each image has a configuration of its own.
    EXPECT_EQ (bits (st::configuration_selection (required, built, name_of, st::UnknownConfiguration::refused)),
               (std::vector<bool>{true, false, true}));
    // A name that no configuration has fails before anything is selected.
    EXPECT_FAILS_WITH (st::configuration_selection (
                           required, built, [] (const QOB::int64&) { return QOB::String<char> ("D"); },
                           st::UnknownConfiguration::refused),
                       "index >= 0 && index < mWidth");
}

} // namespace
