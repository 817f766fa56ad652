/*
 * Writes the entries, in the order given, as one JSON object whose "hdr_param" array holds an
 * object for each. An empty list still gives a file with an empty array. Each open needs its
 * matching close, innermost first.
 */
#include "project/VideosHdrParam.hpp"

#include "project/JsonFileWriter.hpp"

namespace ZORV {

void write_videos_hdr_param (const ProjectFolder& project, const QOB::String<char>& path,
                             const std::vector<VideoHdrEntry>& entries, const QOB::int64& buffer_size) {
    write_json_file (project, path, buffer_size, [&] (JsonFileWriter& json) {
        json.open ('{');
        json.name ("hdr_param");
        json.open ('[');
        for (const VideoHdrEntry& i : entries) {
            json.element ();
            json.open ('{');
            json.member ("name", i.mName);
            json.member ("value", i.mValue);
            json.member ("fov", i.mFov);
            json.close ('}');
        }
        json.close (']');
        json.close ('}');
    });
}

} // namespace ZORV
