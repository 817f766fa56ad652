/*
 * Carries one list of bare file names through the filing of videos: the names are linked from
 * caches/videos/ into results/videos/ and written, with a folder prefix, into an upload manifest.
 * The names come from the stitch records or from a request file. Links and manifest are made by
 * separate calls, so a step must pass both the same list for them to agree.
 */
#include "filing/DeliveredVideos.hpp"
#include "filing/VideoDeliveryNodes.hpp"

#include "ConsistencyProc.hpp"
#include "filing/ResultLinks.hpp"
#include "filing/UploadManifest.hpp"

#include "qob_debugger.hpp"
#include "qob_filesystem.hpp"

namespace ZORV {

QOB::ArrayList<QOB::String<char>> enum_stitch_data_videos (const std::vector<StitchedVideoOutputs>& videos,
                                                           const bool& any_stitched) {
    // Room for every name at once, as the list would otherwise grow.
    QOB::ArrayList<QOB::String<char>> ret (QOB::int64 (4 * videos.size ()));
    // This flag alone decides whether there is a list: without it even complete records yield no
    // names.
    if (!any_stitched)
        return ret;
    for (const StitchedVideoOutputs& i : videos) {
        // One empty output drops the whole record: of the records (x/a.mp4, x/b.mp4) and (x/c.mp4,
        // empty) the list keeps a.mp4 and b.mp4.
        if (i.mDst1.empty () || i.mDst4.empty ())
            continue;
        ret.add (QOB::FileSystemProc::file_name (i.mDst1));
        ret.add (QOB::FileSystemProc::file_name (i.mDst4));
    }
    // Added once after the loop, even where every record was skipped.
    ret.add (QOB::String<char> (QOB::Plain<char> ("videos_hdr_param.json")));
    return ret;
}

void link_delivered_videos (const ProjectFolder& project, const QOB::ArrayList<QOB::String<char>>& names,
                            const QOB::String<char>& refusal_file) {
    link_result_files (project, "caches/videos/", "results/videos/", names, refusal_file);
}

// With part 6 and the name a.mp4, caches/upload.part6.json gets one entry, videos/a.mp4.
void write_video_manifest (const ProjectFolder& project, const QOB::int64& part,
                           const QOB::ArrayList<QOB::String<char>>& names, const QOB::int64& clazz,
                           const QOB::int64& buffer_size) {
    std::vector<UploadEntry> entries;
    add_upload_entries (entries, "videos/", names, clazz);
    // Sized from the working path, however long it is.
    const QOB::String<char> manifest_path = project.working_path () + QOB::Plain<char> ("caches/upload.part") +
                                            QOB::String<char>::make (part) + QOB::Plain<char> (".json");
    write_upload_manifest (project, manifest_path, entries, buffer_size);
}

void report_overlong_names (const ProjectFolder& project, const QOB::ArrayList<QOB::String<char>>& names,
                            const QOB::String<char>& request_file) {
    const QOB::int64 name_limit = project.name_limit (project.working_path () + QOB::Plain<char> ("caches/videos"));
    // Such a name is then missing from caches/videos/: the request is what
    // was wrong, not the program that should have written it.
    for (const QOB::String<char>& i : names)
        ConsistencyProc::report_overlong_file_name (request_file, "name", i.length (), name_limit);
}

void file_requested_videos (const ProjectFolder& project, const QOB::ArrayList<QOB::String<char>>& names,
                            const QOB::Plain<char>& request_file) {
    const QOB::String<char> request_path = project.working_path () + request_file;
    // The report must come before the linking, which fails at the first name without a file and
    // would then blame the cache file rather than the request.
    report_overlong_names (project, names, request_path);
    link_delivered_videos (project, names, request_path);
}

} // namespace ZORV
