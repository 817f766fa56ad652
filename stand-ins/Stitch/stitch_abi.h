#ifndef STITCH_ABI_H
#define STITCH_ABI_H

/* The stitching library: image and video stitching and video transfer. One
   declaration for the module's handles and for the stand-in, readable from C
   and C++. Texts are NUL-terminated, in the local code page, and valid for
   the call only. Results that the module never reads are void. */

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
namespace TROV_Stitch {
struct TROV_OptFlowStitchParams;
}
namespace TROV_VideoStitch {
struct TROV_VideoStitchParams;
}
using TROV_OptFlowStitchParams = TROV_Stitch::TROV_OptFlowStitchParams;
using TROV_VideoStitchParams = TROV_VideoStitch::TROV_VideoStitchParams;
extern "C" {
#else
typedef struct TROV_OptFlowStitchParams TROV_OptFlowStitchParams;
typedef struct TROV_VideoStitchParams TROV_VideoStitchParams;
#endif

TROV_OptFlowStitchParams* TROV_CreateOptFlowStitchHandle (void);
void TROV_DestroyOptFlowStitchHandle (TROV_OptFlowStitchParams* stitcher);
void TROV_InitOptFlowStitchHandle (TROV_OptFlowStitchParams* stitcher, const char* config_path,
                                   const char* distortion_table_path, int32_t source_width, int32_t source_height,
                                   int32_t panorama_width, int32_t panorama_height, int32_t eight);
void TROV_ExecuteOptFlowStitchHandle (TROV_OptFlowStitchParams* stitcher, const char* config_path, const char* source_0,
                                      const char* source_1, const char* source_2, const char* source_3,
                                      const char* output_path);
void TROV_ExecuteOptFlowStitchHDRHandle (TROV_OptFlowStitchParams* stitcher, const char* config_path,
                                         const char* first_0, const char* second_0, const char* first_1,
                                         const char* second_1, const char* first_2, const char* second_2,
                                         const char* first_3, const char* second_3, const char* output_path,
                                         bool has_video);
int32_t TROV_GetOptFlowStitchCode (TROV_OptFlowStitchParams* stitcher);

TROV_VideoStitchParams* TROV_CreateVideoStitchHandle (void);
void TROV_DestroyVideoStitchHandle (TROV_VideoStitchParams* stitcher);
void TROV_InitVideoStitchHandle (TROV_VideoStitchParams* stitcher, const char* config_path,
                                 const char* distortion_table_path, int32_t source_width, int32_t source_height,
                                 int32_t panorama_width, int32_t panorama_height);
/* hdr_value and field_of_view go in and come back. */
void TROV_ExecuteVideoStitchHandle (TROV_VideoStitchParams* stitcher, const char* source_3, const char* source_1,
                                    const char* source_2, const char* output_1, const char* output_2,
                                    const char* output_3, float* hdr_value, float* field_of_view);
int32_t TROV_GetVideoStitchCode (TROV_VideoStitchParams* stitcher);

/* Video transfer; both floats go in and come out. The module never reads
   the result. */
int32_t TROV_VideoTransfer (const char* src3, const char* src1, const char* src2, const char* out_mp4,
                            const char* out_flv, const char* out_ios_mp4, int32_t x, int32_t y, int32_t width,
                            int32_t height, float* hdr_value, float* fov);
int32_t TROV_VideoTransferHDR (const char* src3, const char* src4, const char* src1, const char* src2,
                               const char* out_mp4, const char* out_flv, const char* out_ios_mp4, int32_t x, int32_t y,
                               int32_t width, int32_t height, float* hdr_value, float* fov);

#ifdef __cplusplus
}
#endif

#endif
