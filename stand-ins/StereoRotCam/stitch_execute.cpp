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
    const std::string r1x = standin::control_text (control, "video." + file_name (output1));
    if (r1x.empty () || hdr == nullptr || fov == nullptr)
        return;
    std::istringstream r2x (r1x);
    std::string r3x;
    std::string r4x;
    r2x >> r3x >> r4x;
    float r5x = 0;
    float r6x = 0;
    const auto r7x = std::from_chars (r3x.data (), r3x.data () + r3x.size (), r5x);
    const auto r8x = std::from_chars (r4x.data (), r4x.data () + r4x.size (), r6x);
    if (r7x.ec != std::errc () || r8x.ec != std::errc ())
        return;
    *hdr = r5x;
    *fov = r6x;
}

} // namespace

void TROV_ExecuteOptFlowStitchHandle (TROV_StereoRotStitch::TROV_OptFlowStitchParams* stitcher, const char* config,
                                      const char* const* sources, const char* output, float gain0, float gain1,
                                      float gain2) {
    Call r1x (__func__, stitcher->mNumber);
    r1x.arg (config).paths (sources, 6).arg (output).arg (gain0).arg (gain1).arg (gain2);
    const Control r2x = control ();
    execute_pause (r2x);
    copy_or_mark (r2x, sources == nullptr ? nullptr : sources[0], output);
}

void TROV_ExecuteOptFlowStitchHDRHandle (TROV_StereoRotStitch::TROV_OptFlowStitchParams* stitcher,
                                         const char* const* sources, const char* output, int32_t has_video, float gain0,
                                         float gain1, float gain2, int32_t hdr_count) {
    Call r1x (__func__, stitcher->mNumber);
    r1x.paths (sources, 18).arg (output).arg (has_video).arg (gain0).arg (gain1).arg (gain2).arg (hdr_count);
    const Control r2x = control ();
    execute_pause (r2x);
    copy_or_mark (r2x, sources == nullptr ? nullptr : sources[0], output);
}

void TROV_ExecuteISPHandle (TROV_StereoRotStitch::TROV_OptFlowStitchParams* stitcher, const char* image) {
    Call r1x (__func__, stitcher->mNumber);
    r1x.arg (image);
    execute_pause (control ());
}

void TROV_ExecuteVideoStitchHandle (TROV_StereoRotVideoStitch::TROV_VideoStitchParams* stitcher, const char* source3,
                                    const char* source1, const char* output1, const char* output4,
                                    const char* output4_again, float* hdr, float* fov) {
    Call r1x (__func__, stitcher->mNumber);
    r1x.arg (source3).arg (source1).arg (output1).arg (output4).arg (output4_again);
    r1x.arg (hdr == nullptr ? std::string ("(null)") : standin::float_text (*hdr));
    r1x.arg (fov == nullptr ? std::string ("(null)") : standin::float_text (*fov));
    const Control r2x = control ();
    execute_pause (r2x);
    const std::string r3x = std::string ("stand-in video from ") + standin::text_or_null (source1);
    write_marker (r2x, output1, r3x);
    write_marker (r2x, output4, r3x);
    hand_back_video_values (r2x, output1, hdr, fov);
}
