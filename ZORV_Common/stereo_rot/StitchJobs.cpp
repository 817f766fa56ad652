#include "stereo_rot/StitchJobs.hpp"

#include "containment/ProjectFolder.hpp"
#include "native/PoolPass.hpp"
#include "stitching/HdrSources.hpp"
#include "stitching/WorkSets.hpp"

#include "STLStreamLogger.hpp"

#include "qob_debugger.hpp"
#include "qob_filesystem.hpp"

#include <array>

namespace ZORV::stereo_rot {

namespace {

using OptFlowParams = TROV_StereoRotStitch::TROV_OptFlowStitchParams;

void print_item (const QOB::String<char>& output) {
    QOB::console_debug ("processing image [", QOB::FileSystemProc::file_name (output), "]");
}

void stitch_image (const ImagePassInput& input, const int64& index) {
    const NDS_mStitchDataImage& r1x = input.mImages[index];
    print_item (r1x.mDst1);
    const QOB::String<char>& wp = input.mProject.working_path ();
    const QOB::String<char> r2x = wp + r1x.mDst1;
    const StereoRotStitchHandle& r3x = input.mHandle.to ();
    OptFlowParams* const r4x = input.mStitcher.to ().mP1;
    const float r5x = float (r1x.mGain[0]);
    const float r6x = float (r1x.mGain[1]);
    const float r7x = float (r1x.mGain[2]);
    input.mProject.prepare_output (r2x);
    if (!r1x.mHdr) {
        const QOB::String<char> r8x = wp + r1x.mConfig;
        std::array<QOB::String<char>, 6> rax;
        std::array<const char*, 6> rbx;
        for (int64 i = 0; i < 6; i++) {
            rax[i] = wp + r1x.mSrc1[i];
            rbx[i] = library_text (rax[i]);
        }
        r3x.mExecute (r4x, library_text (r8x), rbx.data (), library_text (r2x), r5x, r6x, r7x);
        return;
    }
    const bool r9x = input.mHasVideo[index];
    const HdrSources rax (wp, r1x);
    r3x.mExecuteHDR (r4x, rax.texts (), library_text (r2x), r9x ? 1 : 0, r5x, r6x, r7x, QOB::int32 (r1x.mHdrCnt));
}

void isp_image (const ImagePassInput& input, const int64& index) {
    const NDS_mStitchDataImage& r1x = input.mImages[index];
    print_item (r1x.mDst1);
    const QOB::String<char> r2x = input.mProject.working_path () + r1x.mDst1;
    if (!r1x.mHdr || input.mHasVideo[index])
        return;
    input.mProject.prepare_output (r2x);
    input.mHandle.to ().mExecuteISP (input.mStitcher.to ().mP1, library_text (r2x));
}

void stitch_video (const VideoPassInput& input, const int64& index) {
    const NDS_mStitchDataVideo& r1x = input.mVideos[index];
    print_item (r1x.mDst1);
    const QOB::String<char>& wp = input.mProject.working_path ();
    const QOB::String<char> r2x = wp + r1x.mDst1;
    const QOB::String<char> r3x = wp + r1x.mDst4;
    const QOB::String<char> r4x = wp + r1x.mSrc1;
    const QOB::String<char> r5x = wp + r1x.mSrc3;
    QOB::console_debug ("TROV_ExecuteVideoStitchHandle");
    float r6x = input.mHdr.mList[index];
    float r7x = input.mFov.mList[index];
    // The second output is passed twice, as the library expects.
    input.mHandle.to ().mExecuteVideo (input.mStitcher.to ().mP1, library_text (r5x), library_text (r4x),
                                       library_text (r2x), library_text (r3x), library_text (r3x), &r6x, &r7x);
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

void image_stitch_job (const ImagePassInput& input, const stitch::StitchConfigurations& configurations, int64& result) {
    QOB::console_blank_print ();
    QOB::AutoRef<STLStreamLogger> rax = attach_logger ();
    QOB::console_debug ("initializing stitch");
    const QOB::BitSet<> r1x = stitch::configuration_selection (
        input.mRequired, configurations, [&] (const int64& i) { return input.mImages[i].mConfig; },
        stitch::UnknownConfiguration::refused);
    const StereoRotStitchHandle& r2x = input.mHandle.to ();
    const QOB::String<char> r3x = input.mProject.working_path () + QOB::Plain<char> ("caches/");
    stitch::init_configurations (
        "image stitch : ", r1x, configurations, input.mProject.working_path (),
        [&] (const QOB::String<char>& path, const stitch::NDS_mImageStitchConfigProprety& item) {
            r2x.mOptFlow.mInit (input.mStitcher.to ().mP1, library_text (path), library_text (r3x), item.mImageWidth,
                                item.mImageHeight, item.mPanoramaSize[0], item.mPanoramaSize[1]);
        });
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
    stitch::erase_stale_outputs (input.mVideos, input.mRequired, input.mProject);
    QOB::console_blank_print ();
    QOB::console_debug ("initializing stitch");
    QOB::AutoRef<STLStreamLogger> rax = attach_logger ();
    const QOB::BitSet<> r1x = stitch::configuration_selection (
        input.mRequired, input.mConfigurations, [&] (const int64& i) { return input.mVideos[i].mCon; },
        stitch::UnknownConfiguration::refused);
    const StereoRotStitchHandle& r2x = input.mHandle.to ();
    const QOB::String<char> r3x = input.mProject.working_path () + QOB::Plain<char> ("caches/");
    stitch::init_configurations (
        "video stitch : ", r1x, input.mConfigurations, input.mProject.working_path (),
        [&] (const QOB::String<char>& path, const stitch::NDS_mImageStitchConfigProprety& item) {
            r2x.mInitVideo (input.mStitcher.to ().mP1, library_text (path), library_text (r3x), item.mImageWidth,
                            item.mImageHeight, item.mPanoramaSize[0], item.mPanoramaSize[1]);
        });
    run_on_pool (1, input.mRequired.range (), [&input] (const int64& i) { stitch_video (input, i); });
    result = int64 (r2x.mVideoCode (input.mStitcher.to ().mP1));
    rax.to ().detach ();
    QOB::console_blank_print ();
}

} // namespace ZORV::stereo_rot
