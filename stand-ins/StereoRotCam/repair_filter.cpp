// The execute entries of the panorama repair and the filter. Each logs its
// arguments, pauses for execute_sleep_ms, copies its source to its output
// (a marker when the source cannot be read) and prints one line through
// std::cout. They may run on one object from many threads at once.

#include "standin_state.hpp"

#include <iostream>

using namespace stereo_standin;

namespace {

// "v1,v2,...": the count values of an array.
std::string number_list (const int32_t* values, const int32_t& count) {
    std::string ret;
    for (int32_t i = 0; i < count && values != nullptr; i++) {
        if (i > 0)
            ret += ',';
        ret += std::to_string (values[i]);
    }
    return ret;
}

// One write of the whole line, so lines of several threads never mix.
void print_line (const std::string& text) {
    const std::string line = text + "\n";
    std::cout.write (line.data (), std::streamsize (line.size ()));
    std::cout.flush ();
}

} // namespace

void TROV_ExecutePanoRepairHandle (TROV_StereoRotStitch::TROV_OptFlowStitchParams* stitcher, const char* const* sources,
                                   const char* output, const int32_t* xs, const int32_t* ys, const int32_t* widths,
                                   const int32_t* heights, int32_t count, float gain0, float gain1, float gain2) {
    const Control controls = control ();
    Call call (__func__, stitcher->mNumber);
    call.paths (sources, 18)
        .arg (output)
        .arg (number_list (xs, count))
        .arg (number_list (ys, count))
        .arg (number_list (widths, count))
        .arg (number_list (heights, count))
        .arg (count)
        .arg (gain0)
        .arg (gain1)
        .arg (gain2);
    execute_pause (controls);
    copy_or_mark (controls, sources == nullptr ? nullptr : sources[0], output);
    print_line ("repair: " + file_name (output) + " with " + std::to_string (count) + " regions");
}

void TROV_ExecuteFilterHandle (TROV_Filter::TROV_FilterParams* filter, const char* source, const char* destination,
                               int32_t type, bool preview, int32_t x, int32_t y, int32_t width, int32_t height) {
    const Control controls = control ();
    Call call (__func__, filter->mNumber);
    call.arg (source)
        .arg (destination)
        .arg (type)
        .arg (preview ? "true" : "false")
        .arg (x)
        .arg (y)
        .arg (width)
        .arg (height);
    execute_pause (controls);
    copy_or_mark (controls, source, destination);
    print_line ("filter: " + file_name (destination) + " type " + std::to_string (type));
}
