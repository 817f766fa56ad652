/*
 * Interleaves three groups of six sources into eighteen full paths and keeps a text pointer for
 * each.
 */
#include "stitching/HdrSources.hpp"

#include "native/LibraryText.hpp"

namespace ZORV::stereo_rot {

HdrSources::HdrSources (const QOB::String<char>& working_path, const NDS_mStitchDataImage& image) {
    // Grouped by source index: src1_k, src2_k, src3_k.
    for (int64 i = 0; i < 6; i++) {
        // For i = 5 this fills entries 15, 16 and 17.
        mPaths[3 * i] = working_path + image.mSrc1[i];
        mPaths[3 * i + 1] = working_path + image.mSrc2[i];
        mPaths[3 * i + 2] = working_path + image.mSrc3[i];
    }
    for (std::size_t i = 0; i < mPaths.size (); i++)
        mTexts[i] = library_text (mPaths[i]);
}

} // namespace ZORV::stereo_rot
