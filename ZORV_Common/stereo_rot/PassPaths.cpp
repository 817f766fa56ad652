/*
 * Checks, before a pass starts, the paths that will be handed to the native library as plain text.
 * Both functions do nothing when no item is required; otherwise they check the table folder and
 * then the required records only. The video check also compares the inputs with the outputs that
 * its job erases.
 */
#include "stereo_rot/PassPaths.hpp"

#include "ConsistencyProc.hpp"
#include "containment/ProjectFolder.hpp"
#include "stitching/WorkSets.hpp"

namespace ZORV::stereo_rot {

namespace {

void check_library_inputs (const ProjectFolder& project, const QOB::Array<QOB::String<char>, QOB::ARGC<6>>& sources) {
    for (int64 i = 0; i < sources.length (); i++)
        project.check_named_input (sources[i]);
}

// The stitchers are initialised with this folder for their tables.
void check_table_folder (const ProjectFolder& project) {
    project.check_folder (project.working_path () + QOB::Plain<char> ("caches/"));
}

} // namespace

void check_image_pass_paths (const QOB::Array<NDS_mStitchDataImage>& images, const QOB::BitSet<>& required,
                             const ProjectFolder& project) {
    if (required.length () == 0)
        return;
    check_table_folder (project);
    for (const int64 i : required.iter ()) {
        const NDS_mStitchDataImage& image = images[i];
        project.check_output (project.working_path () + image.mDst1);
        project.check_named_input (image.mConfig);
        check_library_inputs (project, image.mSrc1);
        // A plain image passes only its first six sources. An HDR one goes on to the other two
        // sets, 6 + 6 + 6 = 18 in all.
        if (!image.mHdr)
            continue;
        check_library_inputs (project, image.mSrc2);
        check_library_inputs (project, image.mSrc3);
    }
}

void check_video_pass_paths (const QOB::Array<NDS_mStitchDataVideo>& videos, const QOB::BitSet<>& required,
                             const ProjectFolder& project) {
    if (required.length () == 0)
        return;
    check_table_folder (project);
    // The outputs of all the required videos are gathered before the first input is looked at, so
    // an input that names the output of another video is caught too, whichever of the two comes
    // first.
    const RunOutputs outputs = stitch::video_job_outputs (videos, required, project);
    const StitchRecordReader reader (project.working_path ());
    for (const int64 i : required.iter ()) {
        const NDS_mStitchDataVideo& video = videos[i];
        for (const QOB::String<char>* k : {&video.mSrc1, &video.mSrc3, &video.mCon})
            outputs.check_input (reader.file (), *k, project.check_named_input (*k));
    }
}

} // namespace ZORV::stereo_rot
