#include "stitch_main/Selection.hpp"

#include "stitching/Configurations.hpp"
#include "stitching/WorkSets.hpp"

#include "ConsistencyProc.hpp"
#include "containment/ProjectFolder.hpp"

namespace ZORV::stitch_main {

QOB::BitSet<> select_images (const QOB::Array<NDS_mStitchDataImage>& images, const ProjectFolder& project,
                             const bool& always_inpaint) {
    const QOB::BitSet<> ret = stitch::images_to_stitch (images, project, always_inpaint);
    const StitchRecordReader r1x (project.working_path ());
    QOB::Set<QOB::String<char>> rax;
    for (const int64 i : ret.iter ())
        ConsistencyProc::check_unique_output (r1x.file (), images[i].mDst1, i, rax);
    return ret;
}

QOB::BitSet<> select_videos (const QOB::Array<NDS_mStitchDataVideo>& videos, const ProjectFolder& project) {
    const QOB::BitSet<> ret = stitch::videos_to_stitch (videos, project);
    const StitchRecordReader r1x (project.working_path ());
    QOB::Set<QOB::String<char>> rax;
    for (const int64 i : ret.iter ()) {
        ConsistencyProc::check_unique_output (r1x.file (), videos[i].mDst1, i, rax);
        ConsistencyProc::check_unique_output (r1x.file (), videos[i].mDst4, i, rax);
    }
    return ret;
}

QOB::BitSet<> configuration_images (const QOB::Array<NDS_mStitchDataImage>& images,
                                    const QOB::Array<NDS_mStitchDataVideo>& videos, const bool& always_inpaint) {
    if (!always_inpaint)
        return stitch::every_item (images.length ());
    QOB::Set<QOB::String<char>> rax;
    for (const NDS_mStitchDataVideo& i : videos)
        rax.add (i.mCon, 0);
    QOB::BitSet<> ret (images.length ());
    for (int64 i = 0; i < images.length (); i++)
        ret.get (i) = rax.find (images[i].mConfig) != QOB::VAR_NONE;
    return ret;
}

void check_image_job_paths (const QOB::Array<NDS_mStitchDataImage>& images, const QOB::BitSet<>& selection,
                            const ProjectFolder& project, const bool& always_inpaint) {
    if (always_inpaint)
        return;
    for (const int64 i : selection.iter ()) {
        const NDS_mStitchDataImage& r1x = images[i];
        project.check_output (project.working_path () + r1x.mDst1);
        project.check_named_input (r1x.mConfig);
        for (int64 k = 0; k < 4; k++)
            project.check_named_input (r1x.mSrc1[k]);
        if (!r1x.mHdr)
            continue;
        for (int64 k = 0; k < 4; k++)
            project.check_named_input (r1x.mSrc2[k]);
    }
}

void check_video_job_paths (const QOB::Array<NDS_mStitchDataVideo>& videos, const QOB::BitSet<>& selection,
                            const ProjectFolder& project) {
    const RunOutputs r2x = stitch::video_job_outputs (videos, selection, project);
    const StitchRecordReader r3x (project.working_path ());
    for (const int64 i : selection.iter ()) {
        const NDS_mStitchDataVideo& r1x = videos[i];
        for (const QOB::String<char>* k : {&r1x.mSrc1, &r1x.mSrc2, &r1x.mSrc3, &r1x.mCon})
            r2x.check_input (r3x.file (), *k, project.check_named_input (*k));
    }
}

} // namespace ZORV::stitch_main
