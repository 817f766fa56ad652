#pragma once

// One parameter of every stitched video, the HDR value or the field of
// view, by stitch record index: a start value per video, or the values of an
// earlier run's "videos_hdr_param.json" ("hdr_param"), handed to the
// stitching library with each video, and stored back through the setter
// from the workers.

#include "qob_array.hpp"
#include "qob_serialization.hpp"

namespace ZORV {

class VideoParamList {
public:
    VideoParamList () = default;

    // The setter refers to this list: neither may move.
    VideoParamList (const VideoParamList&) = delete;
    VideoParamList& operator= (const VideoParamList&) = delete;

    // count entries of value. Makes the setter.
    void fill (const QOB::int64& count, const float& value);

    // One entry per stitch record, def at first; then each element of the
    // root's "hdr_param" whose "name" the index knows, in order, sets its
    // record's entry to its member key, when that reads as a float. Makes
    // the setter.
    void load (const QOB::JsonParser& root, const QOB::Set<QOB::String<QOB::uint8>>& index,
               const QOB::int64& record_count, const QOB::Plain<QOB::uint8>& key, const float& def);

    QOB::ArrayList<float> mList;
    // (position, value): the entry at the position becomes the value. A
    // position outside the list fails; no lock is taken, so callers on
    // different threads keep to different positions.
    QOB::Function<void (const QOB::int64&, const float&)> mSetter;
};

} // namespace ZORV
