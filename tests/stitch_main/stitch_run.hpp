#pragma once

// The stitching step run through zorv-run on a project folder made in a
// temporary folder, with a copy of the stitching stand-in (or a variant, or
// none) in a temporary current directory, where it keeps its control file
// and call log.

#include "support/step_run.hpp"
#include "support/upload_manifest.hpp"

#include "qob_images.hpp"

#include <gtest/gtest.h>

#include <set>

namespace stitch_test {

namespace fs = std::filesystem;

using namespace test_support;

inline const fs::path NO_VIDEO_CODE_DIR = BIN_DIR / "stitch-no-video-code";

// The fields of one stand-in log line: entry, "#" number, arguments, thread.
using Call = std::vector<std::string>;

// The members of a stitch data record: key and JSON value text.
using Members = std::map<std::string, std::string>;

inline std::string quoted (const std::string& text) {
    return "\"" + text + "\"";
}

// The text as the contents of a JSON string: each backslash escaped.
inline std::string json_text (const std::string& text) {
    std::string ret;
    for (const char i : text)
        ret += i == '\\' ? std::string ("\\\\") : std::string (1, i);
    return ret;
}

// The record with changes applied: a member is replaced, or removed when
// its value text is empty.
inline std::string record (Members members, const Members& changes) {
    for (const auto& [key, value] : changes) {
        if (value.empty ())
            members.erase (key);
        else
            members[key] = value;
    }
    std::string ret;
    for (const auto& [key, value] : members)
        ret += (ret.empty () ? "{" : ",") + quoted (key) + ":" + value;
    return ret + "}";
}

// An image record with every member the step reads: "dst1"
// caches/images/<name>.jpg, "resolution" 1, sources
// extras/<name>/<set>_<k>.png.
inline std::string image_record (const std::string& name, const std::string& config, const Members& changes = {}) {
    Members ret = {{"name", quoted (name)},
                   {"dst1", quoted ("caches/images/" + name + ".jpg")},
                   {"config", quoted (config)},
                   {"resolution", "1"}};
    for (const std::string i : {"1", "2"}) {
        for (int k = 0; k < 4; k++)
            ret["src" + i + "_" + std::to_string (k)] =
                quoted ("extras/" + name + "/" + i + "_" + std::to_string (k) + ".png");
    }
    return record (ret, changes);
}

// A video record: outputs caches/videos/<name>.mp4 and .flv, sources
// extras/videos/<name>_<k>.mp4.
inline std::string video_record (const std::string& name, const std::string& con, const Members& changes = {}) {
    const Members members = {{"name", quoted (name)},
                             {"dst1", quoted ("caches/videos/" + name + ".mp4")},
                             {"dst4", quoted ("caches/videos/" + name + ".flv")},
                             {"src1", quoted ("extras/videos/" + name + "_1.mp4")},
                             {"src2", quoted ("extras/videos/" + name + "_2.mp4")},
                             {"src3", quoted ("extras/videos/" + name + "_3.mp4")},
                             {"con", quoted (con)}};
    return record (members, changes);
}

inline std::string joined_records (const std::vector<std::string>& records) {
    std::string ret;
    for (const std::string& i : records)
        ret += (ret.empty () ? "" : ",") + i;
    return ret;
}

// The lines of the log that belong to one tie group, put in the group's
// order wherever they stand side by side; the graph may play them in any
// order.
inline std::vector<LogLine> sort_ties (std::vector<LogLine> log, const std::vector<std::string>& group) {
    const auto in_group = [&] (const LogLine& line) {
        return line.mLevel == "INFO" && std::find (group.begin (), group.end (), line.mMessage) != group.end ();
    };
    const auto group_order = [&] (const LogLine& a, const LogLine& b) {
        return std::find (group.begin (), group.end (), a.mMessage) <
               std::find (group.begin (), group.end (), b.mMessage);
    };
    for (auto i = log.begin (); i != log.end ();) {
        if (!in_group (*i)) {
            ++i;
            continue;
        }
        auto k = i;
        while (k != log.end () && in_group (*k))
            ++k;
        std::sort (i, k, group_order);
        i = k;
    }
    return log;
}

// The nodes that the graph plays before the first action that needs the
// stitch data, in a fixed order.
inline std::vector<LogLine> stable_nodes (const RunResult& result) {
    return sort_ties (sort_ties (result.stable_log (), {"CON_mAlwaysInpaint", "CON_mSettingXml", "CON_mStitchData"}),
                      {"CON_mImageStitchRequiredFile", "CON_mSetting"});
}

// A PNG of width x height at path.
inline void write_png (const fs::path& path, const int& width, const int& height) {
    fs::create_directories (path.parent_path ());
    QOB::Image<QOB::Array<QOB::uint8, QOB::ARGC<3>>> image;
    image.load_data (width, height);
    image.save_data_file (QOB::String<char> (path.c_str ()), QOB::AnyRef<void> ());
}

// A copy of zorv-run in a folder of its own, beside links to its libraries,
// so that a test chooses what lies in "the executable's folder".
class HostFolder {
public:
    HostFolder () : mFolder ("zorv-host") {
        std::error_code error;
        fs::create_hard_link (BIN_DIR / "zorv-run", host (), error);
        if (error)
            fs::copy_file (BIN_DIR / "zorv-run", host ());
        for (const std::string i : {"libZORV_VOLMO.so", "libZORV_Runtime.so"})
            fs::create_symlink (BIN_DIR / i, mFolder.path () / i);
    }

    const fs::path& path () const { return mFolder.path (); }

    fs::path host () const { return mFolder.path () / "zorv-run"; }

    // The image conversion script beside the executable.
    void add_script () const { fs::copy_file (BIN_DIR / "DataConverter.sh", path () / "DataConverter.sh"); }

    // The distortion table beside the executable.
    void add_table () const { write_file (path () / "asset/distortion.txt", "table beside the executable\n"); }

private:
    TemporaryFolder mFolder;
};

// A project enabled for the stitching step, with the stand-in in its
// current directory.
class StitchProject : public ProjectFolder {
public:
    explicit StitchProject (const fs::path& library = BIN_DIR / "libStitch.so") {
        split_data ("\"StitchMainProcess\":{}");
        if (!library.empty ())
            copy_to_current (library);
    }

    // "caches/stitch_data.json" with these records.
    void stitch_data (const std::vector<std::string>& images, const std::vector<std::string>& videos = {},
                      const std::string& mode = "normal") const {
        write ("caches/stitch_data.json", "{\"stitch_main_param\":\"" + mode + "\",\"image_file\":[" +
                                              joined_records (images) + "],\"video_file\":[" + joined_records (videos) +
                                              "]}");
    }

    // The stand-in's control file.
    void control (const std::string& lines) const { write_file (current () / "stitch-standin.conf", lines); }

    // A source image of the project.
    void source (const std::string& relative, const int& width = 40, const int& height = 30) const {
        write_png (project () / relative, width, height);
    }

    // A source image copied from the sample project (64 x 48), for test
    // programs that must not run the image codecs themselves.
    void sample_source (const std::string& relative) const {
        fs::create_directories ((project () / relative).parent_path ());
        fs::copy_file (fs::path (ZORV_TEST_SOURCE_DIR) / "examples/sample-project/extras/sources/lens_a.png",
                       project () / relative);
    }

    RunResult run (RunOptions options = {}) const {
        options.mCurrent = current ();
        return run_step ("StitchMainProcess", project (), options);
    }

    // The stand-in's calls, in log order.
    std::vector<Call> calls () const {
        std::vector<Call> ret;
        for (const std::string& i : split_lines (read_file (current () / "stitch-standin.log"), "\n"))
            ret.push_back (split_lines (i, "\t"));
        return ret;
    }

    // The calls of one entry, as a set: workers call in any order.
    std::multiset<Call> calls_of (const std::string& entry) const {
        std::multiset<Call> ret;
        for (const Call& i : calls ()) {
            if (!i.empty () && i[0] == entry)
                ret.insert (i);
        }
        return ret;
    }

    // The entries that were called, in log order.
    std::vector<std::string> entries () const {
        std::vector<std::string> ret;
        for (const Call& i : calls ())
            ret.push_back (i.empty () ? "" : i[0]);
        return ret;
    }

    // The path as the library receives it.
    std::string path (const std::string& relative) const { return working_path () + relative; }
};

} // namespace stitch_test
