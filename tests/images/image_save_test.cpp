// Writer options for a file name and quality, and saving with them.

#include "image_support.hpp"
#include "support/console_log.hpp"

using namespace image_test;

namespace {

// Follows a picture from a file name and a quality to encoder options, then to encoded bytes and a
// file on disk. The options are unwrapped to plain integers for comparison, while written files
// are judged from their raw bytes: the quantisation tables for JPEG, the size and the decoded
// pixels for PNG. Failing saves and encodes are told apart by their condition text, and a failed
// encode also by its last log line.
std::vector<int> option_of (const std::string& path, const int64& quality) {
    const QOB::AnyRef<void> option = ZORV::static_image_compress (path_of (path), quality);
    return option.to<std::vector<int>> ();
}

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string, not a
// failure.
std::string read_bytes (const std::string& path) {
    std::ifstream in (path, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char> ());
}

// The entries of every quantisation table of a baseline JPEG file.
std::vector<int> quantisation_entries (const std::string& jpeg) {
    std::vector<int> ret;
    // Starts behind the two-byte start marker and steps from segment to segment; four bytes must
    // remain to read a marker and its length.
    for (std::size_t at = 2; at + 4 <= jpeg.size ();) {
        if (uint8 (jpeg[at]) != 0xFF)
            break;
        const uint8 marker = uint8 (jpeg[at + 1]);
        // The length is big-endian and counts its own two bytes but not the marker. A segment with
        // one table has 2 + 65 = 67, and the next marker then lies 69 bytes further on.
        const std::size_t length = std::size_t (uint8 (jpeg[at + 2])) * 256 + uint8 (jpeg[at + 3]);
        if (marker == 0xDB) {
            // Tables of 8-bit entries: one byte of precision and id, then 64.
            for (std::size_t t = at + 4; t + 65 <= at + 2 + length; t += 65) {
                // Index 0 is the precision and id byte, so the entries start at 1.
                for (std::size_t i = 1; i <= 64; i++)
                    ret.push_back (uint8 (jpeg[t + i]));
            }
        }
        // Compressed picture data follows the scan header without segment lengths, so the walk
        // cannot go on past it.
        if (marker == 0xDA)
            break;
        at += 2 + length;
    }
    return ret;
}

// Stripes compress well, so the PNG levels differ in size.
IMAGE striped_image () {
    IMAGE ret;
    ret.load_data (64, 64);
    for (int64 y = 0; y < 64; y++) {
        // Eight stripes of eight columns with values 0, 30 and so on up to 210, which fits a byte.
        // The other two channels stay 0.
        for (int64 x = 0; x < 64; x++)
            ret.get (x, y)[0] = uint8 ((x / 8) * 30);
    }
    return ret;
}

} // namespace

TEST (StaticImageCompress, OptionsByEndingAndQuality) {
    struct CASE {
        const char* mPath;
        int64 mQuality;
        std::vector<int> mOption;
    };
    // Each option is a pair of OpenCV parameter and value, 1 for JPEG quality and 16 for PNG
    // compression. JPEG takes the quality unchanged, even 150 or -3. The PNG rows match a division
    // by ten held within 0 to 9: 35 gives 3, 100 gives 9 and -15 gives 0.
    const CASE cases[] = {
        {"a-ROI.jpg", 100, {1, 100}}, {"a.jpg", 150, {1, 150}}, {"a.jpg", -3, {1, -3}},
        {".jpg", 7, {1, 7}},          {"a.png", 100, {16, 9}},  {"a.png", 95, {16, 9}},
        {"a.png", 35, {16, 3}},       {"a.png", 9, {16, 0}},    {"a.png", -15, {16, 0}},
    };
    for (const CASE& c : cases)
        EXPECT_EQ (option_of (c.mPath, c.mQuality), c.mOption) << c.mPath << " " << c.mQuality;
    // The ending is matched with its dot and in lower case, so "jpg" is refused although ".jpg"
    // alone is accepted above.
    for (const char* path : {"a.JPG", "a.jpeg", "a.bmp", "jpg", ""})
        EXPECT_EQ (failed_condition ([&] () { ZORV::static_image_compress (path_of (path), 100); }), "false") << path;
}

using ImageSave = ScratchFolder;

TEST_F (ImageSave, JpegAtQualityHundredKeepsTheView) {
    IMAGE image = striped_image ();
    const IMAGE::PIXEL* const pixels = &image.get (0, 0);
    const std::string best = file ("pano-ROI.jpg");
    ZORV::static_image_save (image, path_of (best), 100);
    EXPECT_EQ (&image.get (0, 0), pixels);
    EXPECT_EQ (image.cx (), 64);
    EXPECT_EQ (image.cy (), 64);
    const std::vector<int> tables = quantisation_entries (read_bytes (best));
    // Without this, two empty vectors would compare equal below and the check on the entries would
    // prove nothing.
    ASSERT_FALSE (tables.empty ());
    // At quality 100 each divisor is 1, so quantisation only rounds the coefficients.
    EXPECT_EQ (tables, std::vector<int> (tables.size (), 1));

    const std::string poor = file ("poor.jpg");
    ZORV::static_image_save (image, path_of (poor), 50);
    const std::vector<int> coarse = quantisation_entries (read_bytes (poor));
    // The coarser file shows that the quality reaches the encoder and that the table reader sees
    // values other than 1.
    EXPECT_GT (*std::max_element (coarse.begin (), coarse.end ()), 1);

    // Saving again overwrites; the file reads back at its size.
    ZORV::static_image_save (image, path_of (poor), 100);
    IMAGE back;
    back.load_data_file (path_of (poor));
    EXPECT_EQ (back.cx (), 64);
    EXPECT_EQ (back.cy (), 64);
    EXPECT_EQ (quantisation_entries (read_bytes (poor)), tables);
}

TEST_F (ImageSave, PngLevelsAreLossless) {
    IMAGE image = striped_image ();
    const std::string fast = file ("fast.png");
    const std::string small = file ("small.png");
    // Quality 5 selects level 0 and 95 selects level 9. For PNG a higher quality therefore means a
    // smaller file, with the same pixels.
    ZORV::static_image_save (image, path_of (fast), 5);
    ZORV::static_image_save (image, path_of (small), 95);
    EXPECT_GT (read_bytes (fast).size (), read_bytes (small).size ());
    for (const std::string& path : {fast, small}) {
        IMAGE back;
        back.load_data_file (path_of (path));
        // Steps of nine visit x = 0, 9, 18 up to 63, which is one sample in each of the eight
        // stripes.
        for (int64 x = 0; x < 64; x += 9)
            EXPECT_EQ (pixel_of (back, x, 5), pixel_of (image, x, 5)) << path;
    }
}

TEST_F (ImageSave, AFailedWriteIsReported) {
    IMAGE image;
    image.load_data (2, 2);
    // Encoded, but no temporary file can be made in a missing folder.
    EXPECT_EQ (failed_condition ([&] () { ZORV::static_image_save (image, path_of (file ("no/such/a.jpg")), 90); }),
               "me != nullptr");
    // A refused save must not create the missing folders on its way.
    EXPECT_FALSE (std::filesystem::exists (file ("no")));
    // No writer for the extension.
    EXPECT_EQ (failed_condition ([&] () { image.save_data_file (path_of (file ("a.xyz")), QOB::AnyRef<void> ()); }),
               "r4x");
    // An image without pixels cannot be written.
    IMAGE none;
    EXPECT_EQ (failed_condition ([&] () { ZORV::static_image_save (none, path_of (file ("none.png")), 90); }), "r4x");
}

// What the project's writer is handed is the image's own pixels, every one:
// they decode back exactly, and a save writes the same bytes.
TEST_F (ImageSave, EncodedBytesDecodeToThePixels) {
    IMAGE image;
    image.load_data (37, 23);
    for (int64 y = 0; y < 23; y++) {
        for (int64 x = 0; x < 37; x++) {
            // The channels follow different formulas, so swapped channels or axes would show. The
            // first two stay below 256 (36 * 7 = 252), while the third wraps on conversion. A row
            // takes 37 * 3 = 111 bytes, which would expose padding taken for pixels.
            image.get (x, y)[0] = uint8 (x * 7);
            image.get (x, y)[1] = uint8 (y * 11);
            image.get (x, y)[2] = uint8 (x * y + 1);
        }
    }
    const std::string path = file ("region.png");
    const QOB::Buffer<uint8> bytes =
        ZORV::static_image_encode (image, path_of (path), ZORV::static_image_compress (path_of (path), 90));
    ASSERT_GT (bytes.size (), 0);
    // Copied because the matrix constructor below needs a writable pointer; the text also serves
    // for the file comparison at the end.
    std::string text (reinterpret_cast<const char*> (&bytes.get (0)), std::size_t (bytes.size ()));
    // Unchanged mode keeps the stored channel count and depth, so the type check below tests the
    // encoder and not a conversion by the reader.
    const cv::Mat back = cv::imdecode (cv::Mat (1, int (text.size ()), CV_8UC1, text.data ()), cv::IMREAD_UNCHANGED);
    ASSERT_EQ (back.type (), CV_8UC3);
    ASSERT_EQ (back.size (), cv::Size (37, 23));
    // Mismatches are counted, giving one failure instead of up to 851.
    int64 wrong = 0;
    for (int64 y = 0; y < 23; y++) {
        for (int64 x = 0; x < 37; x++) {
            const cv::Vec3b pixel = back.at<cv::Vec3b> (int (y), int (x));
            wrong += pixel_of (image, x, y) != std::vector<int>{pixel[0], pixel[1], pixel[2]};
        }
    }
    EXPECT_EQ (wrong, 0);
    ZORV::static_image_save (image, path_of (path), 90);
    EXPECT_EQ (read_bytes (path), text);
}

// An image that cannot be encoded is named with its path, and nothing is
// handed on: no writer for the extension, or no pixels at all.
TEST_F (ImageSave, AnImageThatCannotBeEncodedIsNamed) {
    IMAGE image;
    image.load_data (2, 2);
    const IMAGE none;
    struct Case {
        const IMAGE* mImage;
        std::string mName;
    };
    for (const Case& i : std::vector<Case>{{&image, "a.xyz"}, {&none, "none.png"}}) {
        SCOPED_TRACE (i.mName);
        const std::string path = file (i.mName);
        // Opened anew for each case, so the last line read belongs to this encode.
        const test_support::ConsoleLog log;
        EXPECT_EQ (
            failed_condition ([&] () { ZORV::static_image_encode (*i.mImage, path_of (path), QOB::AnyRef<void> ()); }),
            "r4x");
        const std::vector<test_support::LogLine> lines = log.lines ();
        // Calling back on an empty vector is undefined, hence the fatal check.
        ASSERT_FALSE (lines.empty ());
        EXPECT_EQ (lines.back (), (test_support::LogLine{"ERROR", "file not saved : " + path +
                                                                      " : no image of this kind can be encoded"}));
    }
}
