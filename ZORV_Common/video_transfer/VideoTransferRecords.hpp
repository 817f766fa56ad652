#pragma once

// The records of the video transfer step: the stitched videos of
// "caches/stitch_data.json", the videos that "extras/required_videos.json"
// asks for, and one conversion per requested video, matched by name; then
// the files that the step delivers.

#include "containment/ProjectFolder.hpp"
#include "qob_array.hpp"
#include "qob_serialization.hpp"

namespace ZORV {

// One element of "video_file". Paths are relative to the working folder.
struct StitchedVideoRecord {
    QOB::String<char> mDst1;
    QOB::String<char> mDst3;
    QOB::String<char> mDst4;
    // As the file holds it (UTF-8); names are compared in this form.
    QOB::String<QOB::uint8> mName;
    bool mHdr = false;
    QOB::String<char> mSrc1;
    QOB::String<char> mSrc2;
    QOB::String<char> mSrc3;
    QOB::String<char> mSrc4;
    QOB::String<char> mCon;
};

// One element of "required_videos"; a missing or non-integer number is -1.
struct RequiredVideoRecord {
    QOB::String<QOB::uint8> mName;
    QOB::int64 mX = -1;
    QOB::int64 mY = -1;
    QOB::int64 mWidth = -1;
    QOB::int64 mHeight = -1;
};

// The conversion of one requested video: the stitch record of its name, a
// copy of that record's sources, and its three output file names, which
// lie in caches/videos/.
struct VideoConversionRecord {
    QOB::int64 mStitchIndex = 0;
    QOB::String<char> mSrc3;
    QOB::String<char> mSrc4;
    QOB::String<char> mSrc1;
    QOB::String<char> mSrc2;
    QOB::String<char> mMp4File;
    QOB::String<char> mIosMp4File;
    QOB::String<char> mFlvFile;
};

// The records of "video_file" in the parsed stitch data. A non-empty source
// that is absolute or climbs out with ".." is refused, naming
// working_path + "caches/stitch_data.json"; an empty one stays empty.
QOB::Array<StitchedVideoRecord> read_stitched_videos (const QOB::JsonParser& root,
                                                      const QOB::String<char>& working_path);

// Each name with the index of its first record.
QOB::Set<QOB::String<QOB::uint8>> index_stitched_videos (const QOB::Array<StitchedVideoRecord>& records);

// The records of "required_videos" in the parsed request. A name that is
// not valid UTF-8 is refused, naming working_path +
// "extras/required_videos.json".
QOB::Array<RequiredVideoRecord> read_required_videos (const QOB::JsonParser& root,
                                                      const QOB::String<char>& working_path);

// One conversion per requested video, in order. A name that is not UTF-8
// or does not convert, one that no stitch record has, one whose outputs
// could leave caches/videos/, or an output that an earlier request already
// makes, is refused, naming the project's "extras/required_videos.json".
// So no two conversions ever write one file. Before any conversion runs,
// each one's outputs must lie in the project with nothing but a regular
// file there, and each source that its entry reads, when there is one,
// must be a regular file inside the project and none of the outputs that
// the run erases (spelt another way, or another name of one file): such a
// source is refused, naming the project's "caches/stitch_data.json".
QOB::Array<VideoConversionRecord> match_required_videos (const QOB::Array<RequiredVideoRecord>& requests,
                                                         const QOB::Array<StitchedVideoRecord>& records,
                                                         const QOB::Set<QOB::String<QOB::uint8>>& index,
                                                         const ProjectFolder& project);

// The paths that one conversion hands the stitching library, each below
// working_path, composed in the room of a composed text: an empty source
// is the bare working path. A path too long for that room fails, named
// first as the member it comes from.
struct ConversionPaths {
    QOB::String<char> mSrc3;
    QOB::String<char> mSrc4;
    QOB::String<char> mSrc1;
    QOB::String<char> mSrc2;
    QOB::String<char> mMp4File;
    QOB::String<char> mIosMp4File;
    QOB::String<char> mFlvFile;
};

ConversionPaths conversion_paths (const QOB::String<char>& working_path, const VideoConversionRecord& conversion);

// Deletes the three outputs of every conversion before the library runs,
// so that an earlier run's file never passes for this run's and a library
// that rewrites a file in place never changes a delivered link. One that
// stays fails, naming it.
void erase_conversion_outputs (const ProjectFolder& project, const QOB::Array<VideoConversionRecord>& conversions);

// The delivered files of caches/videos/: every conversion's ".mp4" and
// ".flv", then "videos_hdr_param.json"; nothing when nothing is converted.
QOB::ArrayList<QOB::String<char>> enum_delivered_videos (const QOB::int64& record_count,
                                                         const QOB::Array<VideoConversionRecord>& conversions);

} // namespace ZORV
