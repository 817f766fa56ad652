/*
 * Walks the parsed region requests one level at a time, from root to requests to rectangles to
 * integers, and hands numbers on without a range check, so callers have to test sign and size
 * themselves.
 */
#include "project/ImageROIRequests.hpp"

#include "ConsistencyProc.hpp"
#include "project/ProjectFile.hpp"

#include <string>

namespace ZORV {

using QOB::int64;
using QOB::uint8;

QOB::JsonParser load_image_roi_json (const ProjectFolder& project) {
    // The two parts are joined as they are, so the working path has to end in a separator already.
    return load_project_json (project, project.working_path () + QOB::Plain<char> (IMAGE_ROI_FILE));
}

QOB::Array<QOB::JsonParser> image_roi_requests (const QOB::JsonParser& root) {
    return root.child (QOB::Plain<uint8> ("images")).child_list ();
}

QOB::String<char> image_roi_pano_id (const QOB::String<char>& file, const QOB::JsonParser& request) {
    return ConsistencyProc::checked_local_text (
        file, "panoId", request.child (QOB::Plain<uint8> ("panoId")).value (QOB::String<uint8> ()));
}

std::array<int64, 2> image_roi_resolution (const QOB::JsonParser& request) {
    const QOB::JsonParser resolution = request.child (QOB::Plain<uint8> ("resolution"));
    return {image_roi_integer (resolution, "x"), image_roi_integer (resolution, "y")};
}

QOB::Array<QOB::JsonParser> image_roi_rect_list (const QOB::JsonParser& request) {
    return request.child (QOB::Plain<uint8> ("rect")).child_list ();
}

ImageROIRect image_roi_rect (const QOB::JsonParser& rect) {
    // The braces fill the fields in their declared order, so reordering ImageROIRect would
    // silently swap values here.
    return ImageROIRect{image_roi_integer (rect, "x"), image_roi_integer (rect, "y"), image_roi_integer (rect, "width"),
                        image_roi_integer (rect, "height")};
}

void report_refused_regions (const QOB::String<char>& file, const int64& count) {
    // A count of 1 gives "1 region", while 0 gives "0 regions" and 3 gives "3 regions".
    const std::string regions = std::to_string (count) + (count == 1 ? " region" : " regions");
    ConsistencyProc::report_refused_value (file, "rect", QOB::String<char> (regions.c_str ()));
}

int64 image_roi_integer (const QOB::JsonParser& request, const QOB::Plain<uint8>& key) {
    return request.child (key).value (int64 (0));
}

} // namespace ZORV
