#pragma once

// "caches/stitch_data.json", written by an earlier stage: the panoramas and
// videos to stitch. Every step that reads it reads its members the same way;
// each step keeps its own record types and uses these readers for them.

#include "containment/ProjectFolder.hpp"
#include "qob_array.hpp"
#include "qob_serialization.hpp"

#include <array>

namespace ZORV {

// The parsed "caches/stitch_data.json" of the project; a missing
// file or text that is not JSON fails, naming the file.
QOB::JsonParser load_stitch_data_json (const ProjectFolder& project);

// Deletes the stitch tables that the stereo-rotation library leaves,
// "caches/table_Up.bin" and "caches/table_Down.bin"; a missing one is no
// error.
void erase_stitch_tables (const ProjectFolder& project);

// The elements of the root's array member key ("image_file", "video_file"),
// in order; none when the member is absent or not an array.
QOB::Array<QOB::JsonParser> stitch_data_records (const QOB::JsonParser& root, const QOB::Plain<QOB::uint8>& key);

// The output panorama size (width, height) of the "resolution" classes 1,
// 2 and 3 under the "stitch_main_param" mode; 0 x 0 for an unknown mode.
std::array<std::array<QOB::int32, 2>, 3> stitch_panorama_sizes (const QOB::String<char>& mode);

// Reads the members of one record. Absent, null or unreadable members give
// their default. A text or name that is not valid UTF-8 (or that the local
// code page cannot hold) is refused, naming the file.
class StitchRecordReader {
public:
    // The file named in refusals: working_path + "caches/stitch_data.json".
    explicit StitchRecordReader (const QOB::String<char>& working_path);

    const QOB::String<char>& file () const { return mFile; }

    // Text in the local code page; empty by default.
    QOB::String<char> text (const QOB::JsonParser& record, const QOB::Plain<QOB::uint8>& key) const;

    // A path relative to the working folder. A non-empty text that is
    // absolute or climbs out with ".." is refused, naming the file; an empty
    // one stays empty (the bare working path where it is used).
    QOB::String<char> path (const QOB::JsonParser& record, const QOB::Plain<QOB::uint8>& key) const;

    // A stitched video's output: empty, or a file directly in
    // "caches/videos/" (with either separator), where the step files it
    // from, other than the step's own mark of undelivered videos; anything
    // else is refused as a path is.
    QOB::String<char> video_output (const QOB::JsonParser& record, const QOB::Plain<QOB::uint8>& key) const;

    // A name kept as read (UTF-8); empty by default.
    QOB::String<QOB::uint8> name (const QOB::JsonParser& record, const QOB::Plain<QOB::uint8>& key) const;

    // false by default.
    bool flag (const QOB::JsonParser& record, const QOB::Plain<QOB::uint8>& key) const;

    // 0 by default.
    QOB::int64 integer (const QOB::JsonParser& record, const QOB::Plain<QOB::uint8>& key) const;

    // The first three elements of "gain", each 1.0 by default; 1.0 three
    // times when "gain" is absent or not an array.
    std::array<double, 3> gains (const QOB::JsonParser& record) const;

    // "resolution", which must be 1, 2 or 3; anything else is refused,
    // naming the file and the value, and fails "false".
    QOB::int64 resolution (const QOB::JsonParser& record) const;

private:
    QOB::String<char> mFile;
};

} // namespace ZORV
