#pragma once

// The stitching step's records of "caches/stitch_data.json": what it reads
// of each image and video object. Path texts are checked as they are read,
// so a refused value ends the run before anything is written or loaded.

#include "stitching/StitchDataOf.hpp"

namespace ZORV::stitch_main {

using QOB::int64;
using QOB::uint8;

// One panorama. Paths are relative to the working folder; an empty "dst1"
// means the panorama is never stitched.
struct NDS_mStitchDataImage {
    QOB::String<char> mDst1;
    QOB::String<uint8> mName;
    QOB::String<uint8> mRaw1;
    QOB::String<uint8> mRaw2;
    QOB::Array<QOB::String<char>, QOB::ARGC<4>> mSrc1;
    QOB::Array<QOB::String<char>, QOB::ARGC<4>> mSrc2;
    QOB::String<char> mConfig;
    bool mHdr = false;
    // 1, 2 or 3 in every record that was read.
    int64 mResolution = 0;
    bool mIsMain = false;
};

// One video; its outputs are empty or files directly in caches/videos/,
// and "con" names an image configuration.
struct NDS_mStitchDataVideo {
    QOB::String<char> mDst1;
    QOB::String<char> mDst4;
    QOB::String<uint8> mName;
    QOB::String<char> mSrc1;
    QOB::String<char> mSrc2;
    QOB::String<char> mSrc3;
    QOB::String<char> mCon;
};

using StitchDataRecords = stitch::StitchDataOf<NDS_mStitchDataImage, NDS_mStitchDataVideo>;

// Every image and video object of root, in array order, each member in the
// order the file format lists them, so that the first refused value is the
// one reported. A "resolution" other than 1, 2 or 3 fails "false".
StitchDataRecords read_stitch_data_records (const QOB::JsonParser& root, const StitchRecordReader& reader);

} // namespace ZORV::stitch_main
