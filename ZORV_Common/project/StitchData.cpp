/*
 * Reads the stitch data file and turns the members of its records into checked values. A caller
 * loads the root, takes a list of records by key and hands each record to a StitchRecordReader,
 * whose one piece of state is the file path it names in refusals. The text readers build on each
 * other: text converts, path adds the check that it stays relative, and video_output adds the
 * check of the folder.
 */
#include "project/StitchData.hpp"

#include "ConsistencyProc.hpp"
#include "containment/ProjectFolder.hpp"
#include "project/ProjectFile.hpp"
#include "project/UnfinishedVideos.hpp"

#include "qob_filesystem.hpp"

namespace ZORV {

using QOB::int32;
using QOB::int64;
using QOB::uint8;

namespace {

constexpr char STITCH_DATA_FILE[] = "caches/stitch_data.json";

bool is_separator (const char& item) {
    return item == '/' || item == '\\';
}

// "caches", a separator, "videos", a separator, then a plain file name that
// is not the mark of undelivered videos.
bool names_a_cached_video (const QOB::String<char>& value) {
    constexpr char FOLDER[] = "caches/videos/";
    // sizeof counts the closing null character, so one is taken off: SIZE is 14 for
    // "caches/videos/". A value of 14 characters or fewer has no file name and is turned down,
    // which also keeps the reads below within the text.
    constexpr int64 SIZE = sizeof (FOLDER) - 1;
    const int64 length = value.length ();
    if (length <= SIZE)
        return false;
    for (int64 i = 0; i < SIZE; i++) {
        // A slash in the pattern accepts either separator, while the other characters must match
        // exactly, including their case.
        const bool matches = FOLDER[i] == '/' ? is_separator (value.get (i)) : value.get (i) == FOLDER[i];
        if (!matches)
            return false;
    }
    // One more separator would mean a subfolder, so "caches/videos/a/b.mp4" is turned down.
    for (int64 i = SIZE; i < length; i++) {
        if (is_separator (value.get (i)))
            return false;
    }
    // These two names stand for folders, not files. "caches/videos/.." has 16 characters, and 16 -
    // 14 = 2 leads to the second test.
    const bool is_dot = length - SIZE == 1 && value.get (SIZE) == '.';
    const bool is_dot_dot = length - SIZE == 2 && value.get (SIZE) == '.' && value.get (SIZE + 1) == '.';
    const bool is_mark =
        QOB::String<char> (&value.get (SIZE)) == QOB::String<char> (QOB::Plain<char> (UNFINISHED_VIDEOS_NAME));
    return !is_dot && !is_dot_dot && !is_mark;
}

} // namespace

QOB::JsonParser load_stitch_data_json (const ProjectFolder& project) {
    return load_project_json (project, project.working_path () + QOB::Plain<char> (STITCH_DATA_FILE));
}

void erase_stitch_tables (const ProjectFolder& project) {
    project.erase (project.working_path () + QOB::Plain<char> ("caches/table_Up.bin"));
    project.erase (project.working_path () + QOB::Plain<char> ("caches/table_Down.bin"));
}

QOB::Array<QOB::JsonParser> stitch_data_records (const QOB::JsonParser& root, const QOB::Plain<uint8>& key) {
    return root.child (key).child_list ();
}

// The index is the resolution class less one, so class 3 is element 2. The classes do not rise in
// size: under "high" they give 16384 x 8192, 4096 x 2048 and 8192 x 4096. An unknown mode is not
// reported here, so a caller has to look for the zero sizes.
std::array<std::array<int32, 2>, 3> stitch_panorama_sizes (const QOB::String<char>& mode) {
    constexpr std::array<int32, 2> NORMAL = {4096, 2048};
    if (mode == QOB::String<char> (QOB::Plain<char> ("normal")))
        return {NORMAL, NORMAL, NORMAL};
    if (mode == QOB::String<char> (QOB::Plain<char> ("high")))
        return {{{16384, 8192}, NORMAL, {8192, 4096}}};
    if (mode == QOB::String<char> (QOB::Plain<char> ("high2")))
        return {NORMAL, NORMAL, NORMAL};
    return {};
}

StitchRecordReader::StitchRecordReader (const QOB::String<char>& working_path)
    : mFile (working_path + QOB::Plain<char> (STITCH_DATA_FILE)) {}

QOB::String<char> StitchRecordReader::text (const QOB::JsonParser& record, const QOB::Plain<uint8>& key) const {
    return ConsistencyProc::checked_local_text (mFile, key, record.child (key).value (QOB::String<uint8> ()));
}

QOB::String<char> StitchRecordReader::path (const QOB::JsonParser& record, const QOB::Plain<uint8>& key) const {
    QOB::String<char> ret = text (record, key);
    if (!ret.empty ())
        ConsistencyProc::check_relative_path (mFile, ret);
    return ret;
}

QOB::String<char> StitchRecordReader::video_output (const QOB::JsonParser& record, const QOB::Plain<uint8>& key) const {
    QOB::String<char> ret = path (record, key);
    // An empty output is let through, as it means that the record names none. The refusal is
    // logged before the assertion fails, so the log holds the path that caused it.
    if (!ret.empty () && !names_a_cached_video (ret)) {
        ConsistencyProc::report_refused_path (mFile, ret);
        dynamic_assert (false);
    }
    return ret;
}

QOB::String<uint8> StitchRecordReader::name (const QOB::JsonParser& record, const QOB::Plain<uint8>& key) const {
    QOB::String<uint8> ret = record.child (key).value (QOB::String<uint8> ());
    ConsistencyProc::check_utf8_text (mFile, key, ret);
    return ret;
}

bool StitchRecordReader::flag (const QOB::JsonParser& record, const QOB::Plain<uint8>& key) const {
    return record.child (key).value (false);
}

int64 StitchRecordReader::integer (const QOB::JsonParser& record, const QOB::Plain<uint8>& key) const {
    return record.child (key).value (int64 (0));
}

std::array<double, 3> StitchRecordReader::gains (const QOB::JsonParser& record) const {
    std::array<double, 3> ret = {1.0, 1.0, 1.0};
    const QOB::Array<QOB::JsonParser> gain_list = record.child (QOB::Plain<uint8> ("gain")).child_list ();
    // The loop stops at the shorter of three and the list's length. A list of 1.2 and 0.9 gives
    // 1.2, 0.9 and 1.0, and a fourth element is ignored.
    for (int64 i = 0; i < 3 && i < gain_list.length (); i++)
        ret[i] = gain_list[i].value (1.0);
    return ret;
}

int64 StitchRecordReader::resolution (const QOB::JsonParser& record) const {
    const int64 ret = integer (record, "resolution");
    // An absent member reads as 0 and is therefore refused as well. A value that gets past this,
    // less one, is a valid index into stitch_panorama_sizes.
    if (ret < 1 || ret > 3) {
        ConsistencyProc::report_refused_value (mFile, "resolution", ret);
        dynamic_assert (false);
    }
    return ret;
}

} // namespace ZORV
