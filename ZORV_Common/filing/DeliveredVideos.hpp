#pragma once

// What both video steps deliver: the files they leave in caches/videos/,
// linked into results/videos/, and the upload manifest
// "caches/upload.part10.json" that lists them. The step that runs last
// leaves the only manifest. Also the one way both steps say that a name of
// their request is too long for what it becomes.

#include "qob_array.hpp"
#include "qob_string.hpp"

namespace ZORV {

// Links every name of caches/videos/ into results/videos/, replacing an
// earlier link. A missing cache file ends the run; a name that could leave
// its folder is refused, naming request_file, the step's request. A name
// longer than a file name can be (no step could have written it) is named
// first, as the request's "name".
void link_delivered_videos (const QOB::String<char>& working_path, const QOB::ArrayList<QOB::String<char>>& names,
                            const QOB::String<char>& request_file);

// "caches/upload.part10.json": "videos/" + name with the step's clazz per
// name, in order.
void write_upload_part10 (const QOB::String<char>& working_path, const QOB::ArrayList<QOB::String<char>>& names,
                          const QOB::int64& clazz, const QOB::int64& buffer_size);

// The longest file name, in bytes, that the file system of folder takes;
// 255 when it cannot tell.
QOB::int64 file_name_limit (const QOB::String<char>& folder);

// The room of a text composed with QOB::String::make, in characters.
inline constexpr QOB::int64 COMPOSED_TEXT_LIMIT = 8194;

// Where a value of member in the project file named file makes a file name
// of length bytes, more than limit: logs ERROR "refused value : <member> in
// <file> : makes a file name of <length> bytes, more than <limit>", for the
// check that fails next. Nothing is logged when it fits.
void report_overlong_file_name (const QOB::String<char>& file, const QOB::Plain<char>& member, const QOB::int64& length,
                                const QOB::int64& limit);

// The same where the value makes a composed text (what: "a path", "an
// overlay command") of length characters, more than COMPOSED_TEXT_LIMIT.
void report_overlong_text (const QOB::String<char>& file, const QOB::Plain<char>& member, const QOB::Plain<char>& what,
                           const QOB::int64& length);

} // namespace ZORV
