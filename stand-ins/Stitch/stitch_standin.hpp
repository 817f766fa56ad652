#pragma once

// What the image and video entries of the stitching stand-in share: the
// stitcher objects, the control file "stitch-standin.conf" and the call log
// "stitch-standin.log", both in the current directory.
//
// A log line is the entry, "#" and the stitcher's number (0 for none), every
// argument, and "main" or "worker" (the calling thread), separated by TABs.
// The video execute logs its two floats before and after the call; a code
// entry adds "peak=" and the most execute calls that were in flight at once
// on that stitcher.
//
// Control keys: image_code=N, video_code=N (the code entries' results,
// default 0); null_create=image|video (that create entry returns null);
// write_outputs=0 (executes write nothing); fail_write=<file name> (that
// output is not written); video_out.<file name of output_1>=<hdr>,<fov> (what
// the video execute hands back); exec_sleep_ms=N (every execute pauses that
// long); exec_rendezvous=N (every execute then waits until N executes of its
// stitcher are in flight, 10 s at most); throw_on=<file name of an output>
// (that execute throws).

#include "stitch_abi.h"
#include "standin_support.hpp"

#include <atomic>
#include <initializer_list>
#include <map>
#include <string>

namespace stitch_standin {

// Calls in flight on one stitcher, and their peak.
struct ExecuteCount {
    std::atomic<int> mInFlight{0};
    std::atomic<int> mPeak{0};
};

} // namespace stitch_standin

namespace TROV_Stitch {
struct TROV_OptFlowStitchParams {
    int mNumber;
    stitch_standin::ExecuteCount mExecutes;
};
} // namespace TROV_Stitch

namespace TROV_VideoStitch {
struct TROV_VideoStitchParams {
    int mNumber;
    stitch_standin::ExecuteCount mExecutes;
};
} // namespace TROV_VideoStitch

namespace stitch_standin {

constexpr char CONTROL_FILE[] = "stitch-standin.conf";
constexpr char LOG_FILE[] = "stitch-standin.log";

using Control = std::map<std::string, std::string>;

inline Control control () {
    return standin::read_control (CONTROL_FILE);
}

// Numbers for new stitchers of either kind, from 1.
int next_number ();

// One log line, written whole by log ().
class LogLine {
public:
    LogLine (const char* entry, const int& number);

    LogLine& arg (const std::string& text);
    LogLine& arg (const char* text) { return arg (standin::text_or_null (text)); }
    LogLine& arg (const std::int64_t& value) { return arg (std::to_string (value)); }
    LogLine& arg (const int32_t& value) { return arg (std::int64_t (value)); }
    LogLine& arg (const bool& value) { return arg (std::string (value ? "true" : "false")); }
    LogLine& arg (const float& value) { return arg (standin::float_text (value)); }

    void log ();

private:
    std::string mLine;
};

// The text after the last '/' or '\'.
std::string file_name (const char* path);

// What every execute does before its work: pauses for exec_sleep_ms, waits
// for exec_rendezvous executes in flight, then throws when throw_on names
// the file of one of its outputs.
void execute_prologue (const Control& control, const ExecuteCount& executes,
                       std::initializer_list<const char*> outputs);

// Writes a small file at output, unless write_outputs=0 or fail_write names
// its file.
void write_output (const Control& control, const char* output, const char* entry);

// The line that a code entry prints on the standard output, and its log line.
void report_code (const char* entry, const int& number, const int32_t& code, const ExecuteCount& executes);

// A new stitcher, or null when null_create names its kind.
template <class STITCHER>
STITCHER* create_stitcher (const char* entry, const char* kind) {
    STITCHER* ret = nullptr;
    if (standin::control_text (control (), "null_create") != kind)
        ret = new STITCHER{next_number (), {}};
    LogLine (entry, ret == nullptr ? 0 : ret->mNumber).log ();
    return ret;
}

template <class STITCHER>
void destroy_stitcher (const char* entry, STITCHER* stitcher) {
    LogLine (entry, stitcher == nullptr ? 0 : stitcher->mNumber).log ();
    delete stitcher;
}

} // namespace stitch_standin
