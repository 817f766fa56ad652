// Images made in memory and read from files: layout of the view, pixel
// access, and the conversion of every stored form to three 8-bit channels.

#include "image_support.hpp"

using namespace image_test;

// Drives one image type through its two ways of getting pixels, a black picture of a given size
// and a decoded file, and reads the result back through the same accessor. Refusals are recognised
// by the text of the failed condition, so a case shows which check stopped it and not merely that
// something did. Where a load is refused, the tests also look at the size or the pixel address
// afterwards, because a failed load must leave the earlier picture in place.
TEST (Image, ANewImageHasNoPixels) {
    const IMAGE image;
    EXPECT_EQ (image.cx (), 0);
    EXPECT_EQ (image.cy (), 0);
    EXPECT_EQ (failed_condition ([&] () { image.get (0, 0); }), "x >= 0 && x < mCX");
}

TEST (Image, ABlackImageIsViewedRowByRow) {
    IMAGE image;
    image.load_data (4, 3);
    EXPECT_EQ (image.cx (), 4);
    EXPECT_EQ (image.cy (), 3);
    for (int64 y = 0; y < 3; y++) {
        for (int64 x = 0; x < 4; x++)
            EXPECT_EQ (pixel_of (image, x, y), (std::vector<int>{0, 0, 0}));
    }
    // Rows of four pixels, one after the other: (3, 2) is the last pixel.
    EXPECT_EQ (&image.get (0, 1) - &image.get (0, 0), 4);
    // Two full rows of four plus three columns: 2 * 4 + 3 = 11.
    EXPECT_EQ (&image.get (3, 2) - &image.get (0, 0), 11);
    // The accessor returns a reference into the picture, so the write is visible to the next read,
    // and the neighbouring channels stay 0.
    image.get (3, 2)[1] = 200;
    EXPECT_EQ (pixel_of (image, 3, 2), (std::vector<int>{0, 200, 0}));
    // Column 4 of row 0 would land on pixel (0, 1) in memory, so x has to be checked against the
    // width and not against the pixel count.
    EXPECT_EQ (failed_condition ([&] () { image.get (4, 0); }), "x >= 0 && x < mCX");
    EXPECT_EQ (failed_condition ([&] () { image.get (0, 3); }), "y >= 0 && y < mCY");
    EXPECT_EQ (failed_condition ([&] () { image.get (-1, 0); }), "x >= 0 && x < mCX");
}

TEST (Image, BadSizesAreRefusedAndKeepThePicture) {
    IMAGE image;
    image.load_data (4, 3);
    struct CASE {
        int64 mCX;
        int64 mCY;
        const char* mCondition;
    };
    // A zero side passes its own range check and is caught by the product. With 65536 on both
    // sides each range check passes, and the product 4294967296 would wrap to 0 in 32 bits; it is
    // stopped by a separate check.
    const CASE cases[] = {
        {0, 5, "cx_ * cy_ > 0"},
        {5, 0, "cx_ * cy_ > 0"},
        {-1, 5, "cx_ >= 0 && cx_ < VAR32_MAX"},
        {QOB::VAR32_MAX, 5, "cx_ >= 0 && cx_ < VAR32_MAX"},
        {5, -1, "cy_ >= 0 && cy_ < VAR32_MAX"},
        {65536, 65536, "r1x >= 0 && r1x < VAR32_MAX"},
    };
    // One image goes through the whole table, so a size left behind by a refused load would show
    // up at once.
    for (const CASE& c : cases) {
        EXPECT_EQ (failed_condition ([&] () { image.load_data (c.mCX, c.mCY); }), c.mCondition)
            << c.mCX << " x " << c.mCY;
        EXPECT_EQ (image.cx (), 4);
        EXPECT_EQ (image.cy (), 3);
    }
}

using ImageFile = ScratchFolder;

TEST_F (ImageFile, ThreeChannelsLoadInBlueGreenRedOrder) {
    cv::Mat bgr (2, 3, CV_8UC3, cv::Scalar (10, 20, 30));
    // OpenCV addresses row first and column second, while the image takes x first: at (1, 2) here
    // is pixel (2, 1) below.
    bgr.at<cv::Vec3b> (1, 2) = cv::Vec3b (1, 2, 3);
    IMAGE image;
    image.load_data_file (path_of (write_image ("bgr.png", bgr)));
    EXPECT_EQ (image.cx (), 3);
    EXPECT_EQ (image.cy (), 2);
    EXPECT_EQ (pixel_of (image, 0, 0), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ (pixel_of (image, 2, 1), (std::vector<int>{1, 2, 3}));
}

TEST_F (ImageFile, GreyAndAlphaBecomeThreeChannels) {
    cv::Mat grey (2, 2, CV_8UC1, cv::Scalar (77));
    // The alpha of 128 is dropped and not multiplied in; blending with black would roughly halve
    // 5, 6 and 7.
    cv::Mat bgra (2, 2, CV_8UC4, cv::Scalar (5, 6, 7, 128));
    IMAGE image;
    image.load_data_file (path_of (write_image ("grey.png", grey)));
    EXPECT_EQ (pixel_of (image, 1, 1), (std::vector<int>{77, 77, 77}));
    image.load_data_file (path_of (write_image ("bgra.png", bgra)));
    EXPECT_EQ (pixel_of (image, 1, 1), (std::vector<int>{5, 6, 7}));
}

TEST_F (ImageFile, SixteenBitSamplesAreScaledNotCut) {
    cv::Mat grey (1, 4, CV_16UC1);
    grey.at<uint16_t> (0, 0) = 0;
    // Multiples of 257 map to whole 8-bit values, since 65535 = 257 * 255, so no rounding is
    // involved. Here 25700 becomes 100, where a saturating conversion without scaling would give
    // 255.
    grey.at<uint16_t> (0, 1) = 257 * 100;
    grey.at<uint16_t> (0, 2) = 257 * 200;
    grey.at<uint16_t> (0, 3) = 65535;
    cv::Mat colour (1, 1, CV_16UC3, cv::Scalar (257 * 10, 257 * 20, 257 * 30));
    IMAGE image;
    image.load_data_file (path_of (write_image ("grey16.png", grey)));
    EXPECT_EQ (pixel_of (image, 0, 0), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ (pixel_of (image, 1, 0), (std::vector<int>{100, 100, 100}));
    EXPECT_EQ (pixel_of (image, 2, 0), (std::vector<int>{200, 200, 200}));
    EXPECT_EQ (pixel_of (image, 3, 0), (std::vector<int>{255, 255, 255}));
    image.load_data_file (path_of (write_image ("colour16.png", colour)));
    EXPECT_EQ (pixel_of (image, 0, 0), (std::vector<int>{10, 20, 30}));
}

TEST_F (ImageFile, WhatDoesNotDecodeIsRefusedAndKeepsThePicture) {
    // A two-channel map: grey with alpha.
    const std::string two =
        write_bytes ("two.pam", "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n" +
                                    std::string (4, 'x'));
    const std::string garbage = write_bytes ("garbage.png", "not an image");
    const std::string empty = write_bytes ("empty.png", "");
    IMAGE image;
    image.load_data (4, 3);
    // The address is kept as well as the size, since a load that replaced the pixels with others
    // of the same size would pass a size check alone.
    const IMAGE::PIXEL* const pixels = &image.get (0, 0);
    struct CASE {
        std::string mPath;
        const char* mCondition;
    };
    // The two-channel file does decode and fails later, at the choice by channel count. The other
    // four, a folder among them, give an empty matrix and fail the earlier check.
    const CASE cases[] = {
        {two, "false"},
        {garbage, "!rax.empty ()"},
        {empty, "!rax.empty ()"},
        {file ("missing.png"), "!rax.empty ()"},
        {mFolder.string (), "!rax.empty ()"},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ (failed_condition ([&] () { image.load_data_file (path_of (c.mPath)); }), c.mCondition) << c.mPath;
        EXPECT_EQ (image.cx (), 4);
        EXPECT_EQ (&image.get (0, 0), pixels);
    }
    // A path without characters fails on its length, before the decoding check is reached.
    EXPECT_EQ (failed_condition ([&] () { image.load_data_file (QOB::String<char> ()); }), "mString.size () > 0");
}

TEST_F (ImageFile, AMissingFileIsRefusedSilently) {
    IMAGE image;
    ::testing::internal::CaptureStdout ();
    ::testing::internal::CaptureStderr ();
    // OpenCV's own reader may print a warning for a file it cannot open. Both streams are captured
    // around the load and released before the expectations, so that only output of the load is
    // compared.
    const std::string condition = failed_condition ([&] () { image.load_data_file (path_of (file ("missing.png"))); });
    const std::string out = ::testing::internal::GetCapturedStdout ();
    const std::string err = ::testing::internal::GetCapturedStderr ();
    EXPECT_EQ (condition, "!rax.empty ()");
    EXPECT_EQ (out + err, "");
}
