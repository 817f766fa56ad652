#pragma once

// What the passes of both stitching steps work on, derived from the
// records of either step (any record type with the members named): which
// images have a video, and the images and videos still to stitch.

#include "containment/ProjectFolder.hpp"
#include "filing/ResultLinks.hpp"
#include "filing/RunOutputs.hpp"
#include "project/UnfinishedVideos.hpp"

#include "qob_array.hpp"
#include "qob_filesystem.hpp"

namespace ZORV::stitch {

using QOB::int64;
using QOB::uint8;

// Each video name ("mName") with the index of its first video.
template <class VIDEO>
QOB::Set<QOB::String<uint8>> video_mapping_set (const QOB::Array<VIDEO>& videos) {
    QOB::Set<QOB::String<uint8>> ret (videos.length ());
    for (int64 i = 0; i < videos.length (); i++)
        ret.add (videos[i].mName, i);
    return ret;
}

// Per image: a video of the same name exists (exact bytes, empty names
// included).
template <class IMAGE>
QOB::Array<bool> image_has_video (const QOB::Array<IMAGE>& images, const QOB::Set<QOB::String<uint8>>& mapping) {
    QOB::Array<bool> ret (images.length ());
    for (int64 i = 0; i < images.length (); i++)
        ret[i] = mapping.find (images[i].mName) != QOB::VAR_NONE;
    return ret;
}

// The images whose output ("mDst1") is named but is no file yet (a folder
// in its place is no panorama), or with every_named, every image whose
// output is named.
template <class IMAGE>
QOB::BitSet<> images_to_stitch (const QOB::Array<IMAGE>& images, const ProjectFolder& project,
                                const bool& every_named) {
    QOB::BitSet<> ret (images.length ());
    for (int64 i = 0; i < images.length (); i++) {
        const QOB::String<char>& output = images[i].mDst1;
        if (!output.empty () && (every_named || !project.has_file (project.working_path () + output)))
            ret.get (i) = true;
    }
    return ret;
}

// Videos are stitched all together: when one video with both outputs
// ("mDst1", "mDst4") named lacks either file, or an earlier run left its
// videos undelivered, every video with both outputs named; otherwise none.
template <class VIDEO>
QOB::BitSet<> videos_to_stitch (const QOB::Array<VIDEO>& videos, const ProjectFolder& project) {
    QOB::BitSet<> ret (videos.length ());
    bool stitch_all = videos_unfinished (project);
    for (const VIDEO& i : videos) {
        if (i.mDst1.empty () || i.mDst4.empty ())
            continue;
        if (!project.has_file (project.working_path () + i.mDst1) ||
            !project.has_file (project.working_path () + i.mDst4))
            stitch_all = true;
    }
    if (!stitch_all)
        return ret;
    for (int64 i = 0; i < videos.length (); i++) {
        if (!videos[i].mDst1.empty () && !videos[i].mDst4.empty ())
            ret.get (i) = true;
    }
    return ret;
}

// What the video job of a run erases and writes: both outputs of every
// video to stitch, each checked as an output the library writes, and the
// mark of its undelivered videos.
template <class VIDEO>
RunOutputs video_job_outputs (const QOB::Array<VIDEO>& videos, const QOB::BitSet<>& required,
                              const ProjectFolder& project) {
    RunOutputs ret (project);
    for (const int64 i : required.iter ()) {
        for (const QOB::String<char>* k : {&videos[i].mDst1, &videos[i].mDst4}) {
            if (!k->empty ())
                ret.add (*k, project.check_output (project.working_path () + *k));
        }
    }
    ret.add (unfinished_videos_mark ());
    return ret;
}

// Erases both outputs of every video to stitch, before anything of the
// video pass can fail, so that a pass that stops early or a call that
// writes nothing leaves no earlier video to be filed.
template <class VIDEO>
void erase_stale_outputs (const QOB::Array<VIDEO>& videos, const QOB::BitSet<>& required,
                          const ProjectFolder& project) {
    for (const int64 i : required.iter ()) {
        erase_result_file (project, project.working_path () + videos[i].mDst1);
        erase_result_file (project, project.working_path () + videos[i].mDst4);
    }
}

} // namespace ZORV::stitch
