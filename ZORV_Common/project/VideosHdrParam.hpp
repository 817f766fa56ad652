#pragma once

// "videos_hdr_param.json": the HDR value and field of view of every video
// record of the stitch data, in record order. Both stitching steps and the
// video transfer step write it with this one writer.

#include "containment/ProjectFolder.hpp"
#include "qob_string.hpp"

#include <vector>

namespace ZORV {

struct VideoHdrEntry {
    // The video record's "name", as read (UTF-8).
    QOB::String<QOB::uint8> mName;
    float mValue = 1;
    float mFov = 7;
};

// Replaces the file at path. Values keep six significant digits; a
// non-finite one is written null.
void write_videos_hdr_param (const ProjectFolder& project, const QOB::String<char>& path,
                             const std::vector<VideoHdrEntry>& entries, const QOB::int64& buffer_size);

} // namespace ZORV
