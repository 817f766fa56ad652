#pragma once

// The three library passes of the stereo-rotation step: stitching the
// images, the ISP pass over them, and stitching the videos. Each pass
// initialises its stitcher for the configurations its items use, then works
// through the items on a pool of one worker, so the library is never called
// from two threads at once, and ends with the library's code.

#include "containment/ProjectFolder.hpp"
#include "native/StereoRotStitchHandle.hpp"
#include "stitching/Configurations.hpp"
#include "stitching/StereoRotRecords.hpp"
#include "stitching/VideoParamList.hpp"

#include "qob_debugger.hpp"

namespace ZORV::stereo_rot {

// What the image passes read; all of it stays unchanged while they run.
struct ImagePassInput {
    const ProjectFolder& mProject;
    const QOB::Array<NDS_mStitchDataImage>& mImages;
    const QOB::BitSet<>& mRequired;
    const QOB::Array<bool>& mHasVideo;
    const QOB::AutoRef<StereoRotStitchHandle>& mHandle;
    const OptFlowStitcherRef& mStitcher;
};

// What the video pass reads; only the values behind the two setters change.
struct VideoPassInput {
    const ProjectFolder& mProject;
    const QOB::Array<NDS_mStitchDataVideo>& mVideos;
    const QOB::BitSet<>& mRequired;
    const stitch::StitchConfigurations& mConfigurations;
    const QOB::AutoRef<StereoRotStitchHandle>& mHandle;
    const VideoStitcherRef& mStitcher;
    const VideoParamList& mHdr;
    const VideoParamList& mFov;
};

// Every required image: 6 sources, or 18 for an HDR set. result receives the
// library's code once every image is done.
void image_stitch_job (const ImagePassInput& input, const stitch::StitchConfigurations& configurations, int64& result);

// Every required HDR image without a video goes through the ISP entry.
void isp_job (const ImagePassInput& input, int64& result);

// Every required video, after both outputs of each were erased; the HDR
// value and field of view that the library hands back are stored per video.
void video_stitch_job (const VideoPassInput& input, int64& result);

} // namespace ZORV::stereo_rot
