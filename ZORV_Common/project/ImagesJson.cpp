#include "project/ImagesJson.hpp"

#include "project/JsonFileWriter.hpp"

namespace ZORV {

void write_images_json (const ProjectFolder& project, const QOB::String<char>& path,
                        const std::vector<ImageListEntry>& entries, const QOB::int64& buffer_size) {
    write_json_file (project, path, buffer_size, [&] (JsonFileWriter& rax) {
        rax.open ('{');
        rax.name ("images");
        rax.open ('[');
        for (std::size_t i = 0; i < entries.size (); i++) {
            const ImageListEntry& r1x = entries[i];
            rax.element ();
            rax.open ('{');
            rax.member ("id", QOB::int64 (i));
            rax.member ("uuid", r1x.mUuid);
            rax.member ("raw1_image", r1x.mRaw1);
            rax.member ("raw2_image", r1x.mRaw2);
            rax.member ("is_main", r1x.mIsMain);
            rax.member ("inpaint", r1x.mInpaint);
            rax.member ("remove_people", false);
            rax.close ('}');
        }
        rax.close (']');
        rax.close ('}');
    });
}

} // namespace ZORV
