/*
 * Hands the video folders and the manifest path to shared helpers; both functions need the same
 * names for the manifest to match the links.
 */
#include "VideoDelivery.hpp"

#include "ResultLinks.hpp"
#include "UploadManifest.hpp"

namespace ZORV {

void link_delivered_videos (const QOB::String<char>& working_path, const QOB::ArrayList<QOB::String<char>>& names,
                            const QOB::String<char>& request_file) {
    link_result_files (working_path, "caches/videos/", "results/videos/", names, request_file);
}

void write_upload_part10 (const QOB::String<char>& working_path, const QOB::ArrayList<QOB::String<char>>& names,
                          const QOB::int64& clazz, const QOB::int64& buffer_size) {
    std::vector<UploadEntry> rax;
    // A name a.mp4 is listed as videos/a.mp4, which is its link results/videos/a.mp4 without the
    // leading results/.
    add_upload_entries (rax, "videos/", names, clazz);
    write_upload_manifest (working_path, working_path + QOB::Plain<char> ("caches/upload.part10.json"), rax,
                           buffer_size);
}

} // namespace ZORV
