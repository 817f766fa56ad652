// The execute entries of the image and video stitchers: the image entries
// copy their first source to the output, ISP writes nothing, and the video
// entry writes both outputs and hands back the HDR value and field of view
// that the control file names for its first output.

#include "standin_state.hpp"

#include <charconv>
#include <sstream>

using namespace stereo_standin;

namespace {

// "video.<file name of output1>=<hdr> <fov>"; the floats stay as they came
// when the video is not named or the text is not two numbers.
void hand_back_video_values (const Control& control, const char* output1, float* hdr, float* fov) {
    const std::string values_text = standin::control_text (control, "video." + file_name (output1));
    if (values_text.empty () || hdr == nullptr || fov == nullptr)
        return;
    std::istringstream stream (values_text);
    std::string hdr_text;
    std::string fov_text;
    stream >> hdr_text >> fov_text;
    float hdr_value = 0;
    float fov_value = 0;
    const auto hdr_parsed = std::from_chars (hdr_text.data (), hdr_text.data () + hdr_text.size (), hdr_value);
    const auto fov_parsed = std::from_chars (fov_text.data (), fov_text.data () + fov_text.size (), fov_value);
    if (hdr_parsed.ec != std::errc () || fov_parsed.ec != std::errc ())
        return;
    *hdr = hdr_value;
    *fov = fov_value;
}

} // namespace

void TROV_ExecuteOptFlowStitchHandle (TROV_StereoRotStitch::TROV_OptFlowStitchParams* stitcher, const char* config,
                                      const char* const* sources, const char* output, float gain0, float gain1,
                                      float gain2) {
    Call call (__func__, stitcher->mNumber);
    call.arg (config).paths (sources, 6).arg (output).arg (gain0).arg (gain1).arg (gain2);
    const Control controls = control ();
    execute_pause (controls);
    copy_or_mark (controls, sources == nullptr ? nullptr : sources[0], output);
}

void TROV_ExecuteOptFlowStitchHDRHandle (TROV_StereoRotStitch::TROV_OptFlowStitchParams* stitcher,
                                         const char* const* sources, const char* output, int32_t has_video, float gain0,
                                         float gain1, float gain2, int32_t hdr_count) {
    Call call (__func__, stitcher->mNumber);
    call.paths (sources, 18).arg (output).arg (has_video).arg (gain0).arg (gain1).arg (gain2).arg (hdr_count);
    const Control controls = control ();
    execute_pause (controls);
    copy_or_mark (controls, sources == nullptr ? nullptr : sources[0], output);
}

void TROV_ExecuteISPHandle (TROV_StereoRotStitch::TROV_OptFlowStitchParams* stitcher, const char* image) {
    Call call (__func__, stitcher->mNumber);
    call.arg (image);
    execute_pause (control ());
}

void TROV_ExecuteVideoStitchHandle (TROV_StereoRotVideoStitch::TROV_VideoStitchParams* stitcher, const char* source3,
                                    const char* source1, const char* output1, const char* output4,
                                    const char* output4_again, float* hdr, float* fov) {
    Call call (__func__, stitcher->mNumber);
    call.arg (source3).arg (source1).arg (output1).arg (output4).arg (output4_again);
    call.arg (hdr == nullptr ? std::string ("(null)") : standin::float_text (*hdr));
    call.arg (fov == nullptr ? std::string ("(null)") : standin::float_text (*fov));
    const Control controls = control ();
    execute_pause (controls);
    const std::string marker = std::string ("stand-in video from ") + standin::text_or_null (source1);
    write_marker (controls, output1, marker);
    write_marker (controls, output4, marker);
    hand_back_video_values (controls, output1, hdr, fov);
}
