/*
 * Runs the image and the video stitching through the library's function handles. Each job attaches
 * a logger, initialises its stitcher for the selected configurations, runs the items on the pool,
 * and then asks the stitcher for its code. That order matters: items rely on the configurations
 * being initialised, and the code has to cover the finished items. The workers of a job share one
 * stitcher and differ in the item index alone, while paths and in-out values are locals of the
 * item functions.
 */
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
    const NDS_mStitchDataImage& image = job.mImages[index];
    QOB::console_debug ("processing image [", QOB::FileSystemProc::file_name (image.mDst1), "]");
    const QOB::String<char>& wp = job.mProject.working_path ();
    // The joined paths are kept in locals because library_text returns a pointer into the string;
    // a temporary that ended before the library call would leave it dangling.
    const QOB::String<char> output = wp + image.mDst1;
    const QOB::String<char> config = wp + image.mConfig;
    // Forced inpainting redoes the conversion only; the panorama stays.
    if (job.mAlwaysInpaint)
        return;
    // Stands after the return for forced inpainting, so in that mode the existing panorama is not
    // touched.
    job.mProject.prepare_output (output);
    QOB::Array<QOB::String<char>, QOB::ARGC<4>> sources1;
    for (int64 i = 0; i < 4; i++)
        sources1[i] = wp + image.mSrc1[i];
    if (image.mHdr) {
        QOB::Array<QOB::String<char>, QOB::ARGC<4>> sources2;
        for (int64 i = 0; i < 4; i++)
            sources2[i] = wp + image.mSrc2[i];
        const bool has_video = job.mHasVideo[index];
        // The two source groups are interleaved: source 0 of the first group, source 0 of the
        // second, then both sources 1, and so on up to 3. Passing one whole group after the other
        // would pair the wrong pictures.
        job.mHandle.mExecuteOptFlowStitchHDRHandle (job.mStitcher, library_text (config), library_text (sources1[0]),
                                                    library_text (sources2[0]), library_text (sources1[1]),
                                                    library_text (sources2[1]), library_text (sources1[2]),
                                                    library_text (sources2[2]), library_text (sources1[3]),
                                                    library_text (sources2[3]), library_text (output), has_video);
        return;
    }
    job.mHandle.mExecuteOptFlowStitchHandle (job.mStitcher, library_text (config), library_text (sources1[0]),
                                             library_text (sources1[1]), library_text (sources1[2]),
                                             library_text (sources1[3]), library_text (output));
}

void stitch_video (const VideoJob& job, const int64& index) {
    const NDS_mStitchDataVideo& video = job.mVideos[index];
    QOB::console_debug ("processing image [", QOB::FileSystemProc::file_name (video.mDst1), "]");
    const QOB::String<char>& wp = job.mProject.working_path ();
    const QOB::String<char> output1 = wp + video.mDst1;
    const QOB::String<char> output4 = wp + video.mDst4;
    // The library call below takes the sources in the order 3, 1, 2, not in the order of their
    // names.
    const QOB::String<char> source1 = wp + video.mSrc1;
    const QOB::String<char> source2 = wp + video.mSrc2;
    const QOB::String<char> source3 = wp + video.mSrc3;
    QOB::console_debug ("TROV_ExecuteVideoStitchHandle");
    // The stored values are the starting values, and the library can overwrite them through the
    // pointers. Copies local to this call keep videos on different workers from sharing them.
    float hdr = job.mHdr.mList[index];
    float fov = job.mFov.mList[index];
    // The second output is passed in both of the last two output places.
    job.mHandle.mExecuteVideoStitchHandle (job.mStitcher, library_text (source3), library_text (source1),
                                           library_text (source2), library_text (output1), library_text (output4),
                                           library_text (output4), &hdr, &fov);
    // Stored under the video's own index after the library has returned; values it left alone are
    // written back as they were.
    job.mHdr.mSetter.invoke (index, hdr);
    job.mFov.mSetter.invoke (index, fov);
}

} // namespace

void image_stitch_job (const ImageJob& job, int64& result) {
    QOB::console_blank_print ();
    // Released while attached (a failure below), the logger detaches itself.
    QOB::AutoRef<STLStreamLogger> logger = QOB::AutoRef<STLStreamLogger>::make ();
    logger->attach ();
    QOB::console_debug ("initializing stitch");
    // Forced inpainting stitches no image, so no configuration is needed;
    // those that the videos use are initialised by the video job. An image
    // whose configuration was not built is skipped.
    const stitch::StitchConfigurations& configurations = job.mConfigurations;
    const QOB::BitSet<> selection = job.mAlwaysInpaint ? QOB::BitSet<> (configurations.mList.length ())
                                                       : stitch::configuration_selection (
                                                             job.mRequired, configurations,
                                                             [&job] (const int64& i) { return job.mImages[i].mConfig; },
                                                             stitch::UnknownConfiguration::skipped);
    // The selection has one bit per configuration, not per image: ten images that share two
    // configurations select two entries.
    stitch::init_configurations (
        "image stitch : ", selection, configurations, job.mProject.working_path (),
        [&job] (const QOB::String<char>& path, const stitch::NDS_mImageStitchConfigProprety& item) {
            // The source size goes before the panorama size, whose entry 0 goes before entry 1.
            job.mHandle.mInitOptFlowStitchHandle (job.mStitcher, library_text (path), library_text (job.mDistortTable),
                                                  item.mImageWidth, item.mImageHeight, item.mPanoramaSize[0],
                                                  item.mPanoramaSize[1], IMAGE_INIT_CONSTANT);
        });
    // With forced inpainting the required images still pass through here, but stitch_image returns
    // after its log line.
    run_on_pool (job.mThreadConcurrency, job.mRequired.range (), [&job] (const int64& i) { stitch_image (job, i); });
    // Asked once for the whole job, not per image, so the code does not tell which image it
    // belongs to.
    result = int64 (job.mHandle.mGetOptFlowStitchCode (job.mStitcher));
    logger->detach ();
    QOB::console_blank_print ();
}

void video_stitch_job (const VideoJob& job, int64& result) {
    // Comes before the initialisation. If that fails, the outputs are missing, and select_videos
    // then picks all videos with two named outputs again.
    stitch::erase_stale_outputs (job.mVideos, job.mRequired, job.mProject);
    QOB::console_blank_print ();
    QOB::console_debug ("initializing stitch");
    QOB::AutoRef<STLStreamLogger> logger = QOB::AutoRef<STLStreamLogger>::make ();
    logger->attach ();
    // Stricter than the image job: a video whose configuration was not built is refused here,
    // before any video reaches the pool, instead of being skipped.
    const QOB::BitSet<> selection = stitch::configuration_selection (
        job.mRequired, job.mConfigurations, [&job] (const int64& i) { return job.mVideos[i].mCon; },
        stitch::UnknownConfiguration::refused);
    stitch::init_configurations (
        "video stitch : ", selection, job.mConfigurations, job.mProject.working_path (),
        [&job] (const QOB::String<char>& path, const stitch::NDS_mImageStitchConfigProprety& item) {
            // Takes the same paths and sizes as the image stitcher's Init, without the closing
            // constant.
            job.mHandle.mInitVideoStitchHandle (job.mStitcher, library_text (path), library_text (job.mDistortTable),
                                                item.mImageWidth, item.mImageHeight, item.mPanoramaSize[0],
                                                item.mPanoramaSize[1]);
        });
    // Workers may finish in any order; each reports its HDR value and field of view under its own
    // video index.
    run_on_pool (job.mThreadConcurrency, job.mRequired.range (), [&job] (const int64& i) { stitch_video (job, i); });
    result = int64 (job.mHandle.mGetVideoStitchCode (job.mStitcher));
    logger->detach ();
    QOB::console_blank_print ();
}

} // namespace ZORV::stitch_main
