#pragma once

// The calibration step run through zorv-run on a project folder made in a
// temporary folder, with a copy of the stand-in library and its control file
// (or no library) in the run's own current directory; and the texts the step
// is expected to leave.

#include "support/step_run.hpp"

#include <string>
#include <utility>
#include <vector>

namespace calib_test {

namespace fs = std::filesystem;

using namespace test_support;

inline const fs::path NO_CALIB_MAIN_DIR = BIN_DIR / "no-calib-main";

inline const std::vector<std::string> CALIB_FILES = {"down.jpg",     "up.jpg",       "Down.xml",    "Up.xml",
                                                     "Up2.xml",      "tablea.bin",   "tablea2.bin", "tableb.bin",
                                                     "sfm_init.bin", "sfm_init.json"};
inline const std::vector<std::string> ANALYSIS_FILES = {"colorCalibrate.txt", "colorCalibrate.jpg"};
inline const std::vector<std::string> SHADING_FILES = {"shadingCalibrate"};

// Which result lists a run files.
struct Filed {
    bool mCalib = true;
    bool mAnalysis = true;
    bool mShading = true;
};

// The filed names with their kind, in manifest order.
inline std::vector<std::pair<std::string, int>> filed_entries (const Filed& filed) {
    std::vector<std::pair<std::string, int>> ret;
    const auto add = [&] (const bool& on, const std::vector<std::string>& names, const int& clazz) {
        for (const std::string& i : on ? names : std::vector<std::string> ())
            ret.emplace_back (i, clazz);
    };
    add (filed.mCalib, CALIB_FILES, 13);
    add (filed.mAnalysis, ANALYSIS_FILES, 14);
    add (filed.mShading, SHADING_FILES, 14);
    return ret;
}

inline std::vector<std::string> filed_names (const Filed& filed) {
    std::vector<std::string> ret;
    for (const auto& [name, clazz] : filed_entries (filed))
        ret.push_back (name);
    return ret;
}

// The manifest as the upload stage reads it: CR LF, a tab per level, the
// comma before every element but the first, the slash escaped.
inline std::string manifest_text (const std::vector<std::pair<std::string, int>>& entries) {
    std::string ret = "{\r\n\t\"upload\":[";
    for (std::size_t i = 0; i < entries.size (); i++) {
        ret += i == 0 ? "\r\n\t\t{" : "\r\n,\t\t{";
        ret += "\r\n\t\t\t\"file\":\"calib\\/" + entries[i].first + "\"";
        ret += "\r\n,\t\t\t\"clazz\":" + std::to_string (entries[i].second);
        ret += "\r\n\t\t}";
    }
    return ret + "\r\n\t]\r\n}";
}

// One call of the stand-in: its entry, its arguments, and last "existing="
// with the results that were already there.
using Call = std::vector<std::string>;

class CalibProject : public ProjectFolder {
public:
    // Enables the step with this member text.
    void enable (const std::string& member = "{}") const { split_data ("\"CalibMainProcess\":" + member); }

    // A copy of the stand-in built in folder, and its control text.
    void library (const fs::path& folder = BIN_DIR, const std::string& control = "") const {
        copy_to_current (folder / "libCalib.so");
        write_file (current () / "Calib.control", control);
    }

    RunResult run () const {
        RunOptions options;
        options.mCurrent = current ();
        return run_step ("CalibMainProcess", project (), options);
    }

    std::vector<Call> calls () const {
        std::vector<Call> ret;
        for (const std::string& i : split_lines (read_file (current () / "Calib.calls.log"), "\n"))
            ret.push_back (split_lines (i, "\t"));
        return ret;
    }

    // The entries called, in order.
    std::vector<std::string> entries () const {
        std::vector<std::string> ret;
        for (const Call& i : calls ())
            ret.push_back (i.front ());
        return ret;
    }

    fs::path cache (const std::string& name) const { return project () / "caches/calib_result" / name; }

    fs::path filed (const std::string& name) const { return project () / "results/calib" / name; }
};

// What the stand-in writes into a result in the n-th process that calls it.
inline std::string result_text (const int& run, const std::string& name) {
    return "run " + std::to_string (run) + " " + name + "\n";
}

} // namespace calib_test
