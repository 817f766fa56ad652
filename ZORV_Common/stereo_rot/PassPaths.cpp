#include "stereo_rot/PassPaths.hpp"

#include "ConsistencyProc.hpp"
#include "containment/Containment.hpp"
#include "stitching/WorkSets.hpp"

namespace ZORV::stereo_rot {

namespace {

void check_library_inputs (const QOB::String<char>& working_path,
                           const QOB::Array<QOB::String<char>, QOB::ARGC<6>>& sources) {
    for (int64 i = 0; i < sources.length (); i++)
        Containment::check_named_input (working_path, sources[i]);
}

// The stitchers are initialised with this folder for their tables.
void check_table_folder (const QOB::String<char>& working_path) {
    Containment::check_folder (working_path, working_path + QOB::Plain<char> ("caches/"));
}

} // namespace

void check_image_pass_paths (const QOB::Array<NDS_mStitchDataImage>& images, const QOB::BitSet<>& required,
                             const QOB::String<char>& working_path) {
    if (required.length () == 0)
        return;
    check_table_folder (working_path);
    for (const int64 i : required.iter ()) {
        const NDS_mStitchDataImage& r1x = images[i];
        Containment::check_output (working_path, working_path + r1x.mDst1);
        Containment::check_named_input (working_path, r1x.mConfig);
        check_library_inputs (working_path, r1x.mSrc1);
        if (!r1x.mHdr)
            continue;
        check_library_inputs (working_path, r1x.mSrc2);
        check_library_inputs (working_path, r1x.mSrc3);
    }
}

void check_video_pass_paths (const QOB::Array<NDS_mStitchDataVideo>& videos, const QOB::BitSet<>& required,
                             const QOB::String<char>& working_path) {
    if (required.length () == 0)
        return;
    check_table_folder (working_path);
    const RunOutputs r2x = stitch::video_job_outputs (videos, required, working_path);
    const StitchRecordReader r3x (working_path);
    for (const int64 i : required.iter ()) {
        const NDS_mStitchDataVideo& r1x = videos[i];
        Containment::check_output (working_path, working_path + r1x.mDst1);
        Containment::check_output (working_path, working_path + r1x.mDst4);
        for (const QOB::String<char>* k : {&r1x.mSrc1, &r1x.mSrc3, &r1x.mCon}) {
            Containment::check_named_input (working_path, *k);
            r2x.check_input (r3x.file (), *k);
        }
    }
}

} // namespace ZORV::stereo_rot
