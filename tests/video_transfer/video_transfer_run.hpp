#pragma once

// The video transfer step run through zorv-run on a project folder made in a
// temporary folder. Its current directory holds a copy of the stitching
// library's stand-in (or of its variant, or nothing) and the stand-in's
// control file; the stand-in's log lines are read back as their fields.

#include "support/step_run.hpp"
#include "support/upload_manifest.hpp"
#include "video_roi/video_roi_run.hpp"

namespace video_transfer_test {

namespace fs = std::filesystem;

using namespace test_support;

// One line of "stitch-standin.log": the entry, then its "key=value" fields.
struct TransferCall {
    std::string mEntry;
    std::map<std::string, std::string> mFields;

    const std::string& field (const std::string& key) const {
        static const std::string NONE = "(absent)";
        const auto found = mFields.find (key);
        return found == mFields.end () ? NONE : found->second;
    }
};

inline std::vector<TransferCall> read_transfer_calls (const fs::path& log) {
    std::vector<TransferCall> ret;
    for (const std::string& i : split_lines (read_file (log), "\n")) {
        const std::vector<std::string> columns = split_lines (i, "\t");
        if (columns.empty ())
            continue;
        TransferCall call{columns[0], {}};
        for (std::size_t k = 1; k < columns.size (); k++) {
            const std::size_t equals = columns[k].find ('=');
            call.mFields[columns[k].substr (0, equals)] =
                equals == std::string::npos ? "" : columns[k].substr (equals + 1);
        }
        ret.push_back (call);
    }
    return ret;
}

using video_roi_test::crlf_lines;

// "videos_hdr_param.json" for (name, value, fov) texts as they are written.
inline std::string hdr_param_file (const std::vector<std::array<std::string, 3>>& records) {
    std::vector<std::string> lines = {"{", "\t\"hdr_param\":["};
    for (std::size_t i = 0; i < records.size (); i++) {
        lines.push_back (std::string (i == 0 ? "" : ",") + "\t\t{");
        lines.push_back ("\t\t\t\"name\":\"" + records[i][0] + "\"");
        lines.push_back (",\t\t\t\"value\":" + records[i][1]);
        lines.push_back (",\t\t\t\"fov\":" + records[i][2]);
        lines.push_back ("\t\t}");
    }
    lines.push_back ("\t]");
    lines.push_back ("}");
    return crlf_lines (lines);
}

// The stitching library in the current directory: the stand-in, its
// variant without TROV_VideoTransferHDR, or none.
enum class Library { STANDIN, NO_TRANSFER_HDR, NONE };

class ProjectFolder : public test_support::ProjectFolder {
public:
    explicit ProjectFolder (const Library& library = Library::STANDIN) {
        if (library == Library::STANDIN)
            copy_to_current (BIN_DIR / "libStitch.so");
        if (library == Library::NO_TRANSFER_HDR)
            copy_to_current (BIN_DIR / "no-transfer-hdr/libStitch.so");
    }

    // Enables the step with these stitched videos ("video_file" elements),
    // requests ("required_videos" elements) and HDR input ("hdr_param"
    // elements).
    void prepare (const std::string& videos, const std::string& requests, const std::string& hdr_params) const {
        split_data ("\"VideoTransferProcess\":{}");
        write ("caches/stitch_data.json", "{\"video_file\":[" + videos + "]}");
        write ("extras/required_videos.json", "{\"required_videos\":[" + requests + "]}");
        write ("extras/videos_hdr_param.json", "{\"hdr_param\":[" + hdr_params + "]}");
    }

    // The stand-in's control file, one "key=value" per line.
    void control (const std::string& lines) const { write_file (current () / "stitch-standin.conf", lines); }

    // The step's setting "mThreadConcurrency".
    void thread_concurrency (const int& count) const {
        write ("setting.xml", "<_Quorlane><VideoTransferProcess><mThreadConcurrency v=\"" + std::to_string (count) +
                                  "\"/></VideoTransferProcess></_Quorlane>");
    }

    std::vector<TransferCall> transfer_calls () const {
        return read_transfer_calls (current () / "stitch-standin.log");
    }

    RunResult run () const {
        RunOptions options;
        options.mCurrent = current ();
        return run_step ("VideoTransferProcess", project (), options);
    }
};

} // namespace video_transfer_test
