// The video stitcher of the stitching stand-in: every call is logged; an
// execute writes its outputs and hands back the HDR value and field of view
// that the control file names for its first output.

#include "stitch_standin.hpp"

#include <charconv>

using namespace stitch_standin;

namespace {

// "<hdr>,<fov>" into the two floats; a text that is not two numbers changes
// nothing.
void hand_back (const std::string& text, float& hdr_value, float& field_of_view) {
    const std::size_t comma = text.find (',');
    // A key missing from the control file arrives as empty text and leaves here, so the caller's
    // values stand by default.
    if (comma == std::string::npos)
        return;
    // Both numbers are parsed into locals first, so a bad second number cannot leave the first one
    // already changed.
    float hdr = 0;
    float fov = 0;
    const char* const chars = text.data ();
    const auto hdr_parsed = std::from_chars (chars, chars + comma, hdr);
    const auto fov_parsed = std::from_chars (chars + comma + 1, chars + text.size (), fov);
    // Each number has to fill its part completely: "1.5,90" gives 1.5 and 90, while "1.5, 90" is
    // refused because from_chars does not skip the space.
    if (hdr_parsed.ec != std::errc () || hdr_parsed.ptr != chars + comma || fov_parsed.ec != std::errc () ||
        fov_parsed.ptr != chars + text.size ())
        return;
    hdr_value = hdr;
    field_of_view = fov;
}

} // namespace

TROV_VideoStitchParams* TROV_CreateVideoStitchHandle (void) {
    return create_stitcher<TROV_VideoStitchParams> (__func__, "video");
}

void TROV_DestroyVideoStitchHandle (TROV_VideoStitchParams* stitcher) {
    destroy_stitcher (__func__, stitcher);
}

void TROV_InitVideoStitchHandle (TROV_VideoStitchParams* stitcher, const char* config_path,
                                 const char* distortion_table_path, int32_t source_width, int32_t source_height,
                                 int32_t panorama_width, int32_t panorama_height) {
    LogLine (__func__, stitcher->mNumber)
        .arg (config_path)
        .arg (distortion_table_path)
        .arg (source_width)
        .arg (source_height)
        .arg (panorama_width)
        .arg (panorama_height)
        .log ();
}

void TROV_ExecuteVideoStitchHandle (TROV_VideoStitchParams* stitcher, const char* source_3, const char* source_1,
                                    const char* source_2, const char* output_1, const char* output_2,
                                    const char* output_3, float* hdr_value, float* field_of_view) {
    // Has to come before execute_prologue, whose wait counts this call; the destructor lowers the
    // count even when the prologue throws.
    const standin::InFlight in_flight (stitcher->mExecutes.mInFlight, &stitcher->mExecutes.mPeak);
    const Control controls = control ();
    LogLine log_line (__func__, stitcher->mNumber);
    log_line.arg (source_3).arg (source_1).arg (source_2).arg (output_1).arg (output_2).arg (output_3);
    // Both pointers are read without a check, so they must not be null. The values go into the
    // line before hand_back can replace them.
    log_line.arg (*hdr_value).arg (*field_of_view);
    // For an output_1 of "/tmp/a.mp4" the key is "video_out.a.mp4".
    hand_back (standin::control_text (controls, "video_out." + file_name (output_1)), *hdr_value, *field_of_view);
    // Logged ahead of the prologue, so the line exists while the call sleeps or waits, and also
    // when it throws.
    log_line.arg (std::string ("->")).arg (*hdr_value).arg (*field_of_view).log ();
    execute_prologue (controls, stitcher->mExecutes, {output_1, output_2, output_3});
    write_output (controls, output_1, __func__);
    write_output (controls, output_2, __func__);
    write_output (controls, output_3, __func__);
}

#ifndef STANDIN_WITHOUT_TROV_GetVideoStitchCode
int32_t TROV_GetVideoStitchCode (TROV_VideoStitchParams* stitcher) {
    // A missing or non-integer video_code gives 0.
    const int32_t ret = int32_t (standin::control_number (control (), "video_code"));
    report_code (__func__, stitcher->mNumber, ret, stitcher->mExecutes);
    return ret;
}
#endif
