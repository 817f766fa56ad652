#include "project/VideosHdrParam.hpp"

#include "project/JsonFileWriter.hpp"

namespace ZORV {

void write_videos_hdr_param (const ProjectFolder& project, const QOB::String<char>& path,
                             const std::vector<VideoHdrEntry>& entries, const QOB::int64& buffer_size) {
    write_json_file (project, path, buffer_size, [&] (JsonFileWriter& rax) {
        rax.open ('{');
        rax.name ("hdr_param");
        rax.open ('[');
        for (const VideoHdrEntry& i : entries) {
            rax.element ();
            rax.open ('{');
            rax.member ("name", i.mName);
            rax.member ("value", i.mValue);
            rax.member ("fov", i.mFov);
            rax.close ('}');
        }
        rax.close (']');
        rax.close ('}');
    });
}

} // namespace ZORV
