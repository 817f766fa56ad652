/*
 * Decides which images and videos the stitching step works on and checks the paths of that work.
 * The shared selection functions make the choice, and this code adds the refusal of outputs that
 * two items would both write. The resulting bit sets are then passed to the path checks, which
 * have to run before a job erases or writes a file.
 */
#include "stitch_main/Selection.hpp"

#include "stitching/Configurations.hpp"
#include "stitching/WorkSets.hpp"

#include "ConsistencyProc.hpp"
#include "containment/ProjectFolder.hpp"

namespace ZORV::stitch_main {

QOB::BitSet<> select_images (const QOB::Array<NDS_mStitchDataImage>& images, const ProjectFolder& project,
                             const bool& always_inpaint) {
    const QOB::BitSet<> ret = stitch::images_to_stitch (images, project, always_inpaint);
    const StitchRecordReader reader (project.working_path ());
    // One set spans the whole loop, so a later image is compared with the earlier ones. An image
    // that is not selected takes no part, even if it names the same output.
    QOB::Set<QOB::String<char>> seen_outputs;
    for (const int64 i : ret.iter ())
        ConsistencyProc::check_unique_output (reader.file (), images[i].mDst1, i, seen_outputs);
    return ret;
}

QOB::BitSet<> select_videos (const QOB::Array<NDS_mStitchDataVideo>& videos, const ProjectFolder& project) {
    const QOB::BitSet<> ret = stitch::videos_to_stitch (videos, project);
    const StitchRecordReader reader (project.working_path ());
    QOB::Set<QOB::String<char>> seen_outputs;
    for (const int64 i : ret.iter ()) {
        // Both outputs go into one set, so the first output of one video is also compared with the
        // second of another. The index lets a video's own repeat be told from a clash.
        ConsistencyProc::check_unique_output (reader.file (), videos[i].mDst1, i, seen_outputs);
        ConsistencyProc::check_unique_output (reader.file (), videos[i].mDst4, i, seen_outputs);
    }
    return ret;
}

QOB::BitSet<> configuration_images (const QOB::Array<NDS_mStitchDataImage>& images,
                                    const QOB::Array<NDS_mStitchDataVideo>& videos, const bool& always_inpaint) {
    if (!always_inpaint)
        return stitch::every_item (images.length ());
    QOB::Set<QOB::String<char>> video_configurations;
    // The set serves as a membership test; the stored 0 is not read.
    for (const NDS_mStitchDataVideo& i : videos)
        video_configurations.add (i.mCon, 0);
    QOB::BitSet<> ret (images.length ());
    for (int64 i = 0; i < images.length (); i++)
        ret.get (i) = video_configurations.find (images[i].mConfig) != QOB::VAR_NONE;
    return ret;
}

void check_image_job_paths (const QOB::Array<NDS_mStitchDataImage>& images, const QOB::BitSet<>& selection,
                            const ProjectFolder& project, const bool& always_inpaint) {
    if (always_inpaint)
        return;
    for (const int64 i : selection.iter ()) {
        const NDS_mStitchDataImage& image = images[i];
        project.check_output (project.working_path () + image.mDst1);
        project.check_named_input (image.mConfig);
        for (int64 k = 0; k < 4; k++)
            project.check_named_input (image.mSrc1[k]);
        // A plain image has four sources to check, an HDR image eight.
        if (!image.mHdr)
            continue;
        for (int64 k = 0; k < 4; k++)
            project.check_named_input (image.mSrc2[k]);
    }
}

void check_video_job_paths (const QOB::Array<NDS_mStitchDataVideo>& videos, const QOB::BitSet<>& selection,
                            const ProjectFolder& project) {
    // Collected from the whole selection before the loop, so a source of video 0 that names an
    // output of video 2 is refused although video 2 comes later.
    const RunOutputs outputs = stitch::video_job_outputs (videos, selection, project);
    const StitchRecordReader reader (project.working_path ());
    for (const int64 i : selection.iter ()) {
        const NDS_mStitchDataVideo& video = videos[i];
        // The project check runs first, as its result is an argument of the comparison with the
        // outputs.
        for (const QOB::String<char>* k : {&video.mSrc1, &video.mSrc2, &video.mSrc3, &video.mCon})
            outputs.check_input (reader.file (), *k, project.check_named_input (*k));
    }
}

} // namespace ZORV::stitch_main
