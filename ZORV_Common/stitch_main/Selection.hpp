#pragma once

// The stitching step's selection rules: the images and videos it stitches,
// the images whose configurations it builds, and the check of the paths its
// jobs hand the library, made before any job starts.

#include "containment/ProjectFolder.hpp"
#include "stitch_main/StitchRecords.hpp"

namespace ZORV::stitch_main {

// The images to stitch: those with a "dst1" whose file is missing, or
// every one with a "dst1" when always_inpaint is set. Two selected images
// with one "dst1" are refused.
QOB::BitSet<> select_images (const QOB::Array<NDS_mStitchDataImage>& images, const ProjectFolder& project,
                             const bool& always_inpaint);

// The videos to stitch: none while every named output exists, otherwise
// every video that names both outputs. An output that two selected videos
// share is refused; one video may name one output twice.
QOB::BitSet<> select_videos (const QOB::Array<NDS_mStitchDataVideo>& videos, const ProjectFolder& project);

// The images whose configurations are built: every one, or with
// always_inpaint, which stitches no image, those whose configuration a
// video names, so that the videos still have theirs.
QOB::BitSet<> configuration_images (const QOB::Array<NDS_mStitchDataImage>& images,
                                    const QOB::Array<NDS_mStitchDataVideo>& videos, const bool& always_inpaint);

// What the image job hands the library for each selected image: its
// panorama output (nothing but a regular file may stand there), its
// configuration and its sources. Forced inpainting stitches no image, so it
// hands none.
void check_image_job_paths (const QOB::Array<NDS_mStitchDataImage>& images, const QOB::BitSet<>& selection,
                            const ProjectFolder& project, const bool& always_inpaint);

// The same for each selected video: its two outputs, its sources and the
// configuration file that its "con" names. None of those inputs may name an
// output that the video job erases (any selected video's, or the mark of
// undelivered videos), spelt another way or as another name of one file.
void check_video_job_paths (const QOB::Array<NDS_mStitchDataVideo>& videos, const QOB::BitSet<>& selection,
                            const ProjectFolder& project);

} // namespace ZORV::stitch_main
