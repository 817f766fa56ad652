#pragma once

// "extras/image-ROI.json", written by an earlier stage: the panoramas to work
// on and their regions, read by the image region repair and image filter
// steps. Absent, null or unreadable members give their default (0, empty).

#include "containment/ProjectFolder.hpp"
#include "qob_serialization.hpp"

#include <array>

namespace ZORV {

inline constexpr char IMAGE_ROI_FILE[] = "extras/image-ROI.json";

// One region of a panorama, in its pixels, as read.
struct ImageROIRect {
    QOB::int64 mX = 0;
    QOB::int64 mY = 0;
    QOB::int64 mWidth = 0;
    QOB::int64 mHeight = 0;
};

// The parsed IMAGE_ROI_FILE of the project; a missing file or text
// that is not JSON fails, naming the file.
QOB::JsonParser load_image_roi_json (const ProjectFolder& project);

// The elements of "images", in order; none when it is absent or no array.
QOB::Array<QOB::JsonParser> image_roi_requests (const QOB::JsonParser& root);

// "panoId" in the local code page; one that is not valid UTF-8 or does not
// convert is refused, naming file.
QOB::String<char> image_roi_pano_id (const QOB::String<char>& file, const QOB::JsonParser& request);

// "x" and "y" of "resolution".
std::array<QOB::int64, 2> image_roi_resolution (const QOB::JsonParser& request);

// The elements of "rect", in order; none when it is absent or no array.
QOB::Array<QOB::JsonParser> image_roi_rect_list (const QOB::JsonParser& request);

// "x", "y", "width" and "height" of one element of "rect".
ImageROIRect image_roi_rect (const QOB::JsonParser& rect);

// Logs the refusal of a request whose "rect" holds count regions, naming
// file, before the reader's own check fails.
void report_refused_regions (const QOB::String<char>& file, const QOB::int64& count);

// A whole integer member of a request; 0 by default.
QOB::int64 image_roi_integer (const QOB::JsonParser& request, const QOB::Plain<QOB::uint8>& key);

} // namespace ZORV
