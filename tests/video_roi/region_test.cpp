// In-process: the request read from its JSON text, the file set built from
// it, the region rectangle, and the region copy against OpenCV's own copy
// of the same region, byte for byte, before any encoding.

#include "video_roi/VideoROIRegion.hpp"
#include "video_roi/VideoROIRequest.hpp"

#include "support/failure.hpp"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <random>
#include <string>

namespace {

using QOB::int64;
using IMAGE = QOB::Image<QOB::Array<QOB::uint8, QOB::ARGC<3>>>;

// The length is passed explicitly, from text.size (). Callers hand in temporaries, which last
// until the end of the full expression, so the read has to finish in the same statement as the
// parse, as it does throughout these tests.
QOB::JsonParser parse (const std::string& text) {
    return QOB::JsonParser::make (QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> (
        QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const QOB::uint8 (*)[]> (text.data ()), int64 (text.size ())));
}

QOB::String<char> text (const std::string& value) {
    return QOB::String<char> (value.c_str ());
}

// The file that a refusal names.
const QOB::String<char> REQUEST_FILE = text ("/w/scan07/extras/video-ROI.json");

TEST (VideoROIRequest, FileSetComesFromTheRequestAlone) {
    const ZORV::VideoROIData request = ZORV::read_video_roi_data (
        parse ("{\"name\":\"clip\",\"panoId\":\"p1\",\"other\":1,\"rect\":{\"leftBottom\":{\"x\":0.25,\"y\":0.25},"
               "\"rightTop\":{\"x\":0.5,\"y\":0.75},\"middle\":{\"x\":9}}}"),
        REQUEST_FILE);
    // The two points of the request expand to four corners: corner 0 takes x from leftBottom and y
    // from rightTop, corner 2 the reverse. Corners 0 and 2 are therefore a diagonal and enough to
    // define the rectangle. The extra keys "other" and "middle" change nothing.
    const std::vector<std::pair<double, double>> expected_corners = {
        {0.25, 0.75}, {0.5, 0.75}, {0.5, 0.25}, {0.25, 0.25}};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ ((std::pair (request.mCorner[i][0], request.mCorner[i][1])), expected_corners[i]) << i;
    const ZORV::VideoROIDataFile files =
        ZORV::make_video_roi_file_set (text ("/w/scan07/"), request.mName, request.mPanoId);
    // The panorama and the region image are named after panoId, the video and the encoded files
    // after name. The last three are bare file names, without the output folder in front.
    EXPECT_EQ (
        (std::vector<std::string>{text_of (files.mVideoFile), text_of (files.mPanoramaFile),
                                  text_of (files.mROIImageFile), text_of (files.mOutputFolder), text_of (files.mName),
                                  text_of (files.mMp4File), text_of (files.mFlvFile), text_of (files.mJpgFile)}),
        (std::vector<std::string>{"/w/scan07/extras/clip.webm", "/w/scan07/extras/p1.jpg",
                                  "/w/scan07/caches/videos/p1-ROI.jpg", "/w/scan07/caches/videos", "clip", "clip.mp4",
                                  "clip.flv", "clip.jpg"}));
    // No name: the bare suffixes, and nothing fails yet.
    const ZORV::VideoROIData empty_request = ZORV::read_video_roi_data (parse ("{}"), REQUEST_FILE);
    const ZORV::VideoROIDataFile empty_files =
        ZORV::make_video_roi_file_set (text ("/w/"), empty_request.mName, empty_request.mPanoId);
    EXPECT_EQ (text_of (empty_files.mVideoFile), "/w/extras/.webm");
    EXPECT_EQ (text_of (empty_files.mMp4File), ".mp4");
    EXPECT_EQ (text_of (empty_files.mFlvFile), ".flv");
    // A request without "rect" reads as zero corners; it is refused only when a rectangle is
    // computed from them.
    EXPECT_EQ (empty_request.mCorner[0][0], 0.0);
    // A slash or a backslash is refused in either field, whichever of the two holds it.
    for (const auto& [name, pano_id] : {std::pair ("a/b", "p1"), std::pair ("a\\b", "p1"), std::pair ("clip", "x/p1"),
                                        std::pair ("clip", "..\\p1")}) {
        SCOPED_TRACE (std::string (name) + " " + pano_id);
        EXPECT_THAT (test_support::failure_of (
                         [&] () { ZORV::make_video_roi_file_set (text ("/w/"), text (name), text (pano_id)); }),
                     testing::StartsWith ("dynamic_assert failed : "));
    }
}

// On a 1000 x 500 panorama; an empty condition means the rectangle is made.
TEST (VideoROIRequest, RectangleFromTheRequestedFractions) {
    struct Case {
        // Pasted in as the value of "rect", so "null" is a JSON null and not a string.
        std::string mRect;
        int64 mXOffSet;
        int64 mYOffSet;
        int64 mWidth;
        int64 mHeight;
        std::string mCondition;
    };
    // These must match the text of the failed condition exactly. The upper bound is strict: a
    // region is always narrower than the panorama.
    const std::string width_refused = "mWidth[0] > 0 && mWidth[0] < r1x[0]";
    const std::string height_refused = "mWidth[1] > 0 && mWidth[1] < r1x[1]";
    // Fractions are scaled by the size and clamped to the last pixel, so 1.0 gives 999 and -0.5
    // gives 0. Only x wraps: from 0.9 to 0.1 the width is 100 - 900 + 1000 = 200, while a y range
    // that runs backwards is refused. The y offset comes from leftBottom, 0.2 * 500 = 100. With
    // "null" both sizes are zero and the width is the one reported, so it is checked first.
    for (const Case& i : std::vector<Case>{
             {"{\"leftBottom\":{\"x\":0.25,\"y\":0.25},\"rightTop\":{\"x\":0.5,\"y\":0.75}}", 250, 125, 250, 250, ""},
             {"{\"leftBottom\":{\"x\":0.9,\"y\":0.2},\"rightTop\":{\"x\":0.1,\"y\":0.6}}", 900, 100, 200, 200, ""},
             {"{\"leftBottom\":{\"x\":0,\"y\":0},\"rightTop\":{\"x\":1.0,\"y\":1.0}}", 0, 0, 999, 499, ""},
             {"{\"leftBottom\":{\"x\":-0.5,\"y\":-1},\"rightTop\":{\"x\":0.5,\"y\":0.6}}", 0, 0, 500, 300, ""},
             {"{\"leftBottom\":{\"x\":\"0.25\",\"y\":\"0.25\"},\"rightTop\":{\"x\":\"0.5\",\"y\":\"75e-2\"}}", 250, 125,
              250, 250, ""},
             {"{\"leftBottom\":{\"x\":\"left\",\"y\":0.2},\"rightTop\":{\"x\":0.5,\"y\":0.6}}", 0, 100, 500, 200, ""},
             {"{\"leftBottom\":{\"x\":0.3,\"y\":0.2},\"rightTop\":{\"x\":0.3,\"y\":0.6}}", 0, 0, 0, 0, width_refused},
             {"null", 0, 0, 0, 0, width_refused},
             {"{\"leftBottom\":{\"x\":0.1,\"y\":0.6},\"rightTop\":{\"x\":0.5,\"y\":0.2}}", 0, 0, 0, 0, height_refused},
             {"{\"leftBottom\":{\"x\":0.1,\"y\":0.2},\"rightTop\":{\"x\":0.5,\"y\":0.2}}", 0, 0, 0, 0, height_refused},
             // The number reader takes "nan" for 0, but lets an infinity through.
             {"{\"leftBottom\":{\"x\":\"nan\",\"y\":0.2},\"rightTop\":{\"x\":0.5,\"y\":0.6}}", 0, 100, 500, 200, ""},
             {"{\"leftBottom\":{\"x\":\"-inf\",\"y\":0.2},\"rightTop\":{\"x\":0.5,\"y\":0.6}}", 0, 0, 0, 0,
              "std::isfinite (u) && std::isfinite (v)"},
         }) {
        SCOPED_TRACE (i.mRect);
        const ZORV::VideoROIData request =
            ZORV::read_video_roi_data (parse ("{\"rect\":" + i.mRect + "}"), REQUEST_FILE);
        ZORV::VideoROIRect rect;
        // Corner 0 supplies the left x and the upper bound of y, corner 2 the right x and the
        // lower bound, so swapping the arguments would change the result.
        EXPECT_EQ (test_support::failed_condition (
                       [&] () { rect.compute (request.mCorner[0], request.mCorner[2], 1000, 500, REQUEST_FILE); }),
                   i.mCondition);
        // After a refusal there is no rectangle to compare; the zeros in those rows are only
        // fillers.
        if (!i.mCondition.empty ())
            continue;
        EXPECT_EQ ((std::vector<int64>{rect.mXOffSet, rect.mYOffSet, rect.mWidth[0], rect.mWidth[1]}),
                   (std::vector<int64>{i.mXOffSet, i.mYOffSet, i.mWidth, i.mHeight}));
    }
}

TEST (VideoROIRegion, CopyEqualsOpenCVsRegionCopy) {
    constexpr int W = 1000;
    constexpr int H = 500;
    IMAGE panorama;
    panorama.load_data (W, H);
    cv::Mat cv_panorama (H, W, CV_8UC3);
    // The fixed seed gives the same pixels on each run, so a failure can be repeated.
    std::mt19937 generator (7);
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            for (int c = 0; c < 3; c++) {
                const QOB::uint8 value = QOB::uint8 (generator ());
                // The image is addressed as x, y but the OpenCV matrix as row, column, hence the
                // swapped order on the next line.
                panorama.get (x, y)[c] = value;
                cv_panorama.at<cv::Vec3b> (y, x)[c] = value;
            }
        }
    }
    struct Case {
        int64 mXOffSet;
        int64 mYOffSet;
        int64 mWidth;
        int64 mHeight;
    };
    // In turn: a region well inside; one crossing the seam with 100 columns on each side; one with
    // a single column on each side; one that reaches the last row; and one that ends exactly at
    // column 1000, which must not wrap.
    for (const Case& i : std::vector<Case>{
             {250, 125, 250, 250}, {900, 100, 200, 200}, {999, 0, 2, 499}, {0, 1, 999, 499}, {1, 0, 999, 1}}) {
        SCOPED_TRACE (testing::Message () << i.mXOffSet << " " << i.mYOffSet << " " << i.mWidth << " " << i.mHeight);
        ZORV::VideoROIRect rect;
        rect.mXOffSet = i.mXOffSet;
        rect.mYOffSet = i.mYOffSet;
        rect.mWidth = {i.mWidth, i.mHeight};
        IMAGE region;
        ZORV::copy_video_roi (panorama, rect, region);
        // The region started out empty, so the copy has to size it. A wrong size stops the test
        // here, before the loops below read pixels by the expected size.
        ASSERT_EQ (region.cx (), i.mWidth);
        ASSERT_EQ (region.cy (), i.mHeight);
        // Columns left before the right edge: for offset 900 and width 200 this is min (200, 100)
        // = 100, and the other 100 are taken from column 0.
        const int before_seam = int (std::min<int64> (i.mWidth, W - i.mXOffSet));
        // This matrix shares the panorama's pixels instead of copying them. The joined result
        // below is wider, so hconcat gives it new storage and the panorama stays unchanged for the
        // next case.
        cv::Mat expected = cv_panorama (cv::Rect (int (i.mXOffSet), int (i.mYOffSet), before_seam, int (i.mHeight)));
        if (before_seam < i.mWidth)
            cv::hconcat (expected,
                         cv_panorama (cv::Rect (0, int (i.mYOffSet), int (i.mWidth) - before_seam, int (i.mHeight))),
                         expected);
        cv::Mat copied (int (i.mHeight), int (i.mWidth), CV_8UC3);
        for (int y = 0; y < copied.rows; y++) {
            for (int x = 0; x < copied.cols; x++) {
                for (int c = 0; c < 3; c++)
                    copied.at<cv::Vec3b> (y, x)[c] = region.get (x, y)[c];
            }
        }
        // NORM_INF is the largest absolute difference over all pixels and channels, so zero means
        // that every byte matches.
        EXPECT_EQ (cv::norm (expected, copied, cv::NORM_INF), 0.0);
    }
}

} // namespace
