#pragma once

// The records that a stitching step reads from "caches/stitch_data.json",
// whatever its own image and video record types: the panorama size mode and
// one record per element of "image_file" and of "video_file".

#include "project/StitchData.hpp"

namespace ZORV::stitch {

template <class IMAGE, class VIDEO>
struct StitchDataOf {
    // "stitch_main_param", the panorama size mode.
    QOB::String<char> mMode;
    QOB::Array<IMAGE> mImages;
    QOB::Array<VIDEO> mVideos;
};

// One record per element of the root's array member key, in array order,
// each made by read (element, reader).
template <class RECORD, class READ>
QOB::Array<RECORD> read_record_list (const QOB::JsonParser& root, const QOB::Plain<QOB::uint8>& key,
                                     const StitchRecordReader& reader, const READ& read) {
    const QOB::Array<QOB::JsonParser> records = stitch_data_records (root, key);
    QOB::Array<RECORD> ret (records.length ());
    for (QOB::int64 i = 0; i < records.length (); i++)
        ret[i] = read (records[i], reader);
    return ret;
}

// "src<group>_0", "src<group>_1" and on, one path for each of the
// sources (at most ten).
template <class SOURCES>
void read_source_group (const QOB::JsonParser& record, const StitchRecordReader& reader, const char& group,
                        SOURCES& sources) {
    char key[] = "src0_0";
    key[3] = group;
    for (QOB::int64 i = 0; i < sources.length (); i++) {
        key[5] = char ('0' + i);
        sources[i] = reader.path (record, QOB::Plain<QOB::uint8> (key));
    }
}

// The mode, then every image, then every video, so that the first refused
// value is the one reported.
template <class IMAGE, class VIDEO, class READ_IMAGE, class READ_VIDEO>
StitchDataOf<IMAGE, VIDEO> read_stitch_data (const QOB::JsonParser& root, const StitchRecordReader& reader,
                                             const READ_IMAGE& read_image, const READ_VIDEO& read_video) {
    StitchDataOf<IMAGE, VIDEO> ret;
    ret.mMode = reader.text (root, "stitch_main_param");
    ret.mImages = read_record_list<IMAGE> (root, "image_file", reader, read_image);
    ret.mVideos = read_record_list<VIDEO> (root, "video_file", reader, read_video);
    return ret;
}

} // namespace ZORV::stitch
