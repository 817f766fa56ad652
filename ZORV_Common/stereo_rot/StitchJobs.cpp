/*
 * Runs the image stitch, the image ISP and the video stitch against the native stereo-rotation
 * library. Each job captures the standard streams, runs its item function for the required indices
 * on a pool of size 1, and stores the library's code in result. The two stitch jobs first
 * initialise the stitcher with the configurations that their items name. The items of a job all
 * work on the one stitcher from the input, so its setup has to be complete before the first of
 * them runs.
 */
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
    const NDS_mStitchDataImage& image = input.mImages[index];
    print_item (image.mDst1);
    const QOB::String<char>& wp = input.mProject.working_path ();
    const QOB::String<char> output = wp + image.mDst1;
    const StereoRotStitchHandle& handle = input.mHandle.to ();
    OptFlowParams* const stitcher = input.mStitcher.to ().mP1;
    const float gain0 = float (image.mGain[0]);
    const float gain1 = float (image.mGain[1]);
    const float gain2 = float (image.mGain[2]);
    // This has to come before the library call in either branch, as the library is given the
    // output by name and writes it itself.
    input.mProject.prepare_output (output);
    if (!image.mHdr) {
        const QOB::String<char> config = wp + image.mConfig;
        // The library takes bare pointers, so the joined paths are kept in this array until the
        // call returns. A pointer taken from a temporary path would no longer be valid by then.
        std::array<QOB::String<char>, 6> sources;
        std::array<const char*, 6> source_texts;
        for (int64 i = 0; i < 6; i++) {
            sources[i] = wp + image.mSrc1[i];
            source_texts[i] = library_text (sources[i]);
        }
        handle.mExecute (stitcher, library_text (config), source_texts.data (), library_text (output), gain0, gain1,
                         gain2);
        return;
    }
    // The flag decides who finishes an HDR image. With a video, 1 is passed here and isp_image
    // skips the image; without one, 0 is passed and isp_image makes its own call for it later.
    const bool has_video = input.mHasVideo[index];
    const HdrSources hdr_sources (wp, image);
    handle.mExecuteHDR (stitcher, hdr_sources.texts (), library_text (output), has_video ? 1 : 0, gain0, gain1, gain2,
                        QOB::int32 (image.mHdrCnt));
}

void isp_image (const ImagePassInput& input, const int64& index) {
    const NDS_mStitchDataImage& image = input.mImages[index];
    print_item (image.mDst1);
    const QOB::String<char> output = input.mProject.working_path () + image.mDst1;
    // Only an HDR image without a video goes on to the library. The name is printed before this
    // test, so the log lists skipped images as well.
    if (!image.mHdr || input.mHasVideo[index])
        return;
    input.mProject.prepare_output (output);
    input.mHandle.to ().mExecuteISP (input.mStitcher.to ().mP1, library_text (output));
}

void stitch_video (const VideoPassInput& input, const int64& index) {
    const NDS_mStitchDataVideo& video = input.mVideos[index];
    print_item (video.mDst1);
    const QOB::String<char>& wp = input.mProject.working_path ();
    const QOB::String<char> output1 = wp + video.mDst1;
    const QOB::String<char> output4 = wp + video.mDst4;
    const QOB::String<char> source1 = wp + video.mSrc1;
    const QOB::String<char> source3 = wp + video.mSrc3;
    QOB::console_debug ("TROV_ExecuteVideoStitchHandle");
    // Both values are passed by address, so the library can change them. They start from the lists
    // and are stored back under the same index after the call; a value the library leaves alone is
    // stored as it was.
    float hdr = input.mHdr.mList[index];
    float fov = input.mFov.mList[index];
    // The second output is passed twice, as the library expects.
    input.mHandle.to ().mExecuteVideo (input.mStitcher.to ().mP1, library_text (source3), library_text (source1),
                                       library_text (output1), library_text (output4), library_text (output4), &hdr,
                                       &fov);
    input.mHdr.mSetter.invoke (index, hdr);
    input.mFov.mSetter.invoke (index, fov);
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
    QOB::AutoRef<STLStreamLogger> logger = attach_logger ();
    QOB::console_debug ("initializing stitch");
    // Picks the configurations that the required images name, so that only these are initialised.
    // An image that names one not among the configurations is refused before any stitching starts.
    const QOB::BitSet<> selection = stitch::configuration_selection (
        input.mRequired, configurations, [&] (const int64& i) { return input.mImages[i].mConfig; },
        stitch::UnknownConfiguration::refused);
    const StereoRotStitchHandle& handle = input.mHandle.to ();
    const QOB::String<char> cache_folder = input.mProject.working_path () + QOB::Plain<char> ("caches/");
    // This must finish before the pool starts, since stitch_image gives the library only a
    // configuration's path and not its sizes.
    stitch::init_configurations (
        "image stitch : ", selection, configurations, input.mProject.working_path (),
        [&] (const QOB::String<char>& path, const stitch::NDS_mImageStitchConfigProprety& item) {
            handle.mOptFlow.mInit (input.mStitcher.to ().mP1, library_text (path), library_text (cache_folder),
                                   item.mImageWidth, item.mImageHeight, item.mPanoramaSize[0], item.mPanoramaSize[1]);
        });
    QOB::console_debug ("processing HDR");
    run_on_pool (1, input.mRequired.range (), [&input] (const int64& i) { stitch_image (input, i); });
    // Read once after the last item, so it stands for the whole job and not for a single image. If
    // a step above throws, result is not assigned and the caller's value stays.
    result = int64 (handle.mOptFlow.mCode (input.mStitcher.to ().mP1));
    // Detached before the closing blank line is printed, so that line is not part of the capture.
    logger.to ().detach ();
    QOB::console_blank_print ();
}

// Initialises no configuration itself, so it counts on the stitcher in the input having been set
// up already, as image_stitch_job does.
void isp_job (const ImagePassInput& input, int64& result) {
    QOB::console_blank_print ();
    QOB::AutoRef<STLStreamLogger> logger = attach_logger ();
    QOB::console_debug ("processing ISP");
    run_on_pool (1, input.mRequired.range (), [&input] (const int64& i) { isp_image (input, i); });
    result = int64 (input.mHandle.to ().mOptFlow.mCode (input.mStitcher.to ().mP1));
    logger.to ().detach ();
    QOB::console_blank_print ();
}

void video_stitch_job (const VideoPassInput& input, int64& result) {
    // The old outputs go first, so that a failure in the setup or in an item cannot leave an
    // earlier video to be taken for a new one. Because this deletes files, check_video_pass_paths
    // has to have run before, to make sure that no input is among them.
    stitch::erase_stale_outputs (input.mVideos, input.mRequired, input.mProject);
    QOB::console_blank_print ();
    QOB::console_debug ("initializing stitch");
    QOB::AutoRef<STLStreamLogger> logger = attach_logger ();
    const QOB::BitSet<> selection = stitch::configuration_selection (
        input.mRequired, input.mConfigurations, [&] (const int64& i) { return input.mVideos[i].mCon; },
        stitch::UnknownConfiguration::refused);
    const StereoRotStitchHandle& handle = input.mHandle.to ();
    const QOB::String<char> cache_folder = input.mProject.working_path () + QOB::Plain<char> ("caches/");
    // The video call, unlike the one for a plain image, is given no configuration path. It depends
    // wholly on what is set on the stitcher here.
    stitch::init_configurations (
        "video stitch : ", selection, input.mConfigurations, input.mProject.working_path (),
        [&] (const QOB::String<char>& path, const stitch::NDS_mImageStitchConfigProprety& item) {
            handle.mInitVideo (input.mStitcher.to ().mP1, library_text (path), library_text (cache_folder),
                               item.mImageWidth, item.mImageHeight, item.mPanoramaSize[0], item.mPanoramaSize[1]);
        });
    run_on_pool (1, input.mRequired.range (), [&input] (const int64& i) { stitch_video (input, i); });
    // The video side has its own code function, which goes with mInitVideo; the image jobs read
    // theirs through mOptFlow.
    result = int64 (handle.mVideoCode (input.mStitcher.to ().mP1));
    logger.to ().detach ();
    QOB::console_blank_print ();
}

} // namespace ZORV::stereo_rot
