#pragma once

// The stereo-rotation stitching step run through zorv-run on a project made
// in a temporary folder. The run's current directory holds a copy of the
// stand-in library (or none) and its control file; the stand-in logs every
// call there.

#include "support/step_run.hpp"
#include "support/upload_manifest.hpp"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace stereo_rot_test {

namespace fs = std::filesystem;

using namespace test_support;

inline const std::string STEP = "StereoRotStitchMainProcess";
inline const fs::path STANDIN = BIN_DIR / "libStereoRotCam.so";
inline const fs::path NO_VIDEO_CODE_STANDIN = BIN_DIR / "no-video-code" / "libStereoRotCam.so";

// An image object of the stitch data: every source is "src/<name>_<group>_<k>.png".
struct Image {
    Image (std::string name, std::string dst1, std::string config = "config/a.json", const int& resolution = 1,
           std::string more = "")
        : mName (std::move (name)), mDst1 (std::move (dst1)), mConfig (std::move (config)), mResolution (resolution),
          mMore (std::move (more)) {}

    std::string mName;
    std::string mDst1;
    std::string mConfig;
    int mResolution;
    // Further members, each with its leading comma.
    std::string mMore;

    std::string source (const int& group, const int& index) const {
        return "src/" + mName + "_" + std::to_string (group) + "_" + std::to_string (index) + ".png";
    }

    std::string json () const {
        std::string ret = "{\"name\":\"" + mName + "\",\"dst1\":\"" + mDst1 + "\",\"config\":\"" + mConfig +
                          "\",\"resolution\":" + std::to_string (mResolution);
        for (int g = 1; g <= 3; g++) {
            for (int k = 0; k < 6; k++)
                ret += ",\"src" + std::to_string (g) + "_" + std::to_string (k) + "\":\"" + source (g, k) + "\"";
        }
        return ret + mMore + "}";
    }
};

// A video object; its sources are "in/<name>_<k>.mp4" unless sources names
// another text (as JSON string contents) for "src<k>".
struct Video {
    Video (std::string name, std::string dst1, std::string dst4, std::string con = "config/a.json",
           std::map<std::string, std::string> sources = {})
        : mName (std::move (name)), mDst1 (std::move (dst1)), mDst4 (std::move (dst4)), mCon (std::move (con)),
          mSources (std::move (sources)) {}

    std::string mName;
    std::string mDst1;
    std::string mDst4;
    std::string mCon;
    std::map<std::string, std::string> mSources;

    std::string json () const {
        std::string ret = "{\"name\":\"" + mName + "\",\"dst1\":\"" + mDst1 + "\",\"dst4\":\"" + mDst4 +
                          "\",\"con\":\"" + mCon + "\"";
        for (const std::string i : {"1", "2", "3", "4"}) {
            const auto named = mSources.find ("src" + i);
            ret += ",\"src" + i + "\":\"" +
                   (named == mSources.end () ? "in/" + mName + "_" + i + ".mp4" : named->second) + "\"";
        }
        return ret + ",\"dst3\":\"x_ios.mp4\"}";
    }
};

// One line of the stand-in's call log, split at its TABs.
using Call = std::vector<std::string>;

inline std::string joined_json (const std::vector<std::string>& items) {
    std::string ret;
    for (std::size_t i = 0; i < items.size (); i++)
        ret += (i == 0 ? "" : ",") + items[i];
    return ret;
}

// Lines joined by CR LF, none after the last: the layout of the files the
// module writes.
inline std::string crlf (const std::vector<std::string>& lines) {
    std::string ret;
    for (std::size_t i = 0; i < lines.size (); i++)
        ret += (i == 0 ? "" : "\r\n") + lines[i];
    return ret;
}

// "project.json" as the step rewrites it: texts that were not there are
// empty, times 0, and the step's state.
inline std::string project_json (const std::string& uuid, const std::string& scene_num,
                                 const std::string& expect_time) {
    return crlf ({
        "{",
        "\t\"protocol\":\"\"",
        ",\t\"version\":\"\"",
        ",\t\"uuid\":\"" + uuid + "\"",
        ",\t\"sceneNum\":\"" + scene_num + "\"",
        ",\t\"dataSource\":\"\"",
        ",\t\"create_time\":0",
        ",\t\"create_time_s\":\"\"",
        ",\t\"state\":{",
        "\t\t\"done\":false",
        ",\t\t\"crashed\":true",
        ",\t\t\"expect_time\":" + expect_time,
        ",\t\t\"expect_time_s\":\"\"",
        ",\t\t\"progress\":0.5",
        "\t}",
        "}",
    });
}

class StitchProject : public ProjectFolder {
public:
    // Enabled, with the stand-in library in the current directory unless
    // told otherwise.
    explicit StitchProject (const bool& with_library = true) {
        split_data ("\"" + STEP + "\":{}");
        if (with_library)
            copy_to_current (STANDIN);
    }

    void stitch_data (const std::string& mode, const std::vector<Image>& images,
                      const std::vector<Video>& videos) const {
        std::vector<std::string> image_records;
        for (const Image& i : images)
            image_records.push_back (i.json ());
        std::vector<std::string> video_records;
        for (const Video& i : videos)
            video_records.push_back (i.json ());
        write ("caches/stitch_data.json", "{\"stitch_main_param\":\"" + mode + "\",\"image_file\":[" +
                                              joined_json (image_records) + "],\"video_file\":[" +
                                              joined_json (video_records) + "]}");
    }

    // A picture of width x height pixels at the relative path.
    void picture (const std::string& relative, const int& width, const int& height) const {
        fs::create_directories ((project () / relative).parent_path ());
        cv::imwrite ((project () / relative).string (), cv::Mat (height, width, CV_8UC3, cv::Scalar (40, 80, 120)));
    }

    // The sample project's 64 x 48 picture, copied rather than encoded: the
    // image codecs take locks in an order that ThreadSanitizer reports.
    void sample_picture (const std::string& relative) const {
        fs::create_directories ((project () / relative).parent_path ());
        fs::copy_file (fs::path (ZORV_TEST_SOURCE_DIR) / "examples/sample-project/extras/sources/lens_a.png",
                       project () / relative);
    }

    // The stand-in's control file, one key=value per line.
    void control (const std::string& lines) const { write_file (current () / "StereoRotCam.control", lines); }

    // The calls the stand-in logged, "unload" included.
    std::vector<Call> calls () const {
        std::vector<Call> ret;
        for (const std::string& i : split_lines (read_file (current () / "StereoRotCam.calls.log"), "\n"))
            ret.push_back (split_lines (i, "\t"));
        return ret;
    }

    // The entries called, in order.
    std::vector<std::string> entries () const {
        std::vector<std::string> ret;
        for (const Call& i : calls ())
            ret.push_back (i.empty () ? "" : i[0]);
        return ret;
    }

    RunResult run () const { return run_at (project ()); }

    // The step on a project folder that was moved away from project (), with
    // variables added to its environment.
    RunResult run_at (const fs::path& folder, const std::map<std::string, std::string>& environment = {}) const {
        RunOptions options;
        options.mCurrent = current ();
        options.mEnvironment = environment;
        return run_step (STEP, folder, options);
    }

    std::string wp () const { return working_path (); }
};

// The calls to one entry, in order.
inline std::vector<Call> calls_to (const std::vector<Call>& calls, const std::string& entry) {
    std::vector<Call> ret;
    for (const Call& i : calls) {
        if (!i.empty () && i[0] == entry)
            ret.push_back (i);
    }
    return ret;
}

// The messages of one level, in order.
inline std::vector<std::string> lines_at (const RunResult& run, const std::string& level) {
    std::vector<std::string> ret;
    for (const LogLine& i : run.mLog) {
        if (i.mLevel == level)
            ret.push_back (i.mMessage);
    }
    return ret;
}

// Whether the INFO lines hold these names in this order (others between).
inline bool played_in_order (const RunResult& run, const std::vector<std::string>& names) {
    std::size_t at = 0;
    for (const std::string& i : run.info_lines ()) {
        if (at < names.size () && i == names[at])
            at++;
    }
    return at == names.size ();
}

} // namespace stereo_rot_test
