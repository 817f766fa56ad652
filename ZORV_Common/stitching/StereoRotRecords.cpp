#include "stitching/StereoRotRecords.hpp"

namespace ZORV::stereo_rot {

namespace {

// Members in the order the file format lists them, so that the first
// refused value is the one reported.
NDS_mStitchDataImage read_image (const QOB::JsonParser& record, const StitchRecordReader& reader) {
    NDS_mStitchDataImage ret;
    ret.mDst1 = reader.path (record, "dst1");
    ret.mName = reader.name (record, "name");
    ret.mRaw1 = reader.name (record, "raw1");
    ret.mRaw2 = reader.name (record, "raw2");
    stitch::read_source_group (record, reader, '1', ret.mSrc1);
    stitch::read_source_group (record, reader, '2', ret.mSrc2);
    stitch::read_source_group (record, reader, '3', ret.mSrc3);
    ret.mConfig = reader.path (record, "config");
    ret.mHdr = reader.flag (record, "hdr");
    ret.mHdrCnt = reader.integer (record, "hdrCnt");
    const std::array<double, 3> gains = reader.gains (record);
    ret.mGain = {gains[0], gains[1], gains[2]};
    ret.mResolution = reader.resolution (record);
    ret.mIsMain = reader.flag (record, "is_main");
    return ret;
}

NDS_mStitchDataVideo read_video (const QOB::JsonParser& record, const StitchRecordReader& reader) {
    NDS_mStitchDataVideo ret;
    // Filed from caches/videos/ by name, so nowhere else.
    ret.mDst1 = reader.video_output (record, "dst1");
    ret.mDst4 = reader.video_output (record, "dst4");
    ret.mName = reader.name (record, "name");
    ret.mHdr = reader.flag (record, "hdr");
    ret.mSrc1 = reader.path (record, "src1");
    ret.mSrc3 = reader.path (record, "src3");
    // Neither is used as a path by this step.
    ret.mSrc4 = reader.text (record, "src4");
    ret.mCon = reader.text (record, "con");
    return ret;
}

} // namespace

StitchDataRecords read_stitch_data_records (const QOB::JsonParser& root, const StitchRecordReader& reader) {
    return stitch::read_stitch_data<NDS_mStitchDataImage, NDS_mStitchDataVideo> (root, reader, read_image, read_video);
}

QOB::Array<NDS_mStitchDataImage> read_image_records (const QOB::JsonParser& root, const StitchRecordReader& reader) {
    return stitch::read_record_list<NDS_mStitchDataImage> (root, "image_file", reader, read_image);
}

} // namespace ZORV::stereo_rot
