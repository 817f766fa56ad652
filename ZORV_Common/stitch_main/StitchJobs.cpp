#include "stitch_main/StitchJobs.hpp"

#include "containment/ProjectFolder.hpp"
#include "native/PoolPass.hpp"
#include "stitching/WorkSets.hpp"

#include "STLStreamLogger.hpp"

#include "qob_debugger.hpp"
#include "qob_filesystem.hpp"

namespace ZORV::stitch_main {

namespace {

// Every Init of the image stitcher ends with this constant.
constexpr QOB::int32 IMAGE_INIT_CONSTANT = 8;

void stitch_image (const ImageJob& job, const int64& index) {
    const NDS_mStitchDataImage& r1x = job.mImages[index];
    QOB::console_debug ("processing image [", QOB::FileSystemProc::file_name (r1x.mDst1), "]");
    const QOB::String<char>& wp = job.mProject.working_path ();
    const QOB::String<char> r2x = wp + r1x.mDst1;
    const QOB::String<char> r3x = wp + r1x.mConfig;
    // Forced inpainting redoes the conversion only; the panorama stays.
    if (job.mAlwaysInpaint)
        return;
    job.mProject.prepare_output (r2x);
    QOB::Array<QOB::String<char>, QOB::ARGC<4>> rax;
    for (int64 i = 0; i < 4; i++)
        rax[i] = wp + r1x.mSrc1[i];
    if (r1x.mHdr) {
        QOB::Array<QOB::String<char>, QOB::ARGC<4>> rbx;
        for (int64 i = 0; i < 4; i++)
            rbx[i] = wp + r1x.mSrc2[i];
        const bool r4x = job.mHasVideo[index];
        job.mHandle.mExecuteOptFlowStitchHDRHandle (job.mStitcher, library_text (r3x), library_text (rax[0]),
                                                    library_text (rbx[0]), library_text (rax[1]), library_text (rbx[1]),
                                                    library_text (rax[2]), library_text (rbx[2]), library_text (rax[3]),
                                                    library_text (rbx[3]), library_text (r2x), r4x);
        return;
    }
    job.mHandle.mExecuteOptFlowStitchHandle (job.mStitcher, library_text (r3x), library_text (rax[0]),
                                             library_text (rax[1]), library_text (rax[2]), library_text (rax[3]),
                                             library_text (r2x));
}

void stitch_video (const VideoJob& job, const int64& index) {
    const NDS_mStitchDataVideo& r1x = job.mVideos[index];
    QOB::console_debug ("processing image [", QOB::FileSystemProc::file_name (r1x.mDst1), "]");
    const QOB::String<char>& wp = job.mProject.working_path ();
    const QOB::String<char> r2x = wp + r1x.mDst1;
    const QOB::String<char> r3x = wp + r1x.mDst4;
    const QOB::String<char> r4x = wp + r1x.mSrc1;
    const QOB::String<char> r5x = wp + r1x.mSrc2;
    const QOB::String<char> r6x = wp + r1x.mSrc3;
    QOB::console_debug ("TROV_ExecuteVideoStitchHandle");
    float r7x = job.mHdr.mList[index];
    float r8x = job.mFov.mList[index];
    // The second output is passed in both of the last two output places.
    job.mHandle.mExecuteVideoStitchHandle (job.mStitcher, library_text (r6x), library_text (r4x), library_text (r5x),
                                           library_text (r2x), library_text (r3x), library_text (r3x), &r7x, &r8x);
    job.mHdr.mSetter.invoke (index, r7x);
    job.mFov.mSetter.invoke (index, r8x);
}

} // namespace

void image_stitch_job (const ImageJob& job, int64& result) {
    QOB::console_blank_print ();
    // Released while attached (a failure below), the logger detaches itself.
    QOB::AutoRef<STLStreamLogger> rax = QOB::AutoRef<STLStreamLogger>::make ();
    rax->attach ();
    QOB::console_debug ("initializing stitch");
    // Forced inpainting stitches no image, so no configuration is needed;
    // those that the videos use are initialised by the video job. An image
    // whose configuration was not built is skipped.
    const stitch::StitchConfigurations& r1x = job.mConfigurations;
    const QOB::BitSet<> r2x = job.mAlwaysInpaint
                                  ? QOB::BitSet<> (r1x.mList.length ())
                                  : stitch::configuration_selection (
                                        job.mRequired, r1x, [&job] (const int64& i) { return job.mImages[i].mConfig; },
                                        stitch::UnknownConfiguration::skipped);
    stitch::init_configurations (
        "image stitch : ", r2x, r1x, job.mProject.working_path (),
        [&job] (const QOB::String<char>& path, const stitch::NDS_mImageStitchConfigProprety& item) {
            job.mHandle.mInitOptFlowStitchHandle (job.mStitcher, library_text (path), library_text (job.mDistortTable),
                                                  item.mImageWidth, item.mImageHeight, item.mPanoramaSize[0],
                                                  item.mPanoramaSize[1], IMAGE_INIT_CONSTANT);
        });
    run_on_pool (job.mThreadConcurrency, job.mRequired.range (), [&job] (const int64& i) { stitch_image (job, i); });
    result = int64 (job.mHandle.mGetOptFlowStitchCode (job.mStitcher));
    rax->detach ();
    QOB::console_blank_print ();
}

void video_stitch_job (const VideoJob& job, int64& result) {
    stitch::erase_stale_outputs (job.mVideos, job.mRequired, job.mProject);
    QOB::console_blank_print ();
    QOB::console_debug ("initializing stitch");
    QOB::AutoRef<STLStreamLogger> rax = QOB::AutoRef<STLStreamLogger>::make ();
    rax->attach ();
    const QOB::BitSet<> r1x = stitch::configuration_selection (
        job.mRequired, job.mConfigurations, [&job] (const int64& i) { return job.mVideos[i].mCon; },
        stitch::UnknownConfiguration::refused);
    stitch::init_configurations (
        "video stitch : ", r1x, job.mConfigurations, job.mProject.working_path (),
        [&job] (const QOB::String<char>& path, const stitch::NDS_mImageStitchConfigProprety& item) {
            job.mHandle.mInitVideoStitchHandle (job.mStitcher, library_text (path), library_text (job.mDistortTable),
                                                item.mImageWidth, item.mImageHeight, item.mPanoramaSize[0],
                                                item.mPanoramaSize[1]);
        });
    run_on_pool (job.mThreadConcurrency, job.mRequired.range (), [&job] (const int64& i) { stitch_video (job, i); });
    result = int64 (job.mHandle.mGetVideoStitchCode (job.mStitcher));
    rax->detach ();
    QOB::console_blank_print ();
}

} // namespace ZORV::stitch_main
