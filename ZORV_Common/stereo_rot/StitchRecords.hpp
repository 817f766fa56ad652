#pragma once

// The stereo-rotation step's records of "caches/stitch_data.json": what it
// reads of each image and video object, and which images have a video. Path
// texts are checked as they are read, so a refused value ends the run before
// anything is written or loaded.

#include "project/StitchData.hpp"

namespace ZORV::stereo_rot {

using QOB::int64;
using QOB::uint8;

// One panorama: its output, names, three groups of six sources, its
// configuration and its stitching values.
struct NDS_mStitchDataImage {
    QOB::String<char> mDst1;
    QOB::String<uint8> mName;
    QOB::String<uint8> mRaw1;
    QOB::String<uint8> mRaw2;
    QOB::Array<QOB::String<char>, QOB::ARGC<6>> mSrc1;
    QOB::Array<QOB::String<char>, QOB::ARGC<6>> mSrc2;
    QOB::Array<QOB::String<char>, QOB::ARGC<6>> mSrc3;
    QOB::String<char> mConfig;
    bool mHdr = false;
    QOB::Array<double, QOB::ARGC<3>> mGain;
    int64 mHdrCnt = 0;
    // 1, 2 or 3 in every record that was read.
    int64 mResolution = 0;
    bool mIsMain = false;
};

// One video: its two outputs (empty, or files directly in caches/videos/),
// its name, the sources this step passes and the configuration it uses.
struct NDS_mStitchDataVideo {
    QOB::String<char> mDst1;
    QOB::String<char> mDst4;
    QOB::String<uint8> mName;
    bool mHdr = false;
    QOB::String<char> mSrc1;
    QOB::String<char> mSrc3;
    QOB::String<char> mSrc4;
    QOB::String<char> mCon;
};

struct StitchDataRecords {
    // "stitch_main_param", the panorama size mode.
    QOB::String<char> mMode;
    QOB::Array<NDS_mStitchDataImage> mImages;
    QOB::Array<NDS_mStitchDataVideo> mVideos;
};

// Every image and video object of root, in array order. A "resolution"
// other than 1, 2 or 3 fails "false"; a refused path names the file.
StitchDataRecords read_stitch_data_records (const QOB::JsonParser& root, const StitchRecordReader& reader);

// Each video name with the index of its first video.
QOB::Set<QOB::String<uint8>> video_mapping_set (const QOB::Array<NDS_mStitchDataVideo>& videos);

// Per image: a video of the same name exists (exact bytes, empty names
// included).
QOB::Array<bool> image_has_video (const QOB::Array<NDS_mStitchDataImage>& images,
                                  const QOB::Set<QOB::String<uint8>>& mapping);

} // namespace ZORV::stereo_rot
