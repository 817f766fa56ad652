#include "stitch_main/Selection.hpp"

#include "stitching/Configurations.hpp"
#include "stitching/WorkSets.hpp"

#include "ConsistencyProc.hpp"
#include "containment/Containment.hpp"

namespace ZORV::stitch {

QOB::BitSet<> select_images (const QOB::Array<NDS_mStitchDataImage>& images, const QOB::String<char>& working_path,
                             const bool& always_inpaint) {
    const QOB::BitSet<> ret = images_to_stitch (images, working_path, always_inpaint);
    const StitchRecordReader r1x (working_path);
    QOB::Set<QOB::String<char>> rax;
    for (const int64 i : ret.iter ())
        ConsistencyProc::check_unique_output (r1x.file (), images[i].mDst1, i, rax);
    return ret;
}

QOB::BitSet<> select_videos (const QOB::Array<NDS_mStitchDataVideo>& videos, const QOB::String<char>& working_path) {
    const QOB::BitSet<> ret = videos_to_stitch (videos, working_path);
    const StitchRecordReader r1x (working_path);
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
        return every_item (images.length ());
    QOB::Set<QOB::String<char>> rax;
    for (const NDS_mStitchDataVideo& i : videos)
        rax.add (i.mCon, 0);
    QOB::BitSet<> ret (images.length ());
    for (int64 i = 0; i < images.length (); i++)
        ret.get (i) = rax.find (images[i].mConfig) != QOB::VAR_NONE;
    return ret;
}

void check_image_job_paths (const QOB::Array<NDS_mStitchDataImage>& images, const QOB::BitSet<>& selection,
                            const QOB::String<char>& working_path, const bool& always_inpaint) {
    if (always_inpaint)
        return;
    for (const int64 i : selection.iter ()) {
        const NDS_mStitchDataImage& r1x = images[i];
        Containment::check_output (working_path, working_path + r1x.mDst1);
        Containment::check_named_input (working_path, r1x.mConfig);
        for (int64 k = 0; k < 4; k++)
            Containment::check_named_input (working_path, r1x.mSrc1[k]);
        if (!r1x.mHdr)
            continue;
        for (int64 k = 0; k < 4; k++)
            Containment::check_named_input (working_path, r1x.mSrc2[k]);
    }
}

void check_video_job_paths (const QOB::Array<NDS_mStitchDataVideo>& videos, const QOB::BitSet<>& selection,
                            const QOB::String<char>& working_path) {
    const RunOutputs r2x = video_job_outputs (videos, selection, working_path);
    const StitchRecordReader r3x (working_path);
    for (const int64 i : selection.iter ()) {
        const NDS_mStitchDataVideo& r1x = videos[i];
        Containment::check_output (working_path, working_path + r1x.mDst1);
        Containment::check_output (working_path, working_path + r1x.mDst4);
        for (const QOB::String<char>* k : {&r1x.mSrc1, &r1x.mSrc2, &r1x.mSrc3, &r1x.mCon}) {
            Containment::check_named_input (working_path, *k);
            r2x.check_input (r3x.file (), *k);
        }
    }
}

} // namespace ZORV::stitch
