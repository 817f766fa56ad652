#pragma once

// Saving images with a quality: the writer option for a file name, and the
// save that uses it.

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

} // namespace ZORV
