/*
 * Collects upload entries in memory, then writes them as one JSON object whose "upload" array
 * holds an object per entry, in list order.
 */
#include "filing/UploadManifest.hpp"

#include "project/JsonFileWriter.hpp"

namespace ZORV {

// The folder must bring its own slash: "videos/" and a.mp4 give videos/a.mp4. Existing entries
// stay, so several calls can fill one list.
void add_upload_entries (std::vector<UploadEntry>& entries, const QOB::Plain<char>& folder,
                         const QOB::ArrayList<QOB::String<char>>& names, const QOB::int64& clazz) {
    const QOB::String<char> prefix = QOB::String<char> (folder);
    for (const QOB::String<char>& i : names)
        entries.push_back (UploadEntry{prefix + i, clazz});
}

void write_upload_manifest (const ProjectFolder& project, const QOB::String<char>& path,
                            const std::vector<UploadEntry>& entries, const QOB::int64& buffer_size) {
    write_json_file (project, path, buffer_size, [&] (JsonFileWriter& writer) {
        writer.open ('{');
        writer.name ("upload");
        writer.open ('[');
        for (const UploadEntry& i : entries) {
            writer.element ();
            writer.open ('{');
            // The local text is widened first, then turned into UTF-8.
            writer.member ("file", QOB::StringProc::cvt_u16s_u8s (QOB::StringProc::cvt_as_ws (i.mFile)));
            writer.member ("clazz", i.mClazz);
            writer.close ('}');
        }
        writer.close (']');
        writer.close ('}');
    });
}

} // namespace ZORV
