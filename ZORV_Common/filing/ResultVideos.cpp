/*
 * Files the stitched videos as results: the names taken from the stitch records feed both the
 * links into results/videos/ and the entries of the upload manifest. An old output has to be
 * erased before it is written again, because the filing goes by name and cannot tell a file of
 * this run from an earlier one.
 */
#include "filing/ResultVideos.hpp"

#include "ConsistencyProc.hpp"
#include "filing/ResultLinks.hpp"
#include "filing/UploadManifest.hpp"

#include "qob_filesystem.hpp"

namespace ZORV {

QOB::ArrayList<QOB::String<char>> enum_stitch_data_videos (const std::vector<StitchedVideoOutputs>& videos,
                                                           const bool& any_stitched) {
    // Room for every name at once, as the list would otherwise grow.
    QOB::ArrayList<QOB::String<char>> ret (QOB::int64 (4 * videos.size ()));
    if (!any_stitched)
        return ret;
    for (const StitchedVideoOutputs& i : videos) {
        // A record counts only with both outputs, so each one adds two names or none.
        if (i.mDst1.empty () || i.mDst4.empty ())
            continue;
        ret.add (QOB::FileSystemProc::file_name (i.mDst1));
        ret.add (QOB::FileSystemProc::file_name (i.mDst4));
    }
    ret.add (QOB::String<char> (QOB::Plain<char> ("videos_hdr_param.json")));
    return ret;
}

void erase_stale_video (const QOB::String<char>& working_path, const QOB::String<char>& output) {
    ConsistencyProc::erase_project_file (working_path, output);
    // The disk is asked afresh after the erase: what matters is that nothing stands at the path,
    // whether it was removed just now or never existed.
    const bool erased = !QOB::FileSystemProc::find_file (output);
    if (!erased)
        QOB::console_error ("stale result not erased : ", output);
    dynamic_assert (erased);
}

void link_result_videos (const QOB::String<char>& working_path, const QOB::ArrayList<QOB::String<char>>& names) {
    link_result_files (working_path, "caches/videos/", "results/videos/", names,
                       working_path + QOB::Plain<char> ("caches/stitch_data.json"));
}

void write_upload_part6 (const QOB::String<char>& working_path, const QOB::ArrayList<QOB::String<char>>& names,
                         const QOB::int64& buffer_size) {
    std::vector<UploadEntry> rax;
    add_upload_entries (rax, "videos/", names, 11);
    write_upload_manifest (working_path, working_path + QOB::Plain<char> ("caches/upload.part6.json"), rax,
                           buffer_size);
}

} // namespace ZORV
