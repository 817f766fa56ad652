#pragma once

// The eighteen sources of an HDR image set as the stereo-rotation library
// takes them, for its stitching and its repair entries alike.

#include "stitching/StereoRotRecords.hpp"

#include <array>

namespace ZORV::stereo_rot {

// src1_k, src2_k, src3_k for k = 0 to 5, below the working path, as
// zero-terminated texts. The texts point into the paths held here, so the
// set can be neither copied nor moved.
class HdrSources {
public:
    HdrSources (const QOB::String<char>& working_path, const NDS_mStitchDataImage& image);

    HdrSources (const HdrSources&) = delete;
    HdrSources& operator= (const HdrSources&) = delete;

    const char* const* texts () const { return mTexts.data (); }

private:
    std::array<QOB::String<char>, 18> mPaths;
    std::array<const char*, 18> mTexts;
};

} // namespace ZORV::stereo_rot
