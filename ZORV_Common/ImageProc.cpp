/*
 * Loads three-channel images from project files and saves them as JPEG or PNG. Saving first
 * derives the encoder option from the path's ending, so a path with another ending fails before
 * the image is written. Loading takes the bytes through the project folder and decodes them from
 * memory. The found flag set by that read decides whether a failed decode is logged as a missing
 * file or as an invalid image.
 */
#include "ImageProc.hpp"

#include "ConsistencyProc.hpp"

#include "qob_debugger.hpp"

#include <vector>

namespace ZORV {

namespace {

// OpenCV's image-writer parameters.
constexpr int JPEG_QUALITY = 1;
constexpr int PNG_COMPRESSION = 16;

// The last four characters are exactly ending.
bool ends_with (const QOB::String<char>& path, const char (&ending)[5]) {
    const QOB::int64 length = path.length ();
    if (length < 4)
        return false;
    // Letter case counts: "a.JPG" matches neither ending.
    for (QOB::int64 i = 0; i < 4; i++) {
        if (path.get (length - 4 + i) != ending[i])
            return false;
    }
    return true;
}

} // namespace

QOB::AnyRef<void> static_image_compress (const QOB::String<char>& path, const QOB::int64& quality) {
    const int q = int (quality);
    if (ends_with (path, ".jpg"))
        return QOB::AnyRef<std::vector<int>>::make (std::vector<int>{JPEG_QUALITY, q});
    if (ends_with (path, ".png")) {
        // 95 gives level 9, 100 gives 10 and is cut to 9, -20 gives -2 and is raised to 0. PNG is
        // lossless, so the level changes size and time, not pixels.
        const int c = q / 10;
        return QOB::AnyRef<std::vector<int>>::make (std::vector<int>{PNG_COMPRESSION, c < 0 ? 0 : c > 9 ? 9 : c});
    }
    dynamic_assert (false);
    __builtin_unreachable ();
}

void static_image_save (QOB::Image<QOB::Array<QOB::uint8, QOB::ARGC<3>>>& image, const QOB::String<char>& path,
                        const QOB::int64& quality) {
    const QOB::AnyRef<void> option = static_image_compress (path, quality);
    image.save_data_file (path, option);
}

QOB::Buffer<QOB::uint8> project_image_bytes (const ProjectFolder& project, const QOB::String<char>& path, bool& found) {
    const QOB::Resolution resolution = project.open_for_reading (path);
    // Only NOTHING counts as not found; every other standing goes on to load.
    found = !resolution.is (QOB::Standing::NOTHING);
    return found ? ProjectFolder::load (resolution, path) : QOB::Buffer<QOB::uint8> ();
}

void static_image_load (QOB::Image<QOB::Array<QOB::uint8, QOB::ARGC<3>>>& image, const ProjectFolder& project,
                        const QOB::String<char>& path) {
    bool found = false;
    // Outside the try, so a failure of the read itself is not logged as an invalid image.
    const QOB::Buffer<QOB::uint8> bytes = project_image_bytes (project, path, found);
    try {
        image.load_data (bytes);
    } catch (const QOB::Exception&) {
        report_unread_image (found, path);
        throw;
    }
}

void report_unread_image (const bool& found, const QOB::String<char>& path) {
    if (!found) {
        ConsistencyProc::report_missing_file (path);
        return;
    }
    QOB::console_blank_print ();
    QOB::console_error ("not a valid image : ", path);
}

} // namespace ZORV
