#pragma once

// What both video steps deliver: the files they leave in caches/videos/,
// linked into results/videos/, and the upload manifest
// "caches/upload.part10.json" that lists them. The step that runs last
// leaves the only manifest.

#include "qob_array.hpp"
#include "qob_string.hpp"

namespace ZORV {

// Links every name of caches/videos/ into results/videos/, replacing an
// earlier link. A missing cache file ends the run; a name that could leave
// its folder is refused, naming request_file, the step's request.
void link_delivered_videos (const QOB::String<char>& working_path, const QOB::ArrayList<QOB::String<char>>& names,
                            const QOB::String<char>& request_file);

// "caches/upload.part10.json": "videos/" + name with the step's clazz per
// name, in order.
void write_upload_part10 (const QOB::String<char>& working_path, const QOB::ArrayList<QOB::String<char>>& names,
                          const QOB::int64& clazz, const QOB::int64& buffer_size);

} // namespace ZORV
