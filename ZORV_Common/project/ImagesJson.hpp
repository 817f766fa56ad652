#pragma once

// "caches/images.json": which panoramas the project holds, for the later
// stages of the pipeline. Written by both stitching steps from their image
// records, one entry per record in record order.

#include "containment/ProjectFolder.hpp"
#include "qob_string.hpp"

#include <vector>

namespace ZORV {

struct ImageListEntry {
    // The record's "name", "raw1" and "raw2", as read (UTF-8).
    QOB::String<QOB::uint8> mUuid;
    QOB::String<QOB::uint8> mRaw1;
    QOB::String<QOB::uint8> mRaw2;
    bool mIsMain = false;
    // The run stitches this image: its output is still missing.
    bool mInpaint = false;
};

// Replaces the file at path; "id" is the entry's position.
void write_images_json (const ProjectFolder& project, const QOB::String<char>& path,
                        const std::vector<ImageListEntry>& entries, const QOB::int64& buffer_size);

} // namespace ZORV
