#include "standin_state.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace stereo_standin {

namespace {

namespace fs = std::filesystem;

// Calls alive now, over all threads and all object kinds rather than per stitcher.
std::atomic<int> gInFlight{0};
// Raised when a create succeeds and lowered when a non-null handle is destroyed, so the rest at
// exit are stitchers that were never destroyed.
std::atomic<int> gLiveImageStitchers{0};
std::atomic<int> gLiveVideoStitchers{0};
// One sequence for all three kinds: an image stitcher numbered 1 followed by a filter gives the
// filter 2, so a number in the log names a single object.
std::atomic<int> gNextNumber{1};

// The library's unload, as the host never unloads it before the process ends.
struct UnloadLine {
    // Runs with the static destructors. Two image stitchers created, one destroyed and no video
    // stitcher left gives "unload", 1, 0. Filters are not counted.
    ~UnloadLine () {
        standin::append_log (LOG_FILE, "unload\t" + std::to_string (gLiveImageStitchers.load ()) + "\t" +
                                           std::to_string (gLiveVideoStitchers.load ()));
    }
} gUnloadLine;

// Gate for both output writers. The null test must come before the path is built, because a path
// cannot be made from a null pointer.
bool output_allowed (const Control& control, const char* output) {
    if (standin::control_text (control, "outputs") == "none" || output == nullptr)
        return false;
    const fs::path folder = fs::path (output).parent_path ();
    std::error_code error;
    // A bare file name has an empty parent and means the current directory, so it skips the check.
    // With the error_code overload a failed lookup counts as a missing folder instead of throwing.
    if (!folder.empty () && !fs::is_directory (folder, error)) {
        standin::append_log (LOG_FILE, std::string ("missing folder\t") + folder.string ());
        return false;
    }
    return true;
}

} // namespace

// The increment and the test are one atomic step, so of two overlapping calls only the later one
// sees 2 and is marked; the earlier one stays unmarked.
Call::Call (const char* entry, const int& number)
    : mLine (std::string (entry) + "\t#" + std::to_string (number)), mConcurrent (++gInFlight > 1) {}

// Logs before leaving the count, so the call still counts as in flight while its line is written.
// Lines therefore follow the order in which calls end, unless log () was called earlier.
Call::~Call () {
    log ();
    --gInFlight;
}

Call& Call::arg (const std::string& text) {
    mLine += "\t" + text;
    return *this;
}

Call& Call::paths (const char* const* list, const int& count) {
    // A null list still yields count fields, which keeps the later arguments at the same position
    // in the line.
    for (int i = 0; i < count; i++)
        arg (list == nullptr ? nullptr : list[i]);
    return *this;
}

void Call::log () {
    if (mLogged)
        return;
    // Set before writing so that the destructor does not write the line a second time after an
    // explicit log ().
    mLogged = true;
    const std::string line = mLine + "\t" + standin::calling_thread () + (mConcurrent ? "\tCONCURRENT" : "");
    standin::append_log (LOG_FILE, line);
    // Descriptor 1 is where the module's console writes too, so a test sees
    // the call among the console's lines in the order they happened.
    if (standin::control_text (control (), "echo_calls") == "1") {
        // The newline is joined on first so that the whole line goes out in a single write, past
        // any stream buffer.
        const std::string echoed = "StereoRotCam: " + line + "\n";
        [[maybe_unused]] const ssize_t written = ::write (1, echoed.data (), echoed.size ());
    }
}

void execute_pause (const Control& control) {
    // Zero and negative values do not sleep.
    const std::int64_t sleep_ms = standin::control_number (control, "execute_sleep_ms");
    if (sleep_ms > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (sleep_ms));
}

void copy_or_mark (const Control& control, const char* source, const char* output) {
    if (!output_allowed (control, output))
        return;
    std::error_code error;
    // Returns only after a successful copy. A null source, a path that is not a regular file and a
    // failed copy all fall through to the marker below.
    if (source != nullptr && fs::is_regular_file (source, error) &&
        fs::copy_file (source, output, fs::copy_options::overwrite_existing, error))
        return;
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // entry returns.
    std::ofstream (output, std::ios::binary | std::ios::trunc)
        << "stand-in output; source unreadable: " << standin::text_or_null (source) << "\n";
}

void write_marker (const Control& control, const char* output, const std::string& text) {
    if (output_allowed (control, output))
        std::ofstream (output, std::ios::binary | std::ios::trunc) << text << "\n";
}

std::string file_name (const char* path) {
    const std::string text = standin::text_or_null (path);
    // Accepts both separators: "out/pano.jpg" has its slash at 3 and gives the text from 4,
    // "pano.jpg". A path ending in a separator gives an empty name.
    const std::size_t slash = text.find_last_of ("/\\");
    return slash == std::string::npos ? text : text.substr (slash + 1);
}

} // namespace stereo_standin

using namespace stereo_standin;

// The create, init, destroy and code entries of every object kind.

TROV_StereoRotStitch::TROV_OptFlowStitchParams* TROV_CreateOptFlowStitchHandle (void) {
    const Control controls = control ();
    TROV_StereoRotStitch::TROV_OptFlowStitchParams* ret = nullptr;
    if (standin::control_text (controls, "create_image") != "null") {
        // A number is used up only when an object is really made; a refused create logs #0 and
        // leaves the sequence as it was.
        ret = new TROV_StereoRotStitch::TROV_OptFlowStitchParams{gNextNumber++};
        gLiveImageStitchers++;
    }
    Call (__func__, ret == nullptr ? 0 : ret->mNumber);
    return ret;
}

void TROV_DestroyOptFlowStitchHandle (TROV_StereoRotStitch::TROV_OptFlowStitchParams* stitcher) {
    // Must come before the delete, as the line needs the object's number. A null handle is
    // accepted and logged as #0.
    Call (__func__, stitcher == nullptr ? 0 : stitcher->mNumber);
    if (stitcher != nullptr)
        gLiveImageStitchers--;
    delete stitcher;
}

void TROV_InitOptFlowStitchHandle (TROV_StereoRotStitch::TROV_OptFlowStitchParams* stitcher, const char* config,
                                   const char* cache_folder, int32_t image_width, int32_t image_height,
                                   int32_t panorama_width, int32_t panorama_height) {
    // The settings go to the log and are not kept in the object. The handle must not be null here.
    Call (__func__, stitcher->mNumber)
        .arg (config)
        .arg (cache_folder)
        .arg (image_width)
        .arg (image_height)
        .arg (panorama_width)
        .arg (panorama_height);
}

#ifndef STANDIN_WITHOUT_TROV_GetOptFlowStitchCode
int32_t TROV_GetOptFlowStitchCode (TROV_StereoRotStitch::TROV_OptFlowStitchParams* stitcher) {
    const int32_t ret = int32_t (standin::control_number (control (), "image_code"));
    // The code is logged as the call's last field, so the log shows what the caller received.
    Call (__func__, stitcher->mNumber).arg (ret);
    return ret;
}
#endif

TROV_StereoRotVideoStitch::TROV_VideoStitchParams* TROV_CreateVideoStitchHandle (void) {
    const Control controls = control ();
    TROV_StereoRotVideoStitch::TROV_VideoStitchParams* ret = nullptr;
    if (standin::control_text (controls, "create_video") != "null") {
        ret = new TROV_StereoRotVideoStitch::TROV_VideoStitchParams{gNextNumber++};
        // Counted apart from image stitchers, so the unload line can tell which kind was left
        // over.
        gLiveVideoStitchers++;
    }
    Call (__func__, ret == nullptr ? 0 : ret->mNumber);
    return ret;
}

void TROV_DestroyVideoStitchHandle (TROV_StereoRotVideoStitch::TROV_VideoStitchParams* stitcher) {
    Call (__func__, stitcher == nullptr ? 0 : stitcher->mNumber);
    if (stitcher != nullptr)
        gLiveVideoStitchers--;
    delete stitcher;
}

void TROV_InitVideoStitchHandle (TROV_StereoRotVideoStitch::TROV_VideoStitchParams* stitcher, const char* config,
                                 const char* cache_folder, int32_t image_width, int32_t image_height,
                                 int32_t panorama_width, int32_t panorama_height) {
    Call (__func__, stitcher->mNumber)
        .arg (config)
        .arg (cache_folder)
        .arg (image_width)
        .arg (image_height)
        .arg (panorama_width)
        .arg (panorama_height);
}

#ifndef STANDIN_WITHOUT_TROV_GetVideoStitchCode
int32_t TROV_GetVideoStitchCode (TROV_StereoRotVideoStitch::TROV_VideoStitchParams* stitcher) {
    const int32_t ret = int32_t (standin::control_number (control (), "video_code"));
    Call (__func__, stitcher->mNumber).arg (ret);
    return ret;
}
#endif

TROV_Filter::TROV_FilterParams* TROV_CreateFilterHandle (void) {
    const Control controls = control ();
    TROV_Filter::TROV_FilterParams* ret = nullptr;
    // No live counter here, unlike the stitchers: an undestroyed filter shows only as a create
    // line without its destroy line.
    if (standin::control_text (controls, "create_filter") != "null")
        ret = new TROV_Filter::TROV_FilterParams{gNextNumber++};
    Call (__func__, ret == nullptr ? 0 : ret->mNumber);
    return ret;
}

void TROV_DestroyFilterHandle (TROV_Filter::TROV_FilterParams* filter) {
    Call (__func__, filter == nullptr ? 0 : filter->mNumber);
    delete filter;
}

void TROV_InitFilterHandle (TROV_Filter::TROV_FilterParams* filter) {
    Call (__func__, filter->mNumber);
}

#ifndef STANDIN_WITHOUT_TROV_GetFilterCode
int32_t TROV_GetFilterCode (TROV_Filter::TROV_FilterParams* filter) {
    // Read on each call, so changing the control file between two calls changes the next result.
    const int32_t ret = int32_t (standin::control_number (control (), "filter_code"));
    Call (__func__, filter->mNumber).arg (ret);
    return ret;
}
#endif
