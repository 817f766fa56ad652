#pragma once

// The image filter and region repair steps run through zorv-run, with a copy
// of the stereo-rotation stand-in (or a variant of it, or none) and its
// control file in the run's current directory. The stand-in's call log is
// read back as rows of TAB-separated fields.

#include "support/step_run.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

using CallRow = std::vector<std::string>;

class StereoProject : public ProjectFolder {
public:
    // Copies libStereoRotCam.so, or the variant in that folder of build/bin.
    void standin (const std::string& variant = "") const {
        copy_to_current ((variant.empty () ? BIN_DIR : BIN_DIR / variant) / "libStereoRotCam.so");
    }

    // "key=value" lines for the stand-in.
    void control (const std::string& lines) const { write_file (current () / "StereoRotCam.control", lines); }

    // The element "_Quorlane" / step of "setting.xml" with one worker count.
    void workers (const std::string& step, const std::string& count) const {
        write ("setting.xml",
               "<_Quorlane><" + step + "><mThreadConcurrency value=\"" + count + "\"/></" + step + "></_Quorlane>");
    }

    RunResult run (const std::string& step, const std::map<std::string, std::string>& environment = {}) const {
        RunOptions options;
        options.mCurrent = current ();
        options.mEnvironment = environment;
        return run_step (step, project (), options);
    }

    bool library_loaded () const { return fs::exists (current () / "StereoRotCam.calls.log"); }

    // Every logged call; the last field of each (the calling thread and a
    // possible "CONCURRENT") is dropped unless keep_thread.
    std::vector<CallRow> calls (const bool& keep_thread = false) const {
        std::vector<CallRow> ret;
        for (const std::string& i : split_lines (read_file (current () / "StereoRotCam.calls.log"), "\n")) {
            CallRow row = split_lines (i, "\t");
            if (!keep_thread && row.size () > 2 && row[0] != "unload") {
                if (row.back () == "CONCURRENT")
                    row.pop_back ();
                row.pop_back ();
            }
            ret.push_back (row);
        }
        return ret;
    }

    // The entry names of the calls, in order.
    std::vector<std::string> call_names () const {
        std::vector<std::string> ret;
        for (const CallRow& i : calls ())
            ret.push_back (i.front ());
        return ret;
    }

    // The calls of one entry, without entry name and object number.
    std::vector<CallRow> calls_of (const std::string& entry) const {
        std::vector<CallRow> ret;
        for (const CallRow& i : calls ()) {
            if (i.front () == entry)
                ret.emplace_back (i.begin () + 2, i.end ());
        }
        return ret;
    }
};

// What a pass left, for comparing runs on other projects and worker counts:
// the calls of one execute entry, with the working path cut to "W/" and
// sorted, and the outputs in caches/images with what they hold.
inline std::pair<std::vector<CallRow>, std::vector<std::string>> execute_outcome (const StereoProject& project,
                                                                                  const std::string& entry) {
    std::vector<CallRow> entry_calls = project.calls_of (entry);
    for (CallRow& i : entry_calls) {
        for (std::string& k : i) {
            if (k.rfind (project.working_path (), 0) == 0)
                k = "W/" + k.substr (project.working_path ().size ());
        }
    }
    std::sort (entry_calls.begin (), entry_calls.end ());
    std::vector<std::string> outputs;
    for (const std::string& i : folder_names (project.project () / "caches/images"))
        outputs.push_back (i + ": " + project.read ("caches/images/" + i));
    return {entry_calls, outputs};
}

// prefix followed by the number, as the tests name generated files and ids.
inline std::string numbered (const std::string& prefix, const int& number) {
    std::string ret = prefix;
    ret += std::to_string (number);
    return ret;
}

// Whether the item count comes before every line of a job, on any worker.
inline bool count_precedes_jobs (const RunResult& run, const std::string& count_line) {
    bool ret = false;
    for (const LogLine& i : run.mLog) {
        if (i == LogLine{"DEBUG", count_line})
            ret = true;
        if (i.mLevel == "DEBUG" && i.mMessage.rfind ("processing image [", 0) == 0 && !ret)
            return false;
    }
    return ret;
}

// The place of the first line of text that holds part, or npos.
inline std::size_t line_at (const std::string& text, const std::string& part) {
    const std::vector<std::string> lines = split_lines (text, "\n");
    for (std::size_t i = 0; i < lines.size (); i++) {
        if (lines[i].find (part) != std::string::npos)
            return i;
    }
    return std::string::npos;
}

// The log from the first line equal to first on, count lines.
inline std::vector<LogLine> log_from (const RunResult& run, const LogLine& first, const std::size_t& count) {
    const std::vector<LogLine> stable = run.stable_log ();
    const auto found = std::find (stable.begin (), stable.end (), first);
    if (found == stable.end ())
        return {};
    return std::vector<LogLine> (found, found + std::min<std::ptrdiff_t> (count, stable.end () - found));
}

} // namespace test_support
