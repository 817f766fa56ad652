#pragma once

// The stereo-rotation camera library: image and video stitching, panorama
// repair and filtering. One declaration for the module's handles and for the
// stand-in. Texts are NUL-terminated, in the local code page, and valid for
// the call only. Results that the module never reads are void.

#include <cstdint>

namespace TROV_StereoRotStitch {
struct TROV_OptFlowStitchParams;
}

namespace TROV_StereoRotVideoStitch {
struct TROV_VideoStitchParams;
}

namespace TROV_Filter {
struct TROV_FilterParams;
}

extern "C" {

// Image stitcher: one per stitch configuration.
TROV_StereoRotStitch::TROV_OptFlowStitchParams* TROV_CreateOptFlowStitchHandle (void);
void TROV_DestroyOptFlowStitchHandle (TROV_StereoRotStitch::TROV_OptFlowStitchParams* stitcher);
void TROV_InitOptFlowStitchHandle (TROV_StereoRotStitch::TROV_OptFlowStitchParams* stitcher, const char* config,
                                   const char* cache_folder, int32_t image_width, int32_t image_height,
                                   int32_t panorama_width, int32_t panorama_height);
// sources: 6 paths.
void TROV_ExecuteOptFlowStitchHandle (TROV_StereoRotStitch::TROV_OptFlowStitchParams* stitcher, const char* config,
                                      const char* const* sources, const char* output, float gain0, float gain1,
                                      float gain2);
// sources: 18 paths; has_video is 0 or 1.
void TROV_ExecuteOptFlowStitchHDRHandle (TROV_StereoRotStitch::TROV_OptFlowStitchParams* stitcher,
                                         const char* const* sources, const char* output, int32_t has_video, float gain0,
                                         float gain1, float gain2, int32_t hdr_count);
void TROV_ExecuteISPHandle (TROV_StereoRotStitch::TROV_OptFlowStitchParams* stitcher, const char* image);
// sources: 18 paths; count rectangles in the four arrays.
void TROV_ExecutePanoRepairHandle (TROV_StereoRotStitch::TROV_OptFlowStitchParams* stitcher, const char* const* sources,
                                   const char* output, const int32_t* xs, const int32_t* ys, const int32_t* widths,
                                   const int32_t* heights, int32_t count, float gain0, float gain1, float gain2);
int32_t TROV_GetOptFlowStitchCode (TROV_StereoRotStitch::TROV_OptFlowStitchParams* stitcher);

// Video stitcher.
TROV_StereoRotVideoStitch::TROV_VideoStitchParams* TROV_CreateVideoStitchHandle (void);
void TROV_DestroyVideoStitchHandle (TROV_StereoRotVideoStitch::TROV_VideoStitchParams* stitcher);
void TROV_InitVideoStitchHandle (TROV_StereoRotVideoStitch::TROV_VideoStitchParams* stitcher, const char* config,
                                 const char* cache_folder, int32_t image_width, int32_t image_height,
                                 int32_t panorama_width, int32_t panorama_height);
// hdr and fov go in and come back.
void TROV_ExecuteVideoStitchHandle (TROV_StereoRotVideoStitch::TROV_VideoStitchParams* stitcher, const char* source3,
                                    const char* source1, const char* output1, const char* output4,
                                    const char* output4_again, float* hdr, float* fov);
int32_t TROV_GetVideoStitchCode (TROV_StereoRotVideoStitch::TROV_VideoStitchParams* stitcher);

// Filter.
TROV_Filter::TROV_FilterParams* TROV_CreateFilterHandle (void);
void TROV_DestroyFilterHandle (TROV_Filter::TROV_FilterParams* filter);
void TROV_InitFilterHandle (TROV_Filter::TROV_FilterParams* filter);
void TROV_ExecuteFilterHandle (TROV_Filter::TROV_FilterParams* filter, const char* source, const char* destination,
                               int32_t type, bool preview, int32_t x, int32_t y, int32_t width, int32_t height);
int32_t TROV_GetFilterCode (TROV_Filter::TROV_FilterParams* filter);
}
