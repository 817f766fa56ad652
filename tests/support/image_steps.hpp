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
        RunOptions r1x;
        r1x.mCurrent = current ();
        r1x.mEnvironment = environment;
        return run_step (step, project (), r1x);
    }

    bool library_loaded () const { return fs::exists (current () / "StereoRotCam.calls.log"); }

    // Every logged call; the last field of each (the calling thread and a
    // possible "CONCURRENT") is dropped unless keep_thread.
    std::vector<CallRow> calls (const bool& keep_thread = false) const {
        std::vector<CallRow> ret;
        for (const std::string& i : split_lines (read_file (current () / "StereoRotCam.calls.log"), "\n")) {
            CallRow r1x = split_lines (i, "\t");
            if (!keep_thread && r1x.size () > 2 && r1x[0] != "unload") {
                if (r1x.back () == "CONCURRENT")
                    r1x.pop_back ();
                r1x.pop_back ();
            }
            ret.push_back (r1x);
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
    std::vector<CallRow> r1x = project.calls_of (entry);
    for (CallRow& i : r1x) {
        for (std::string& k : i) {
            if (k.rfind (project.working_path (), 0) == 0)
                k = "W/" + k.substr (project.working_path ().size ());
        }
    }
    std::sort (r1x.begin (), r1x.end ());
    std::vector<std::string> r2x;
    for (const std::string& i : folder_names (project.project () / "caches/images"))
        r2x.push_back (i + ": " + project.read ("caches/images/" + i));
    return {r1x, r2x};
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
    const std::vector<std::string> r1x = split_lines (text, "\n");
    for (std::size_t i = 0; i < r1x.size (); i++) {
        if (r1x[i].find (part) != std::string::npos)
            return i;
    }
    return std::string::npos;
}

// The log from the first line equal to first on, count lines.
inline std::vector<LogLine> log_from (const RunResult& run, const LogLine& first, const std::size_t& count) {
    const std::vector<LogLine> r1x = run.stable_log ();
    const auto r2x = std::find (r1x.begin (), r1x.end (), first);
    if (r2x == r1x.end ())
        return {};
    return std::vector<LogLine> (r2x, r2x + std::min<std::ptrdiff_t> (count, r1x.end () - r2x));
}

} // namespace test_support
