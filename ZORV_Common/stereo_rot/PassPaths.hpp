#pragma once

// The check of the paths that the stereo-rotation passes hand the library,
// made before any pass starts. The sets the passes work on are those of
// every stitching step (stitching/WorkSets.hpp, stitching/Configurations.hpp).

#include "containment/ProjectFolder.hpp"
#include "stitching/StereoRotRecords.hpp"

namespace ZORV::stereo_rot {

// What the image passes hand the library for the required images: each
// panorama output (nothing but a regular file may stand there), each
// configuration and the sources its kind passes (six, or eighteen for an
// HDR set), and the folder "caches/" that the stitcher is initialised with.
// An input that is there must be a regular file inside the project; an
// empty text names the working folder and is passed as it is.
void check_image_pass_paths (const QOB::Array<NDS_mStitchDataImage>& images, const QOB::BitSet<>& required,
                             const ProjectFolder& project);

// The same for the required videos: both outputs, the two sources passed,
// the configuration file that "con" names, and "caches/"; and none of those
// inputs names an output that the video pass erases (as the stitching step
// checks its own).
void check_video_pass_paths (const QOB::Array<NDS_mStitchDataVideo>& videos, const QOB::BitSet<>& required,
                             const ProjectFolder& project);

} // namespace ZORV::stereo_rot
