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
    const std::size_t r1x = text.find (',');
    if (r1x == std::string::npos)
        return;
    float r2x = 0;
    float r3x = 0;
    const char* const r4x = text.data ();
    const auto r5x = std::from_chars (r4x, r4x + r1x, r2x);
    const auto r6x = std::from_chars (r4x + r1x + 1, r4x + text.size (), r3x);
    if (r5x.ec != std::errc () || r5x.ptr != r4x + r1x || r6x.ec != std::errc () || r6x.ptr != r4x + text.size ())
        return;
    hdr_value = r2x;
    field_of_view = r3x;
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
    const standin::InFlight r1x (stitcher->mExecutes.mInFlight, &stitcher->mExecutes.mPeak);
    const Control r2x = control ();
    LogLine r3x (__func__, stitcher->mNumber);
    r3x.arg (source_3).arg (source_1).arg (source_2).arg (output_1).arg (output_2).arg (output_3);
    r3x.arg (*hdr_value).arg (*field_of_view);
    hand_back (standin::control_text (r2x, "video_out." + file_name (output_1)), *hdr_value, *field_of_view);
    r3x.arg (std::string ("->")).arg (*hdr_value).arg (*field_of_view).log ();
    execute_prologue (r2x, stitcher->mExecutes, {output_1, output_2, output_3});
    write_output (r2x, output_1, __func__);
    write_output (r2x, output_2, __func__);
    write_output (r2x, output_3, __func__);
}

#ifndef STANDIN_WITHOUT_TROV_GetVideoStitchCode
int32_t TROV_GetVideoStitchCode (TROV_VideoStitchParams* stitcher) {
    const int32_t ret = int32_t (standin::control_number (control (), "video_code"));
    report_code (__func__, stitcher->mNumber, ret, stitcher->mExecutes);
    return ret;
}
#endif
