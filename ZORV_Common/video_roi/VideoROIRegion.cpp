#include "video_roi/VideoROIRegion.hpp"

#include "ConsistencyProc.hpp"
#include "containment/ProjectFolder.hpp"
#include "ImageProc.hpp"
#include "frame/ByteView.hpp"

#include "qob_debugger.hpp"
#include "qob_filesystem.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace ZORV {

namespace {

using QOB::int64;
using IMAGE = QOB::Image<QOB::Array<QOB::uint8, QOB::ARGC<3>>>;

// len pixels of one row, whose first and last pixels are checked, in one
// copy: the rows of both images are contiguous.
void copy_span (const IMAGE& source, const int64& x, const int64& y, IMAGE& target, const int64& tx, const int64& ty,
                const int64& len) {
    dynamic_assert (len > 0);
    const IMAGE::PIXEL& source_pixel = source.get (x, y);
    static_cast<void> (source.get (x + len - 1, y));
    IMAGE::PIXEL& target_pixel = target.get (tx, ty);
    static_cast<void> (target.get (tx + len - 1, ty));
    std::memcpy (&target_pixel, &source_pixel, std::size_t (len) * sizeof (IMAGE::PIXEL));
}

// Why the panorama at path was not read, for the failure that follows.
void report_unread_panorama (const ProjectFolder& project, const QOB::String<char>& request_file,
                             const QOB::String<char>& path, const bool& found) {
    const int64 name_length = QOB::FileSystemProc::file_name (path).length ();
    const int64 limit = project.name_limit (QOB::FileSystemProc::parent_path (path));
    if (name_length > limit) {
        ConsistencyProc::report_overlong_file_name (request_file, "panoId", name_length, limit);
        return;
    }
    report_unread_image (found, path);
}

// A region whose corners enclose no area, as the pixels it would span: its
// edges on one column are 0 wide, and corners in the wrong order make a
// height of 0 or less.
void report_empty_region (const QOB::String<char>& request_file, const int64& width, const int64& height) {
    const std::string size_text = std::to_string (width) + " x " + std::to_string (height) + " pixels";
    ConsistencyProc::report_refused_value (request_file, "rect", QOB::String<char> (size_text.c_str ()));
}

} // namespace

void VideoROIRect::compute (const QOB::Array<double, QOB::ARGC<2>>& left_upper,
                            const QOB::Array<double, QOB::ARGC<2>>& right_lower, const int64& width,
                            const int64& height, const QOB::String<char>& request_file) {
    const QOB::PIXEL panorama_size = QOB::PIXEL ({width, height});
    const QOB::PIXEL left_upper_pixel = QOB::normalized_to_pixel (left_upper[0], left_upper[1], panorama_size);
    const QOB::PIXEL right_lower_pixel = QOB::normalized_to_pixel (right_lower[0], right_lower[1], panorama_size);
    mXOffSet = left_upper_pixel[0];
    mYOffSet = right_lower_pixel[1];
    // An equal column gives the full width, which the check below refuses.
    mWidth[0] = left_upper_pixel[0] < right_lower_pixel[0]
                    ? right_lower_pixel[0] - left_upper_pixel[0]
                    : panorama_size[0] - left_upper_pixel[0] + right_lower_pixel[0];
    mWidth[1] = left_upper_pixel[1] - right_lower_pixel[1];
    const bool has_area =
        mWidth[0] > 0 && mWidth[0] < panorama_size[0] && mWidth[1] > 0 && mWidth[1] < panorama_size[1];
    if (!has_area)
        report_empty_region (request_file, left_upper_pixel[0] == right_lower_pixel[0] ? 0 : mWidth[0], mWidth[1]);
    dynamic_assert_as ("mWidth[0] > 0 && mWidth[0] < r1x[0]", mWidth[0] > 0 && mWidth[0] < panorama_size[0]);
    dynamic_assert_as ("mWidth[1] > 0 && mWidth[1] < r1x[1]", mWidth[1] > 0 && mWidth[1] < panorama_size[1]);
    dynamic_assert (mXOffSet >= 0);
    dynamic_assert (mYOffSet >= 0);
    dynamic_assert_as ("mYOffSet + mWidth[1] <= r1x[1]", mYOffSet + mWidth[1] <= panorama_size[1]);
}

void copy_video_roi (const IMAGE& panorama, const VideoROIRect& rect, IMAGE& region) {
    region.load_data (rect.mWidth[0], rect.mWidth[1]);
    // Up to the right edge, then from the left edge for a region across the
    // seam.
    const int64 before_seam = std::min (rect.mWidth[0], panorama.cx () - rect.mXOffSet);
    const int64 after_seam = rect.mWidth[0] - before_seam;
    for (int64 i = 0; i < rect.mWidth[1]; i++) {
        copy_span (panorama, rect.mXOffSet, rect.mYOffSet + i, region, 0, i, before_seam);
        if (after_seam > 0)
            copy_span (panorama, 0, rect.mYOffSet + i, region, before_seam, i, after_seam);
    }
}

void load_video_roi_panorama (const ProjectFolder& project, const QOB::String<char>& request_file,
                              const QOB::String<char>& path, IMAGE& panorama) {
    bool found = false;
    const QOB::Buffer<QOB::uint8> bytes = project_image_bytes (project, path, found);
    try {
        panorama.load_data (bytes);
    } catch (const QOB::Exception&) {
        report_unread_panorama (project, request_file, path, found);
        throw;
    }
}

void save_video_roi_image (const ProjectFolder& project, const QOB::String<char>& request_file, IMAGE& region,
                           const QOB::String<char>& path) {
    // The folder is checked as its limit is asked.
    const int64 limit = project.name_limit (QOB::FileSystemProc::parent_path (path));
    ConsistencyProc::report_overlong_file_name (request_file, "panoId", QOB::FileSystemProc::file_name (path).length (),
                                                limit);
    // Encoded here and saved through the project, so the save cannot be
    // led out of it.
    const QOB::Buffer<QOB::uint8> encoded = static_image_encode (region, path, static_image_compress (path, 100));
    project.save (path, byte_view (encoded));
}

} // namespace ZORV
