#pragma once

// Helpers of the image tests: a scratch folder per test, image files written
// at test time, and the condition text of a failed check.

#include "support/failure.hpp"
#include "ImageProc.hpp"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace image_test {

using QOB::int64;
using QOB::uint8;
using IMAGE = QOB::Image<QOB::Array<uint8, QOB::ARGC<3>>>;

using test_support::failed_condition;

inline QOB::String<char> path_of (const std::string& text) {
    return QOB::String<char> (text.c_str ());
}

// A fresh folder, removed with everything in it at the end of the test.
class ScratchFolder : public ::testing::Test {
protected:
    void SetUp () override {
        std::string pattern = (std::filesystem::temp_directory_path () / "zorv-images-XXXXXX").string ();
        ASSERT_NE (::mkdtemp (pattern.data ()), nullptr);
        mFolder = pattern;
    }

    void TearDown () override { std::filesystem::remove_all (mFolder); }

    std::string file (const std::string& name) const { return (mFolder / name).string (); }

    // Writes mat with OpenCV's own writer; the file is the fixture.
    std::string write_image (const std::string& name, const cv::Mat& mat) const {
        const std::string ret = file (name);
        EXPECT_TRUE (cv::imwrite (ret, mat)) << ret;
        return ret;
    }

    std::string write_bytes (const std::string& name, const std::string& bytes) const {
        const std::string ret = file (name);
        std::ofstream out (ret, std::ios::binary);
        out << bytes;
        return ret;
    }

    std::filesystem::path mFolder;
};

inline std::vector<int> pixel_of (const IMAGE& image, const int64& x, const int64& y) {
    const auto& p = image.get (x, y);
    return {p[0], p[1], p[2]};
}

} // namespace image_test
