#pragma once

// The image region repair step through zorv-run on a project folder with
// stitch data, region requests, source images and the stereo-rotation
// stand-in beside it.

#include "support/image_steps.hpp"

#include <cstdint>

namespace roi_test {

using namespace test_support;

inline constexpr char STEP[] = "ImageROIProcess";

// A 24-bit BMP of width x height pixels, which the image loader reads.
inline std::string bmp_file (const int& width, const int& height) {
    const int row_size = (width * 3 + 3) / 4 * 4;
    const std::uint32_t file_size = std::uint32_t (54 + row_size * height);
    std::string ret;
    const auto put = [&ret] (const std::uint32_t& value, const int& bytes) {
        for (int i = 0; i < bytes; i++)
            ret += char ((value >> (8 * i)) & 0xFF);
    };
    ret += "BM";
    put (file_size, 4);
    put (0, 4);
    put (54, 4);
    put (40, 4);
    put (std::uint32_t (width), 4);
    put (std::uint32_t (height), 4);
    put (1, 2);
    put (24, 2);
    put (0, 4);
    put (std::uint32_t (row_size * height), 4);
    put (2835, 4);
    put (2835, 4);
    put (0, 4);
    put (0, 4);
    ret += std::string (std::size_t (row_size * height), char (0x40));
    return ret;
}

class RepairProject : public StereoProject {
public:
    // Enabled, with the stand-in.
    RepairProject () {
        split_data ("\"ImageROIProcess\":{}");
        standin ();
    }

    // "extras/image-ROI.json" with these elements of "images".
    void requests (const std::string& images) const {
        write ("extras/image-ROI.json", "{\"images\":[" + images + "]}");
    }

    // "caches/stitch_data.json" with these elements of "image_file".
    void stitch_data (const std::string& mode, const std::string& records) const {
        write ("caches/stitch_data.json", "{\"stitch_main_param\":\"" + mode + "\",\"image_file\":[" + records + "]}");
    }

    void image (const std::string& relative, const int& width, const int& height) const {
        write (relative, bmp_file (width, height));
    }

    RunResult run (const std::map<std::string, std::string>& environment = {}) const {
        return StereoProject::run (STEP, environment);
    }
};

// A stitched HDR panorama with its output in caches/images/.
inline std::string stitched (const std::string& name, const std::string& config, const std::string& resolution,
                             const std::string& first_source, const std::string& more = "") {
    return "{\"name\":\"" + name + "\",\"dst1\":\"caches/images/" + name + ".jpg\",\"config\":\"" + config +
           "\",\"hdr\":true,\"resolution\":" + resolution + ",\"src1_0\":\"" + first_source + "\"" + more + "}";
}

inline std::string request (const std::string& id,
                            const std::string& rects = "{\"x\":1,\"y\":2,\"width\":3,\"height\":4}") {
    return "{\"panoId\":\"" + id + "\",\"rect\":[" + rects + "]}";
}

// The 18 sources of an execute call whose only source is the first one.
inline CallRow first_source_only (const std::string& working_path, const std::string& first) {
    CallRow ret (18, working_path);
    ret[0] = working_path + first;
    return ret;
}

} // namespace roi_test
