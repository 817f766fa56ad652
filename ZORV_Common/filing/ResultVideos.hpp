#pragma once

// The video results of both stitching steps: the names of the stitched
// videos, their hard links from caches/videos/ into results/videos/, and the
// upload manifest "caches/upload.part6.json" that lists them.

#include "qob_array.hpp"
#include "qob_string.hpp"

#include <vector>

namespace ZORV {

// The two outputs of one video record, as the stitch data gives them.
struct StitchedVideoOutputs {
    QOB::String<char> mDst1;
    QOB::String<char> mDst4;
};

// When any video is stitched in this run: the file names of every record's
// "dst1" and "dst4", in record order, then "videos_hdr_param.json";
// otherwise nothing. A record without both outputs is never stitched, so it
// adds no names.
QOB::ArrayList<QOB::String<char>> enum_stitch_data_videos (const std::vector<StitchedVideoOutputs>& videos,
                                                           const bool& any_stitched);

// Deletes one output of a video record right before the library writes it
// again, so that a call that writes nothing leaves no file of an earlier run
// to be filed as this run's. A missing file is no error; one that is still
// there afterwards fails, naming it.
void erase_stale_video (const QOB::String<char>& working_path, const QOB::String<char>& output);

// Links every name of caches/videos/ into results/videos/; a missing cache
// file ends the run. Refused names are reported against the stitch data.
void link_result_videos (const QOB::String<char>& working_path, const QOB::ArrayList<QOB::String<char>>& names);

// "caches/upload.part6.json": "videos/" + name with "clazz" 11 per name.
void write_upload_part6 (const QOB::String<char>& working_path, const QOB::ArrayList<QOB::String<char>>& names,
                         const QOB::int64& buffer_size);

} // namespace ZORV
