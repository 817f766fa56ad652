#include "stereo_rot/StitchJobs.hpp"

#include "native/PoolPass.hpp"
#include "filing/DeliveredVideos.hpp"

#include "STLStreamLogger.hpp"
#include "frame/TimeCost.hpp"

#include "qob_debugger.hpp"
#include "qob_filesystem.hpp"
#include "qob_thread.hpp"

#include <array>

namespace ZORV::stereo_rot {

namespace {

using OptFlowParams = TROV_StereoRotStitch::TROV_OptFlowStitchParams;
using VideoParams = TROV_StereoRotVideoStitch::TROV_VideoStitchParams;

// The zero-terminated text the library reads; never empty, as every path
// starts with the working path.
const char* c_text (const QOB::String<char>& text) {
    return &text.get (0);
}

void print_item (const QOB::String<char>& output) {
    QOB::console_debug ("processing image [", QOB::FileSystemProc::file_name (output), "]");
}

void stitch_image (const ImagePassInput& input, const int64& index) {
    const NDS_mStitchDataImage& r1x = input.mImages[index];
    print_item (r1x.mDst1);
    const QOB::String<char>& wp = input.mWorkingPath;
    const QOB::String<char> r2x = wp + r1x.mDst1;
    const StereoRotStitchHandle& r3x = input.mHandle.to ();
    OptFlowParams* const r4x = input.mStitcher.to ().mP1;
    const float r5x = float (r1x.mGain[0]);
    const float r6x = float (r1x.mGain[1]);
    const float r7x = float (r1x.mGain[2]);
    if (!r1x.mHdr) {
        const QOB::String<char> r8x = wp + r1x.mConfig;
        std::array<QOB::String<char>, 6> rax;
        std::array<const char*, 6> rbx;
        for (int64 i = 0; i < 6; i++) {
            rax[i] = wp + r1x.mSrc1[i];
            rbx[i] = c_text (rax[i]);
        }
        r3x.mExecute (r4x, c_text (r8x), rbx.data (), c_text (r2x), r5x, r6x, r7x);
        return;
    }
    // Grouped by source index: src1_k, src2_k, src3_k.
    const bool r9x = input.mHasVideo[index];
    std::array<QOB::String<char>, 18> rax;
    std::array<const char*, 18> rbx;
    for (int64 i = 0; i < 6; i++) {
        rax[3 * i] = wp + r1x.mSrc1[i];
        rax[3 * i + 1] = wp + r1x.mSrc2[i];
        rax[3 * i + 2] = wp + r1x.mSrc3[i];
    }
    for (int64 i = 0; i < 18; i++)
        rbx[i] = c_text (rax[i]);
    r3x.mExecuteHDR (r4x, rbx.data (), c_text (r2x), r9x ? 1 : 0, r5x, r6x, r7x, QOB::int32 (r1x.mHdrCnt));
}

void isp_image (const ImagePassInput& input, const int64& index) {
    const NDS_mStitchDataImage& r1x = input.mImages[index];
    print_item (r1x.mDst1);
    const QOB::String<char> r2x = input.mWorkingPath + r1x.mDst1;
    if (!r1x.mHdr || input.mHasVideo[index])
        return;
    input.mHandle.to ().mExecuteISP (input.mStitcher.to ().mP1, c_text (r2x));
}

void stitch_video (const VideoPassInput& input, const int64& index) {
    const NDS_mStitchDataVideo& r1x = input.mVideos[index];
    print_item (r1x.mDst1);
    const QOB::String<char>& wp = input.mWorkingPath;
    const QOB::String<char> r2x = wp + r1x.mDst1;
    const QOB::String<char> r3x = wp + r1x.mDst4;
    const QOB::String<char> r4x = wp + r1x.mSrc1;
    const QOB::String<char> r5x = wp + r1x.mSrc3;
    QOB::console_debug ("TROV_ExecuteVideoStitchHandle");
    float r6x = input.mHdr.mValues[index];
    float r7x = input.mFov.mValues[index];
    // The second output is passed twice, as the library expects.
    input.mHandle.to ().mExecuteVideo (input.mStitcher.to ().mP1, c_text (r5x), c_text (r4x), c_text (r2x),
                                       c_text (r3x), c_text (r3x), &r6x, &r7x);
    input.mHdr.mSetter.invoke (index, r6x);
    input.mFov.mSetter.invoke (index, r7x);
}

// The captured standard streams for the rest of a job; released on the way
// out of a failed job, the logger detaches itself.
QOB::AutoRef<STLStreamLogger> attach_logger () {
    QOB::AutoRef<STLStreamLogger> ret = QOB::AutoRef<STLStreamLogger>::make ();
    ret.to ().attach ();
    return ret;
}

} // namespace

void PerVideoValues::fill (const int64& count, const float& value) {
    mValues = QOB::ArrayList<float> (count);
    for (int64 i = 0; i < count; i++)
        mValues.add (value);
    mSetter = QOB::Function<void (const int64&, const float&)> (
        [this] (const int64& index, const float& item) { mValues[index] = item; });
}

void image_stitch_job (const ImagePassInput& input, const StitchConfigurations& configurations, int64& result) {
    QOB::console_blank_print ();
    QOB::AutoRef<STLStreamLogger> rax = attach_logger ();
    QOB::console_debug ("initializing stitch");
    const QOB::BitSet<> r1x = configuration_selection (input.mRequired, configurations,
                                                       [&] (const int64& i) { return input.mImages[i].mConfig; });
    QOB::console_debug ("image stitch : ", r1x.length (), " config to go");
    const StereoRotStitchHandle& r2x = input.mHandle.to ();
    const QOB::String<char> r3x = input.mWorkingPath + QOB::Plain<char> ("caches/");
    for (const int64 i : r1x.iter ()) {
        const NDS_mImageStitchConfigProprety& r4x = configurations.mList[i];
        const QOB::String<char> r5x = input.mWorkingPath + r4x.mName;
        r2x.mOptFlow.mInit (input.mStitcher.to ().mP1, c_text (r5x), c_text (r3x), r4x.mImageWidth, r4x.mImageHeight,
                            r4x.mPanoramaSize[0], r4x.mPanoramaSize[1]);
    }
    QOB::console_debug ("processing HDR");
    run_on_pool (1, input.mRequired.range (), [&input] (const int64& i) { stitch_image (input, i); });
    result = int64 (r2x.mOptFlow.mCode (input.mStitcher.to ().mP1));
    rax.to ().detach ();
    QOB::console_blank_print ();
}

void isp_job (const ImagePassInput& input, int64& result) {
    QOB::console_blank_print ();
    QOB::AutoRef<STLStreamLogger> rax = attach_logger ();
    QOB::console_debug ("processing ISP");
    run_on_pool (1, input.mRequired.range (), [&input] (const int64& i) { isp_image (input, i); });
    result = int64 (input.mHandle.to ().mOptFlow.mCode (input.mStitcher.to ().mP1));
    rax.to ().detach ();
    QOB::console_blank_print ();
}

void video_stitch_job (const VideoPassInput& input, int64& result) {
    // Before anything of the pass can fail, so that a pass that stops early
    // or a call that writes nothing leaves no earlier video to be filed.
    for (const int64 i : input.mRequired.iter ()) {
        erase_stale_video (input.mWorkingPath, input.mWorkingPath + input.mVideos[i].mDst1);
        erase_stale_video (input.mWorkingPath, input.mWorkingPath + input.mVideos[i].mDst4);
    }
    QOB::console_blank_print ();
    QOB::console_debug ("initializing stitch");
    QOB::AutoRef<STLStreamLogger> rax = attach_logger ();
    const QOB::BitSet<> r1x = configuration_selection (input.mRequired, input.mConfigurations,
                                                       [&] (const int64& i) { return input.mVideos[i].mCon; });
    QOB::console_debug ("video stitch : ", r1x.length (), " config to go");
    const StereoRotStitchHandle& r2x = input.mHandle.to ();
    const QOB::String<char> r3x = input.mWorkingPath + QOB::Plain<char> ("caches/");
    for (const int64 i : r1x.iter ()) {
        const NDS_mImageStitchConfigProprety& r4x = input.mConfigurations.mList[i];
        const QOB::String<char> r5x = input.mWorkingPath + r4x.mName;
        r2x.mInitVideo (input.mStitcher.to ().mP1, c_text (r5x), c_text (r3x), r4x.mImageWidth, r4x.mImageHeight,
                        r4x.mPanoramaSize[0], r4x.mPanoramaSize[1]);
    }
    run_on_pool (1, input.mRequired.range (), [&input] (const int64& i) { stitch_video (input, i); });
    result = int64 (r2x.mVideoCode (input.mStitcher.to ().mP1));
    rax.to ().detach ();
    QOB::console_blank_print ();
}

} // namespace ZORV::stereo_rot
