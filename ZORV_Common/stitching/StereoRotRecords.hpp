#pragma once

// The stereo-rotation records of "caches/stitch_data.json": what the
// stereo-rotation step reads of each image and video object, and the repair
// step of each image object. Path texts are checked as they are read, so a
// refused value ends the run before anything is written or loaded.

#include "stitching/StitchDataOf.hpp"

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

using StitchDataRecords = stitch::StitchDataOf<NDS_mStitchDataImage, NDS_mStitchDataVideo>;

// Every image and video object of root, in array order. A "resolution"
// other than 1, 2 or 3 fails "false"; a refused path names the file.
StitchDataRecords read_stitch_data_records (const QOB::JsonParser& root, const StitchRecordReader& reader);

// Every image object of root ("image_file"), in array order, as above.
QOB::Array<NDS_mStitchDataImage> read_image_records (const QOB::JsonParser& root, const StitchRecordReader& reader);

} // namespace ZORV::stereo_rot
