#pragma once

// What the entries of the stereo-rotation stand-in share: the stitcher and
// filter objects, the control file "StereoRotCam.control" and the call log
// "StereoRotCam.calls.log", both in the current directory.
//
// A log line is the entry, "#" and the object's number, every argument, and
// "main" or "worker" (the calling thread), separated by TABs; a call that
// began while another was in flight adds "CONCURRENT". Path lists appear as
// one field per path, floats in round-trip form.
//
// Control keys: create_image=null, create_video=null, create_filter=null (the
// create entry returns null); image_code=N, video_code=N, filter_code=N (the
// code entries' results, default 0); outputs=none (executes write nothing);
// execute_sleep_ms=N (every execute pauses that long); echo_calls=1 (every
// log line is also written to descriptor 1, after "StereoRotCam: ");
// video.<file name of output1>=<hdr> <fov> (what the video execute hands
// back; videos not named keep their floats).

#include "StereoRotCam.h"
#include "standin_support.hpp"

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace TROV_StereoRotStitch {
struct TROV_OptFlowStitchParams {
    int mNumber;
};
} // namespace TROV_StereoRotStitch

namespace TROV_StereoRotVideoStitch {
struct TROV_VideoStitchParams {
    int mNumber;
};
} // namespace TROV_StereoRotVideoStitch

namespace TROV_Filter {
struct TROV_FilterParams {
    int mNumber;
};
} // namespace TROV_Filter

namespace stereo_standin {

constexpr char CONTROL_FILE[] = "StereoRotCam.control";
constexpr char LOG_FILE[] = "StereoRotCam.calls.log";

using Control = std::map<std::string, std::string>;

inline Control control () {
    return standin::read_control (CONTROL_FILE);
}

// One call in flight from construction to destruction; its log line says
// whether another call was in flight when it began.
class Call {
public:
    Call (const char* entry, const int& number);

    Call (const Call&) = delete;
    Call& operator= (const Call&) = delete;

    ~Call ();

    Call& arg (const std::string& text);
    Call& arg (const char* text) { return arg (standin::text_or_null (text)); }
    Call& arg (const std::int64_t& value) { return arg (std::to_string (value)); }
    Call& arg (const int32_t& value) { return arg (std::int64_t (value)); }
    Call& arg (const float& value) { return arg (standin::float_text (value)); }
    // count paths of a list, one field each.
    Call& paths (const char* const* list, const int& count);

    // Writes the line now; later args are not logged.
    void log ();

private:
    std::string mLine;
    bool mConcurrent;
    bool mLogged = false;
};

// Sleeps for execute_sleep_ms, when set.
void execute_pause (const Control& control);

// What an image execute writes: a copy of source at output, or a marker text
// when source cannot be read. A missing output folder is logged and not
// created; outputs=none writes nothing.
void copy_or_mark (const Control& control, const char* source, const char* output);

// Writes a small text at output, with the same rules.
void write_marker (const Control& control, const char* output, const std::string& text);

// The file name of a path: the text after its last '/' or '\'.
std::string file_name (const char* path);

} // namespace stereo_standin
