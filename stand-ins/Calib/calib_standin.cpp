// Stand-in of the calibration library. It needs neither the raw images nor
// the asset folder: each entry writes small result files where the real
// library writes its own, each holding this process's run number and its own
// name, so that a test can tell which run wrote the file a link shows.
//
// In the current directory:
//   Calib.control    read at every call ("key=value" lines):
//                      code=N               every entry returns N (default 0)
//                      skip=<name>,<name>   those results are not written
//                      outputs=none         no result is written
//   Calib.calls.log  one line per call: the entry, its arguments, and
//                    "existing=" with the results that were there before it
//   Calib.runs       the run counter: one more for every process that calls
//
// Each call prints one line through std::cout and one through std::cerr.

#include "Calib.h"
#include "standin_support.hpp"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char CONTROL_FILE[] = "Calib.control";
constexpr char LOG_FILE[] = "Calib.calls.log";
constexpr char RUN_COUNTER_FILE[] = "Calib.runs";

const std::vector<std::string> CALIB_RESULTS = {"down.jpg",     "up.jpg",       "Down.xml",    "Up.xml",
                                                "Up2.xml",      "tablea.bin",   "tablea2.bin", "tableb.bin",
                                                "sfm_init.bin", "sfm_init.json"};
const std::vector<std::string> ANALYSIS_RESULTS = {"colorCalibrate.txt", "colorCalibrate.jpg"};

// This process's run number, taken from the counter file once.
std::int64_t run_number () {
    static const std::int64_t ret = [] () {
        std::int64_t last_run = 0;
        std::ifstream (RUN_COUNTER_FILE) >> last_run;
        std::ofstream (RUN_COUNTER_FILE, std::ios::trunc) << (last_run + 1) << '\n';
        return last_run + 1;
    }();
    return ret;
}

std::set<std::string> skipped_names (const std::string& list) {
    std::set<std::string> ret;
    std::stringstream stream (list);
    std::string name;
    while (std::getline (stream, name, ','))
        ret.insert (name);
    return ret;
}

bool write_result (const fs::path& path, const std::int64_t& number) {
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file << "run " << number << " " << path.filename ().string () << "\n";
    file.close ();
    return !file.fail ();
}

// One call: the results it may write, its log line and its two printed lines.
int32_t run_entry (const std::string& entry, const std::vector<std::string>& args,
                   const std::vector<fs::path>& results) {
    const std::map<std::string, std::string> control = standin::read_control (CONTROL_FILE);
    const std::int64_t run = run_number ();
    const std::set<std::string> skipped = skipped_names (standin::control_text (control, "skip"));
    const bool write_none = standin::control_text (control, "outputs") == "none";
    std::string existing;
    std::size_t written = 0;
    for (const fs::path& i : results) {
        const std::string name = i.filename ().string ();
        std::error_code error;
        if (fs::exists (i, error))
            existing += (existing.empty () ? "" : ",") + name;
        if (write_none || skipped.count (name) > 0)
            continue;
        if (write_result (i, run))
            written++;
    }
    std::string line = entry;
    for (const std::string& i : args)
        line += "\t" + i;
    standin::append_log (LOG_FILE, line + "\texisting=" + existing);
    const int32_t ret = int32_t (standin::control_number (control, "code"));
    std::cout << entry << ": run " << run << std::endl;
    std::cerr << entry << ": " << written << " of " << results.size () << " results written, returning " << ret
              << std::endl;
    return ret;
}

std::vector<fs::path> results_in (const std::string& folder, const std::vector<std::string>& names) {
    std::vector<fs::path> ret;
    for (const std::string& i : names)
        ret.push_back (fs::path (folder + i));
    return ret;
}

std::vector<std::string> texts (const std::vector<const char*>& args) {
    std::vector<std::string> ret;
    for (const char* i : args)
        ret.push_back (standin::text_or_null (i));
    return ret;
}

} // namespace

#ifndef STANDIN_WITHOUT_run_calib_main
int32_t run_calib_main (const char* asset_folder, const char* working_path) {
    const std::string working = standin::text_or_null (working_path);
    return run_entry ("run_calib_main", texts ({asset_folder, working_path}),
                      results_in (working + "caches/calib_result/", CALIB_RESULTS));
}
#endif

int32_t run_analysis_main (const char* source1, const char* source2, const char* source3, const char* source4,
                           const char* output_folder, int32_t zero) {
    std::vector<std::string> arguments = texts ({source1, source2, source3, source4, output_folder});
    arguments.push_back (std::to_string (zero));
    return run_entry ("run_analysis_main", arguments,
                      results_in (standin::text_or_null (output_folder) + "/", ANALYSIS_RESULTS));
}

int32_t run_shading_main (const char* source1, const char* source2, const char* source3, const char* source4,
                          const char* output_path, int32_t width, int32_t height) {
    std::vector<std::string> arguments = texts ({source1, source2, source3, source4, output_path});
    arguments.push_back (std::to_string (width));
    arguments.push_back (std::to_string (height));
    return run_entry ("run_shading_main", arguments, {fs::path (standin::text_or_null (output_path))});
}
