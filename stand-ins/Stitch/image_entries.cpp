// The image stitcher of the stitching stand-in: every call is logged; an
// execute writes its panorama so that a second run finds it.

#include "stitch_standin.hpp"

using namespace stitch_standin;

TROV_OptFlowStitchParams* TROV_CreateOptFlowStitchHandle (void) {
    // The kind text is what null_create is compared with; on a match the caller gets null and the
    // line carries number 0. Otherwise the number comes from the sequence shared with the video
    // stitchers.
    return create_stitcher<TROV_OptFlowStitchParams> (__func__, "image");
}

void TROV_DestroyOptFlowStitchHandle (TROV_OptFlowStitchParams* stitcher) {
    // The template logs before it deletes, since the line needs the number, and it accepts null.
    destroy_stitcher (__func__, stitcher);
}

void TROV_InitOptFlowStitchHandle (TROV_OptFlowStitchParams* stitcher, const char* config_path,
                                   const char* distortion_table_path, int32_t source_width, int32_t source_height,
                                   int32_t panorama_width, int32_t panorama_height, int32_t eight) {
    // A LogLine writes nothing by itself, so the chain has to end in log (). The values are only
    // logged, not stored.
    LogLine (__func__, stitcher->mNumber)
        .arg (config_path)
        .arg (distortion_table_path)
        .arg (source_width)
        .arg (source_height)
        .arg (panorama_width)
        .arg (panorama_height)
        .arg (eight)
        .log ();
}

void TROV_ExecuteOptFlowStitchHandle (TROV_OptFlowStitchParams* stitcher, const char* config_path, const char* source_0,
                                      const char* source_1, const char* source_2, const char* source_3,
                                      const char* output_path) {
    // Declared first and kept to the end of the body, so the pause, the wait and the write all
    // count as in flight. It must precede the prologue, whose rendezvous waits on this count: with
    // exec_rendezvous=2, two overlapping executes on the same stitcher release each other.
    const standin::InFlight in_flight (stitcher->mExecutes.mInFlight, &stitcher->mExecutes.mPeak);
    LogLine (__func__, stitcher->mNumber)
        .arg (config_path)
        .arg (source_0)
        .arg (source_1)
        .arg (source_2)
        .arg (source_3)
        .arg (output_path)
        .log ();
    // One snapshot serves the prologue and the write, so an edit to the control file during the
    // pause does not affect this call.
    const Control controls = control ();
    // May throw when throw_on names the output. The call is already logged by then, and no
    // panorama is written.
    execute_prologue (controls, stitcher->mExecutes, {output_path});
    write_output (controls, output_path, __func__);
}

void TROV_ExecuteOptFlowStitchHDRHandle (TROV_OptFlowStitchParams* stitcher, const char* config_path,
                                         const char* first_0, const char* second_0, const char* first_1,
                                         const char* second_1, const char* first_2, const char* second_2,
                                         const char* first_3, const char* second_3, const char* output_path,
                                         bool has_video) {
    // Shares its counters with the plain execute, so overlapping calls of both sorts on one
    // stitcher add up in the peak.
    const standin::InFlight in_flight (stitcher->mExecutes.mInFlight, &stitcher->mExecutes.mPeak);
    LogLine (__func__, stitcher->mNumber)
        .arg (config_path)
        .arg (first_0)
        .arg (second_0)
        .arg (first_1)
        .arg (second_1)
        .arg (first_2)
        .arg (second_2)
        .arg (first_3)
        .arg (second_3)
        .arg (output_path)
        .arg (has_video)
        .log ();
    const Control controls = control ();
    execute_prologue (controls, stitcher->mExecutes, {output_path});
    write_output (controls, output_path, __func__);
}

int32_t TROV_GetOptFlowStitchCode (TROV_OptFlowStitchParams* stitcher) {
    const int32_t ret = int32_t (standin::control_number (control (), "image_code"));
    // Passes the counters along so that the line can show the peak reached by this stitcher's
    // executes so far.
    report_code (__func__, stitcher->mNumber, ret, stitcher->mExecutes);
    return ret;
}
