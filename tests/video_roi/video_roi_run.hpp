#pragma once

// The video region overlay step run through zorv-run on a project folder
// made in a temporary folder, with the test stand-in of the overlay script
// first on PATH; the stand-in's record of its calls; and the sentinel folder
// that the tests of hostile projects share with the transfer step's.

#include "support/hostile_project.hpp"
#include "support/step_run.hpp"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace video_roi_test {

namespace fs = std::filesystem;

using namespace test_support;

inline const fs::path STANDIN_DIR = fs::path (ZORV_TEST_SOURCE_DIR) / "tests/video_roi/standin";

// One call of the stand-in: its current directory and its arguments.
struct OverlayCall {
    std::string mCurrent;
    std::vector<std::string> mArguments;

    bool operator== (const OverlayCall&) const = default;
};

inline std::ostream& operator<< (std::ostream& out, const OverlayCall& call) {
    out << call.mCurrent << ":";
    for (const std::string& i : call.mArguments)
        out << " [" << i << "]";
    return out;
}

// The records of the log: NUL-ended items, the directory and the count
// first.
inline std::vector<OverlayCall> read_overlay_calls (const fs::path& log) {
    std::vector<OverlayCall> ret;
    const std::string log_bytes = read_file (log);
    std::vector<std::string> items;
    for (std::size_t at = 0, end = 0; (end = log_bytes.find ('\0', at)) != std::string::npos; at = end + 1)
        items.push_back (log_bytes.substr (at, end - at));
    for (std::size_t i = 0; i + 1 < items.size ();) {
        OverlayCall call{items[i], {}};
        const std::size_t count = std::stoul (items[i + 1]);
        i += 2;
        for (std::size_t k = 0; k < count && i < items.size (); k++, i++)
            call.mArguments.push_back (items[i]);
        ret.push_back (call);
    }
    return ret;
}

// Lines joined by CR LF, none after the last.
inline std::string crlf_lines (const std::vector<std::string>& lines) {
    std::string ret;
    for (std::size_t i = 0; i < lines.size (); i++)
        ret += (i == 0 ? "" : "\r\n") + lines[i];
    return ret;
}

// The upload manifest of the overlay step for the two result names, each
// given as it stands in JSON.
inline std::string overlay_manifest (const std::string& mp4, const std::string& flv) {
    return crlf_lines ({"{", "\t\"upload\":[", "\t\t{", "\t\t\t\"file\":\"videos\\/" + mp4 + "\"",
                        ",\t\t\t\"clazz\":19", "\t\t}", ",\t\t{", "\t\t\t\"file\":\"videos\\/" + flv + "\"",
                        ",\t\t\t\"clazz\":19", "\t\t}", "\t]", "}"});
}

// A panorama whose pixels tell where they come from: blue grows with the
// column, green with the row, and red is full in the right half.
inline cv::Mat gradient_panorama (const int& width, const int& height) {
    cv::Mat ret (height, width, CV_8UC3);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++)
            ret.at<cv::Vec3b> (y, x) =
                cv::Vec3b (cv::saturate_cast<uchar> (x * 255 / (width - 1)),
                           cv::saturate_cast<uchar> (y * 255 / (height - 1)), x >= width / 2 ? 255 : 0);
    }
    return ret;
}

// The sentinel folder of the hostile video projects: bytes that a link may
// name, and an image and a request that a project may link to.
inline Sentinel video_sentinel (const fs::path& root) {
    std::vector<uchar> png;
    cv::imencode (".png", gradient_panorama (100, 50), png);
    return Sentinel (root, {{"secret.txt", "outside bytes\n"},
                            {"image.jpg", std::string (png.begin (), png.end ())},
                            {"request.json", "{\"required_videos\":[]}"}});
}

class ProjectFolder : public test_support::ProjectFolder {
public:
    void enable () const { split_data ("\"VideoROIProcess\":{}"); }

    // The request with its name and panorama id as JSON string contents.
    void request (const std::string& name, const std::string& pano_id, const double& left, const double& lower,
                  const double& right, const double& upper) const {
        write ("extras/video-ROI.json", "{\"name\":\"" + name + "\",\"panoId\":\"" + pano_id +
                                            "\",\"rect\":{\"leftBottom\":{\"x\":" + number (left) +
                                            ",\"y\":" + number (lower) + "},\"rightTop\":{\"x\":" + number (right) +
                                            ",\"y\":" + number (upper) + "}}}");
    }

    // Stored losslessly (PNG bytes; the decoder goes by the content), so the
    // step reads exactly these pixels.
    void panorama (const std::string& pano_id, const cv::Mat& image) const {
        std::vector<uchar> png;
        cv::imencode (".png", image, png);
        write ("extras/" + pano_id + ".jpg", std::string (png.begin (), png.end ()));
    }

    // An enabled project with one request over a 1000 x 500 panorama.
    void prepare (const std::string& name = "clip", const std::string& pano_id = "p1") const {
        enable ();
        request (name, pano_id, 0.9, 0.2, 0.1, 0.6);
        panorama (pano_id, gradient_panorama (1000, 500));
    }

    fs::path overlay_log () const { return root () / "overlay.log"; }

    std::vector<OverlayCall> overlay_calls () const { return read_overlay_calls (overlay_log ()); }

    // zorv-run VideoROIProcess in current (), with the stand-in found first
    // on PATH, or with path as the whole PATH when it is not empty; as the
    // unprivileged user when asked.
    RunResult run (const std::string& mode = "both", const std::string& code = "0", const std::string& path = "",
                   const bool& unprivileged = false) const {
        RunOptions options;
        options.mUnprivileged = unprivileged;
        options.mCurrent = current ();
        options.mEnvironment = {{"PATH", path.empty () ? STANDIN_DIR.string () + ":/usr/bin:/bin" : path},
                                {"OVERLAY_STANDIN_LOG", overlay_log ().string ()},
                                {"OVERLAY_STANDIN_MODE", mode},
                                {"OVERLAY_STANDIN_EXIT", code}};
        return run_step ("VideoROIProcess", project (), options);
    }

private:
    static std::string number (const double& value) {
        std::ostringstream stream;
        stream.precision (17);
        stream << value;
        return stream.str ();
    }
};

} // namespace video_roi_test
