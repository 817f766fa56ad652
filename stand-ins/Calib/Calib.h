#pragma once

// The calibration library: camera calibration, colour analysis and shading
// calibration. One declaration for the module's handle and for the stand-in.
// Texts are NUL-terminated paths in the local code page, valid for the call
// only. Each run returns a code that the module prints and does not
// interpret.

#include <cstdint>

extern "C" {

// Writes the calibration results into working_path + "caches/calib_result/";
// working_path ends with a separator.
int32_t run_calib_main (const char* asset_folder, const char* working_path);

// Writes "colorCalibrate.txt" and "colorCalibrate.jpg" into output_folder,
// which has no final separator.
int32_t run_analysis_main (const char* source1, const char* source2, const char* source3, const char* source4,
                           const char* output_folder, int32_t zero);

// Writes the shading table at output_path itself.
int32_t run_shading_main (const char* source1, const char* source2, const char* source3, const char* source4,
                          const char* output_path, int32_t width, int32_t height);
}
