/*
 * Turns the parsed stitch data into typed image and video records, field by field. The public
 * function passes the two local readers to the shared read_stitch_data template, together with the
 * record types they return. Which reader method a field goes through decides how its text is
 * treated, so paths, names, flags and video outputs are kept apart.
 */
#include "stitch/StitchRecords.hpp"

namespace ZORV::stitch {

namespace {

// Six characters and the closing zero make 7; the last digit is the index within the source group.
constexpr char SRC1_KEYS[4][7] = {"src1_0", "src1_1", "src1_2", "src1_3"};
constexpr char SRC2_KEYS[4][7] = {"src2_0", "src2_1", "src2_2", "src2_3"};

NDS_mStitchDataImage read_image (const QOB::JsonParser& record, const StitchRecordReader& reader) {
    NDS_mStitchDataImage ret;
    ret.mDst1 = reader.path (record, "dst1");
    ret.mName = reader.name (record, "name");
    ret.mRaw1 = reader.name (record, "raw1");
    ret.mRaw2 = reader.name (record, "raw2");
    for (int64 k = 0; k < 4; k++)
        ret.mSrc1[k] = reader.path (record, SRC1_KEYS[k]);
    // Read before the HDR flag is known, so the second group is asked for on plain images too.
    for (int64 k = 0; k < 4; k++)
        ret.mSrc2[k] = reader.path (record, SRC2_KEYS[k]);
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
    return read_stitch_data<NDS_mStitchDataImage, NDS_mStitchDataVideo> (root, reader, read_image, read_video);
}

} // namespace ZORV::stitch
