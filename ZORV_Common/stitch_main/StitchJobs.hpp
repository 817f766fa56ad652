#pragma once

// The two library jobs of the stitching step: stitching the selected images
// and stitching the selected videos. Each initialises its stitcher for the
// configurations its items use, then works through the items on a pool of
// the configured count of workers, and ends with the library's code.

#include "containment/ProjectFolder.hpp"
#include "native/StitchHandle.hpp"
#include "stitch_main/StitchRecords.hpp"
#include "stitching/Configurations.hpp"
#include "stitching/VideoParamList.hpp"

namespace ZORV::stitch_main {

// What the image job reads; all of it stays unchanged while it runs.
struct ImageJob {
    const ProjectFolder& mProject;
    const QOB::String<char>& mDistortTable;
    const QOB::Array<NDS_mStitchDataImage>& mImages;
    const QOB::BitSet<>& mRequired;
    const QOB::Array<bool>& mHasVideo;
    const stitch::StitchConfigurations& mConfigurations;
    const StitchHandle& mHandle;
    TROV_Stitch::TROV_OptFlowStitchParams* mStitcher;
    int64 mThreadConcurrency;
    bool mAlwaysInpaint;
};

// What the video job reads; only the values behind the two setters change.
struct VideoJob {
    const ProjectFolder& mProject;
    const QOB::String<char>& mDistortTable;
    const QOB::Array<NDS_mStitchDataVideo>& mVideos;
    const QOB::BitSet<>& mRequired;
    const stitch::StitchConfigurations& mConfigurations;
    const StitchHandle& mHandle;
    TROV_VideoStitch::TROV_VideoStitchParams* mStitcher;
    int64 mThreadConcurrency;
    const VideoParamList& mHdr;
    const VideoParamList& mFov;
};

// Every required image: four sources, or four pairs for an HDR image.
// Forced inpainting initialises no configuration and stitches no image.
// result receives the library's code once every image is done.
void image_stitch_job (const ImageJob& job, int64& result);

// Every required video, after both outputs of each were erased; the HDR
// value and field of view that the library hands back are stored per video.
void video_stitch_job (const VideoJob& job, int64& result);

} // namespace ZORV::stitch_main
