#pragma once

// Saving images with a quality: the writer option for a file name, and the
// save that uses it; reading a project's image so that a failure names it.

#include "containment/ProjectFolder.hpp"

#include "qob_images.hpp"

namespace ZORV {

// ".jpg" gives the JPEG quality as it is; ".png" gives the PNG compression
// level quality / 10, limited to 0 ... 9. Any other ending (upper case
// included) is refused.
QOB::AnyRef<void> static_image_compress (const QOB::String<char>& path, const QOB::int64& quality);

// Writes the image to path with the option above; an existing file is
// overwritten.
void static_image_save (QOB::Image<QOB::Array<QOB::uint8, QOB::ARGC<3>>>& image, const QOB::String<char>& path,
                        const QOB::int64& quality);

// The image encoded as the file at path would hold it, in the format of
// its extension, with option (static_image_compress): for an image that the
// one file writer of the project saves. One that cannot be encoded logs
// "file not saved : " with the path and fails.
QOB::Buffer<QOB::uint8> static_image_encode (const QOB::Image<QOB::Array<QOB::uint8, QOB::ARGC<3>>>& image,
                                             const QOB::String<char>& path, const QOB::AnyRef<void>& option);

// The bytes of the image at path of the project, opened once beneath it:
// one that leads out or is no regular file is refused as ProjectFolder::load
// refuses it; one that is missing has no bytes, and found says so.
QOB::Buffer<QOB::uint8> project_image_bytes (const ProjectFolder& project, const QOB::String<char>& path, bool& found);

// Reads the image at path of the project. One that is missing or does not
// decode is named before the image's own check fails: see
// report_unread_image.
void static_image_load (QOB::Image<QOB::Array<QOB::uint8, QOB::ARGC<3>>>& image, const ProjectFolder& project,
                        const QOB::String<char>& path);

// Logs why the image at path was not read: ERROR "missing file : " when
// nothing was found there, else "not a valid image : ", with the path.
void report_unread_image (const bool& found, const QOB::String<char>& path);

} // namespace ZORV
