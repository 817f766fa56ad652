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
    const IMAGE::PIXEL& r1x = source.get (x, y);
    static_cast<void> (source.get (x + len - 1, y));
    IMAGE::PIXEL& r2x = target.get (tx, ty);
    static_cast<void> (target.get (tx + len - 1, ty));
    std::memcpy (&r2x, &r1x, std::size_t (len) * sizeof (IMAGE::PIXEL));
}

// Why the panorama at path was not read, for the failure that follows.
void report_unread_panorama (const ProjectFolder& project, const QOB::String<char>& request_file,
                             const QOB::String<char>& path, const bool& found) {
    const int64 r1x = QOB::FileSystemProc::file_name (path).length ();
    const int64 r2x = project.name_limit (QOB::FileSystemProc::parent_path (path));
    if (r1x > r2x) {
        ConsistencyProc::report_overlong_file_name (request_file, "panoId", r1x, r2x);
        return;
    }
    report_unread_image (found, path);
}

// A region whose corners enclose no area, as the pixels it would span: its
// edges on one column are 0 wide, and corners in the wrong order make a
// height of 0 or less.
void report_empty_region (const QOB::String<char>& request_file, const int64& width, const int64& height) {
    const std::string r1x = std::to_string (width) + " x " + std::to_string (height) + " pixels";
    ConsistencyProc::report_refused_value (request_file, "rect", QOB::String<char> (r1x.c_str ()));
}

} // namespace

void VideoROIRect::compute (const QOB::Array<double, QOB::ARGC<2>>& left_upper,
                            const QOB::Array<double, QOB::ARGC<2>>& right_lower, const int64& width,
                            const int64& height, const QOB::String<char>& request_file) {
    const QOB::PIXEL r1x = QOB::PIXEL ({width, height});
    const QOB::PIXEL r2x = QOB::normalized_to_pixel (left_upper[0], left_upper[1], r1x);
    const QOB::PIXEL r3x = QOB::normalized_to_pixel (right_lower[0], right_lower[1], r1x);
    mXOffSet = r2x[0];
    mYOffSet = r3x[1];
    // An equal column gives the full width, which the check below refuses.
    mWidth[0] = r2x[0] < r3x[0] ? r3x[0] - r2x[0] : r1x[0] - r2x[0] + r3x[0];
    mWidth[1] = r2x[1] - r3x[1];
    const bool r4x = mWidth[0] > 0 && mWidth[0] < r1x[0] && mWidth[1] > 0 && mWidth[1] < r1x[1];
    if (!r4x)
        report_empty_region (request_file, r2x[0] == r3x[0] ? 0 : mWidth[0], mWidth[1]);
    dynamic_assert_as ("mWidth[0] > 0 && mWidth[0] < r1x[0]", mWidth[0] > 0 && mWidth[0] < r1x[0]);
    dynamic_assert_as ("mWidth[1] > 0 && mWidth[1] < r1x[1]", mWidth[1] > 0 && mWidth[1] < r1x[1]);
    dynamic_assert (mXOffSet >= 0);
    dynamic_assert (mYOffSet >= 0);
    dynamic_assert_as ("mYOffSet + mWidth[1] <= r1x[1]", mYOffSet + mWidth[1] <= r1x[1]);
}

void copy_video_roi (const IMAGE& panorama, const VideoROIRect& rect, IMAGE& region) {
    region.load_data (rect.mWidth[0], rect.mWidth[1]);
    // Up to the right edge, then from the left edge for a region across the
    // seam.
    const int64 r1x = std::min (rect.mWidth[0], panorama.cx () - rect.mXOffSet);
    const int64 r2x = rect.mWidth[0] - r1x;
    for (int64 i = 0; i < rect.mWidth[1]; i++) {
        copy_span (panorama, rect.mXOffSet, rect.mYOffSet + i, region, 0, i, r1x);
        if (r2x > 0)
            copy_span (panorama, 0, rect.mYOffSet + i, region, r1x, i, r2x);
    }
}

void load_video_roi_panorama (const ProjectFolder& project, const QOB::String<char>& request_file,
                              const QOB::String<char>& path, IMAGE& panorama) {
    bool r1x = false;
    const QOB::Buffer<QOB::uint8> r2x = project_image_bytes (project, path, r1x);
    try {
        panorama.load_data (r2x);
    } catch (const QOB::Exception&) {
        report_unread_panorama (project, request_file, path, r1x);
        throw;
    }
}

void save_video_roi_image (const ProjectFolder& project, const QOB::String<char>& request_file, IMAGE& region,
                           const QOB::String<char>& path) {
    // The folder is checked as its limit is asked.
    const int64 r1x = project.name_limit (QOB::FileSystemProc::parent_path (path));
    ConsistencyProc::report_overlong_file_name (request_file, "panoId", QOB::FileSystemProc::file_name (path).length (),
                                                r1x);
    // Encoded here and saved through the project, so the save cannot be
    // led out of it.
    const QOB::Buffer<QOB::uint8> r2x = static_image_encode (region, path, static_image_compress (path, 100));
    project.save (path, byte_view (r2x));
}

} // namespace ZORV
