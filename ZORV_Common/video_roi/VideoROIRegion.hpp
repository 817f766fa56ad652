#pragma once

// The region of a video region request in panorama pixels, and its image.
// The panorama wraps around horizontally: a region whose left edge lies to
// the right of its right edge crosses the left-right seam, and its image is
// the panorama's right end followed by its left start.

#include "containment/ProjectFolder.hpp"
#include "qob_geometry.hpp"
#include "qob_images.hpp"
#include "qob_string.hpp"

namespace ZORV {

struct VideoROIRect {
    QOB::int64 mXOffSet = 0;
    QOB::int64 mYOffSet = 0;
    // Width, then height.
    QOB::Array<QOB::int64, QOB::ARGC<2>> mWidth = {0, 0};

    // From the corners (left, upper bound) and (right, lower bound), given as
    // fractions, on a panorama of width x height pixels. A region of no
    // width or height, or one as wide or high as the panorama, is refused,
    // naming its "rect" in request_file.
    void compute (const QOB::Array<double, QOB::ARGC<2>>& left_upper,
                  const QOB::Array<double, QOB::ARGC<2>>& right_lower, const QOB::int64& width,
                  const QOB::int64& height, const QOB::String<char>& request_file);
};

// Makes region the pixels of rect, copied unchanged: pixel (c, r) is the
// panorama's pixel ((mXOffSet + c) mod width, mYOffSet + r).
void copy_video_roi (const QOB::Image<QOB::Array<QOB::uint8, QOB::ARGC<3>>>& panorama, const VideoROIRect& rect,
                     QOB::Image<QOB::Array<QOB::uint8, QOB::ARGC<3>>>& region);

// Reads the panorama at path, a file of the project, by one open beneath
// it. Something there that is no regular file, or lies outside the project,
// is refused before it is read. A panorama that is then not read is named
// before the read's own check fails: "missing file : ", "not a valid image : ", or, for
// a name too long to be a file's, the "panoId" of request_file.
void load_video_roi_panorama (const ProjectFolder& project, const QOB::String<char>& request_file,
                              const QOB::String<char>& path,
                              QOB::Image<QOB::Array<QOB::uint8, QOB::ARGC<3>>>& panorama);

// Saves the region image at path as a JPEG of quality 100, replacing what
// stands there (a link too) at its own path, once its folder is found
// inside the project. A save that fails is named by the file writer; a name
// too long to be a file's is named first as the "panoId" of request_file.
void save_video_roi_image (const ProjectFolder& project, const QOB::String<char>& request_file,
                           QOB::Image<QOB::Array<QOB::uint8, QOB::ARGC<3>>>& region, const QOB::String<char>& path);

} // namespace ZORV
