/*
 * Streams the image list through the shared JSON writer in one pass; the file is saved only after
 * the callback returns, so an exception midway leaves the old one in place.
 */
#include "project/ImagesJson.hpp"

#include "project/JsonFileWriter.hpp"

namespace ZORV {

void write_images_json (const ProjectFolder& project, const QOB::String<char>& path,
                        const std::vector<ImageListEntry>& entries, const QOB::int64& buffer_size) {
    write_json_file (project, path, buffer_size, [&] (JsonFileWriter& json) {
        json.open ('{');
        json.name ("images");
        json.open ('[');
        for (std::size_t i = 0; i < entries.size (); i++) {
            const ImageListEntry& entry = entries[i];
            json.element ();
            json.open ('{');
            // The cast selects the int64 overload of member; a bare size_t would be ambiguous
            // between the int64, bool, float and double ones.
            json.member ("id", QOB::int64 (i));
            json.member ("uuid", entry.mUuid);
            json.member ("raw1_image", entry.mRaw1);
            json.member ("raw2_image", entry.mRaw2);
            json.member ("is_main", entry.mIsMain);
            json.member ("inpaint", entry.mInpaint);
            json.member ("remove_people", false);
            json.close ('}');
        }
        json.close (']');
        json.close ('}');
    });
}

} // namespace ZORV
