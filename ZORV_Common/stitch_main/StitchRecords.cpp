/*
 * Reads the image and video objects of the stitching step into its own record types. The two local
 * readers fill one record each and are passed to the shared read_stitch_data template, which is
 * given the matching types. A field's reader method decides how its value is treated.
 */
#include "stitch_main/StitchRecords.hpp"

namespace ZORV::stitch_main {

namespace {

NDS_mStitchDataImage read_image (const QOB::JsonParser& record, const StitchRecordReader& reader) {
    NDS_mStitchDataImage ret;
    ret.mDst1 = reader.path (record, "dst1");
    ret.mName = reader.name (record, "name");
    ret.mRaw1 = reader.name (record, "raw1");
    ret.mRaw2 = reader.name (record, "raw2");
    // The character picks the source group: '1' fills mSrc1 and '2' fills mSrc2, for plain images
    // as well, since the HDR flag is read later.
    stitch::read_source_group (record, reader, '1', ret.mSrc1);
    stitch::read_source_group (record, reader, '2', ret.mSrc2);
    ret.mConfig = reader.path (record, "config");
    ret.mHdr = reader.flag (record, "hdr");
    ret.mResolution = reader.resolution (record);
    ret.mIsMain = reader.flag (record, "is_main");
    return ret;
}

NDS_mStitchDataVideo read_video (const QOB::JsonParser& record, const StitchRecordReader& reader) {
    NDS_mStitchDataVideo ret;
    // Filed from caches/videos/ by name, so nowhere else.
    ret.mDst1 = reader.video_output (record, "dst1");
    // Held to the same rule as the first output, because the video job erases both.
    ret.mDst4 = reader.video_output (record, "dst4");
    ret.mName = reader.name (record, "name");
    ret.mSrc1 = reader.path (record, "src1");
    ret.mSrc2 = reader.path (record, "src2");
    ret.mSrc3 = reader.path (record, "src3");
    // Only a name: the path used is that of the image configuration.
    ret.mCon = reader.text (record, "con");
    return ret;
}

} // namespace

StitchDataRecords read_stitch_data_records (const QOB::JsonParser& root, const StitchRecordReader& reader) {
    return stitch::read_stitch_data<NDS_mStitchDataImage, NDS_mStitchDataVideo> (root, reader, read_image, read_video);
}

} // namespace ZORV::stitch_main
