#pragma once

// The videos that four steps deliver: the stitched ones of both stitching
// steps and the overlaid and converted ones of both video steps. Each lies
// in caches/videos/, is linked into results/videos/, and is listed in an
// upload manifest ("caches/upload.part6.json" for the stitching steps,
// "caches/upload.part10.json" for the video steps, where the step that runs
// last leaves the only one).

#include "containment/ProjectFolder.hpp"
#include "qob_array.hpp"
#include "qob_string.hpp"

#include <vector>

namespace ZORV {

// The two outputs of one stitched video record, as the stitch data gives
// them.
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

// Links every name of caches/videos/ into results/videos/, replacing an
// earlier link. A missing cache file ends the run; a name that could leave
// its folder is refused, naming refusal_file, the project file the names
// come from.
void link_delivered_videos (const ProjectFolder& project, const QOB::ArrayList<QOB::String<char>>& names,
                            const QOB::String<char>& refusal_file);

// "caches/upload.part<part>.json": "videos/" + name with clazz per name, in
// order.
void write_video_manifest (const ProjectFolder& project, const QOB::int64& part,
                           const QOB::ArrayList<QOB::String<char>>& names, const QOB::int64& clazz,
                           const QOB::int64& buffer_size);

// A name of the request named request_file longer than a file name can be
// in caches/videos/ (no step could have written it) is named as the
// request's "name" before the filing fails on it. The folder is checked
// first, and its limit asked of it as the run resolves it.
void report_overlong_names (const ProjectFolder& project, const QOB::ArrayList<QOB::String<char>>& names,
                            const QOB::String<char>& request_file);

} // namespace ZORV
