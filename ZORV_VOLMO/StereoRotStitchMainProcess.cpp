/*
 * Stitches the images and then the videos of a stereo-rotation project. The stitch data is read
 * once into records, and two sets of bits derived from them tell which images and which videos
 * still have to be made. Each pass gathers its inputs from the nodes it declares, packs them into
 * one input struct and hands that to a guarded job, which does the work through the camera
 * library. Nodes used here without a definition come from StitchingNodes. ACTION_LIST fixes the
 * order: images before videos, the result files after them, then the clean-up and the project
 * state.
 */
#include "StereoRotStitchMainProcess.hpp"

#include "ProcessFrame.hpp"
#include "native/GuardedJob.hpp"
#include "native/StereoRotStitchHandle.hpp"
#include "stereo_rot/PassPaths.hpp"
#include "stereo_rot/StitchJobs.hpp"
#include "stitching/Configurations.hpp"
#include "stitching/StitchingNodes.hpp"
#include "stitching/WorkSets.hpp"

namespace ZORV {

using QOB::int64;
using QOB::uint8;

namespace sr = stereo_rot;

// The nodes that both stitching steps share come from StitchingNodes; those
// below are the step's own.
class StereoRotStitchMainProcess::Private::Implement final : public ProcessFrame<Implement>,
                                                             public stitch::StitchingNodes<Implement> {
public:
    static constexpr char NAME[] = "StereoRotStitchMainProcess";
    static constexpr char BUILD_DATE[] = __DATE__;
    static constexpr char BUILD_TIME[] = __TIME__;

    using SETTING = ThreadedSetting;
    static constexpr const auto& SETTING_KEYS = THREADED_SETTING_KEYS;

    static constexpr QOB::Plain<char> WORKING_FOLDERS[] = {"caches/images", "caches/videos", "results/videos"};

    // The panorama sizes of this rig, "high" included, are the table's own.
    static constexpr stitch::LargestUnderHigh LARGEST_UNDER_HIGH = stitch::LargestUnderHigh::stereo_rig;

    // The step's progress in the project state.
    static constexpr double PROJECT_PROGRESS = 0.5;

    // ---- the stitch data and what is derived from it

    struct CON_mStitchData {
        // Holds the image and the video records together. The required bits of both kinds are
        // indices into these arrays, so the arrays must not be reordered once those nodes have
        // played.
        sr::StitchDataRecords mStitchData;

        explicit CON_mStitchData (QOB::SyntaxTree& tree) {
            const auto& stitch_data_json = tree.stack (QOB::ARGV<CON_mStitchDataJson> ());
            // The working path is known before any node of the run plays.
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            // Text paths in the records are read through a reader made from the working path,
            // which is why this node needs that path besides the JSON.
            tree.then ([this, &stitch_data_json, &working] () {
                QOB::console_info ("CON_mStitchData");
                mStitchData = sr::read_stitch_data_records (stitch_data_json.mStitchDataJson,
                                                            StitchRecordReader (working.mWorkingPath));
            });
        }
    };

    // One set of configurations for the whole step: the HDR image pass and the video pass both
    // read it.
    struct CON_mImageStitchConfigProprety {
        stitch::StitchConfigurations mImageStitchConfigProprety;

        explicit CON_mImageStitchConfigProprety (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& stitch_data = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& panorama_width = tree.stack (QOB::ARGV<CON_mImageStitchPanoramaWidth> ());
            tree.then ([this, &working, &stitch_data, &panorama_width] () {
                QOB::console_info ("CON_mImageStitchConfigProprety");
                const QOB::Array<sr::NDS_mStitchDataImage>& images = stitch_data.mStitchData.mImages;
                // Takes every image, not just those still to be stitched. With four images that
                // are all finished, the required bits are empty, yet the video pass still finds
                // the configurations of all four here.
                mImageStitchConfigProprety =
                    stitch::stitch_configurations (images, stitch::every_item (images.length ()),
                                                   panorama_width.mImageStitchPanoramaWidth, working.project ());
            });
        }
    };

    struct CON_mImageStitchRequiredFile {
        // Bit i stands for mImages[i]. An empty set means that ACT_mImageStitch plays none of its
        // passes.
        QOB::BitSet<> mImageStitchRequiredFile;

        explicit CON_mImageStitchRequiredFile (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& stitch_data = tree.stack (QOB::ARGV<CON_mStitchData> ());
            tree.then ([this, &working, &stitch_data] () {
                QOB::console_info ("CON_mImageStitchRequiredFile");
                // The selection has to come first, because the path check below takes these bits
                // and covers the selected images.
                mImageStitchRequiredFile =
                    stitch::images_to_stitch (stitch_data.mStitchData.mImages, working.project (), false);
                // A refused path ends the run before anything is written.
                sr::check_image_pass_paths (stitch_data.mStitchData.mImages, mImageStitchRequiredFile,
                                            working.project ());
            });
        }
    };

    struct CON_mVideoStitchRequiredFile {
        // Bit i stands for mVideos[i]. It is independent of the image bits, so videos can be
        // stitched in a run that has no image left to do.
        QOB::BitSet<> mVideoStitchRequiredFile;

        explicit CON_mVideoStitchRequiredFile (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& stitch_data = tree.stack (QOB::ARGV<CON_mStitchData> ());
            tree.then ([this, &working, &stitch_data] () {
                QOB::console_info ("CON_mVideoStitchRequiredFile");
                mVideoStitchRequiredFile =
                    stitch::videos_to_stitch (stitch_data.mStitchData.mVideos, working.project ());
                // Checked in this node and not in the job, so that a refused path stops the run
                // before the video pass starts. The check needs the bits assigned just above.
                sr::check_video_pass_paths (stitch_data.mStitchData.mVideos, mVideoStitchRequiredFile,
                                            working.project ());
            });
        }
    };

    // ---- the library and its stitchers

    struct CON_mStereoRotStitchHandle {
        // Both stitchers are made through this one handle, and the image and video passes also
        // read it directly for their library calls.
        QOB::AutoRef<StereoRotStitchHandle> mStereoRotStitchHandle;

        explicit CON_mStereoRotStitchHandle (QOB::SyntaxTree& tree) {
            library_handle_node (tree, "CON_mStereoRotStitchHandle", mStereoRotStitchHandle);
        }
    };

    // A function node: the handle it was made through is released only
    // after it.
    struct SUB_mOptFlowStitchHandle {
        OptFlowStitcherRef mOptFlowStitchHandle;

        explicit SUB_mOptFlowStitchHandle (QOB::SyntaxTree& tree) {
            tree.mark_as_function ();
            const auto& handle = tree.stack (QOB::ARGV<CON_mStereoRotStitchHandle> ());
            tree.then ([this, &handle] () {
                QOB::console_info ("SUB_mOptFlowStitchHandle");
                renew_optflow_stitcher (mOptFlowStitchHandle, handle.mStereoRotStitchHandle);
            });
        }
    };

    struct SUB_mVideoStitchHandle {
        // Separate from the image stitcher and of another type. As a function node it depends on
        // the library handle in the same way, so the handle must outlive it.
        VideoStitcherRef mVideoStitchHandle;

        explicit SUB_mVideoStitchHandle (QOB::SyntaxTree& tree) {
            tree.mark_as_function ();
            const auto& handle = tree.stack (QOB::ARGV<CON_mStereoRotStitchHandle> ());
            tree.then ([this, &handle] () {
                QOB::console_info ("SUB_mVideoStitchHandle");
                renew_video_stitcher (mVideoStitchHandle, handle.mStereoRotStitchHandle);
            });
        }
    };

    // ---- the images

    // What both image passes read, from the nodes that hold it.
    static sr::ImagePassInput image_pass_input (const VAR_mWorkingPath& working_path, const CON_mStitchData& data,
                                                const CON_mImageStitchRequiredFile& required,
                                                const CON_mStitchDataImageHasVideo& has_video,
                                                const CON_mStereoRotStitchHandle& handle,
                                                const SUB_mOptFlowStitchHandle& stitcher) {
        // Designated initialisers have to follow the order in which ImagePassInput declares its
        // members, so a member moved there has to be moved here as well.
        return sr::ImagePassInput{.mProject = working_path.project (),
                                  .mImages = data.mStitchData.mImages,
                                  .mRequired = required.mImageStitchRequiredFile,
                                  .mHasVideo = has_video.mStitchDataImageHasVideo,
                                  .mHandle = handle.mStereoRotStitchHandle,
                                  .mStitcher = stitcher.mOptFlowStitchHandle};
    }

    // The HDR pass over the required images. Of the two image passes this is the one that needs
    // the configurations, which it passes to the job beside the common input.
    struct ACT_mImageStitchHDR_mEnable {
        explicit ACT_mImageStitchHDR_mEnable (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& stitch_data = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& required_images = tree.stack (QOB::ARGV<CON_mImageStitchRequiredFile> ());
            const auto& configurations = tree.stack (QOB::ARGV<CON_mImageStitchConfigProprety> ());
            const auto& has_video = tree.stack (QOB::ARGV<CON_mStitchDataImageHasVideo> ());
            const auto& handle = tree.stack (QOB::ARGV<CON_mStereoRotStitchHandle> ());
            const auto& stitcher = tree.stack (QOB::ARGV<SUB_mOptFlowStitchHandle> ());
            tree.then ([&working, &stitch_data, &required_images, &configurations, &has_video, &handle, &stitcher] () {
                QOB::console_info ("ACT_mImageStitchHDR_mEnable");
                const sr::ImagePassInput input =
                    image_pass_input (working, stitch_data, required_images, has_video, handle, stitcher);
                // The job reports through the result reference instead of a return value. The
                // lambda captures locals by reference, so it must have finished when
                // run_guarded_job returns.
                run_guarded_job ("StereoRotStitchMainProcess error", [&] (int64& result) {
                    sr::image_stitch_job (input, configurations.mImageStitchConfigProprety, result);
                });
            });
        }
    };

    // Works on the same required images as the HDR pass and is played after it. It takes no
    // configurations, so it declares no dependency on that node.
    struct ACT_mImageStitchISP_mEnable {
        explicit ACT_mImageStitchISP_mEnable (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& stitch_data = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& required_images = tree.stack (QOB::ARGV<CON_mImageStitchRequiredFile> ());
            const auto& has_video = tree.stack (QOB::ARGV<CON_mStitchDataImageHasVideo> ());
            const auto& handle = tree.stack (QOB::ARGV<CON_mStereoRotStitchHandle> ());
            const auto& stitcher = tree.stack (QOB::ARGV<SUB_mOptFlowStitchHandle> ());
            tree.then ([&working, &stitch_data, &required_images, &has_video, &handle, &stitcher] () {
                QOB::console_info ("ACT_mImageStitchISP_mEnable");
                // Built afresh by the same helper as in the HDR pass, so both passes see the same
                // records, bits and handles without sharing an input object.
                const sr::ImagePassInput input =
                    image_pass_input (working, stitch_data, required_images, has_video, handle, stitcher);
                run_guarded_job ("StereoRotStitchMainProcess error",
                                 [&] (int64& result) { sr::isp_job (input, result); });
            });
        }
    };

    // Runs the image passes, each played whole before the next is declared,
    // when any image output is missing.
    struct ACT_mImageStitch {
        explicit ACT_mImageStitch (QOB::SyntaxTree& tree) {
            // Announces the four nodes that the body may play later; whether they play is known
            // only once the required bits are there. This list and the template arguments below
            // must name the same nodes.
            tree.maybe (QOB::ARGV<ACT_mImagesJson> ());
            tree.maybe (QOB::ARGV<ACT_mImageStitchHDR_mEnable> ());
            tree.maybe (QOB::ARGV<ACT_mImageStitchISP_mEnable> ());
            tree.maybe (QOB::ARGV<ACT_mImageInpainting_mEnable> ());
            // A true dependency, unlike the four above: the bits must be filled before the body
            // can decide.
            const auto& required_images = tree.stack (QOB::ARGV<CON_mImageStitchRequiredFile> ());
            // Captures the tree itself, because this body declares and plays further nodes instead
            // of just computing a value.
            tree.once ([&tree, &required_images] () {
                QOB::console_info ("ACT_mImageStitch");
                // The order of the template arguments is the order of play: the images JSON, the
                // HDR pass, the ISP pass, then inpainting. If no bit is set, none of them runs and
                // their stitcher is not asked for by this action.
                play_when_required<ACT_mImagesJson, ACT_mImageStitchHDR_mEnable, ACT_mImageStitchISP_mEnable,
                                   ACT_mImageInpainting_mEnable> (tree, required_images.mImageStitchRequiredFile);
            });
        }
    };

    // ---- the videos

    struct ACT_mVideoStitch_mEnable {
        // The video counterpart of the image passes, with its own required bits and its own
        // stitcher. The configurations still come from the image records.
        explicit ACT_mVideoStitch_mEnable (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& stitch_data = tree.stack (QOB::ARGV<CON_mStitchData> ());
            // The HDR and field-of-view parameters come from shared nodes and go to the job
            // unchanged; this step adds no rule of its own to them.
            const auto& hdr_param = tree.stack (QOB::ARGV<VAR_mVideoStitchHdrParam> ());
            const auto& fov_param = tree.stack (QOB::ARGV<SUB_mVideoStitchFovParam> ());
            const auto& required_videos = tree.stack (QOB::ARGV<CON_mVideoStitchRequiredFile> ());
            const auto& configurations = tree.stack (QOB::ARGV<CON_mImageStitchConfigProprety> ());
            const auto& handle = tree.stack (QOB::ARGV<CON_mStereoRotStitchHandle> ());
            const auto& stitcher = tree.stack (QOB::ARGV<SUB_mVideoStitchHandle> ());
            tree.then ([&working, &stitch_data, &hdr_param, &fov_param, &required_videos, &configurations, &handle,
                        &stitcher] () {
                QOB::console_info ("ACT_mVideoStitch_mEnable");
                // Lives on the stack of this body and is captured by reference below, so the job
                // may use it only until run_guarded_job returns. The initialisers follow the
                // declaration order of VideoPassInput.
                const sr::VideoPassInput input{.mProject = working.project (),
                                               .mVideos = stitch_data.mStitchData.mVideos,
                                               .mRequired = required_videos.mVideoStitchRequiredFile,
                                               .mConfigurations = configurations.mImageStitchConfigProprety,
                                               .mHandle = handle.mStereoRotStitchHandle,
                                               .mStitcher = stitcher.mVideoStitchHandle,
                                               .mHdr = hdr_param.mVideoStitchHdrParam,
                                               .mFov = fov_param.mVideoStitchFovParam};
                run_guarded_job ("StereoRotStitchMainProcess error",
                                 [&] (int64& result) { sr::video_stitch_job (input, result); });
            });
        }
    };

    // Placed after the image and the video actions in ACTION_LIST, since either may still need the
    // stitch tables. ACT_mProjectJson follows it, so the project state is written once the tables
    // are gone.
    struct ACT_mCleanImage {
        explicit ACT_mCleanImage (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([&working] () {
                QOB::console_info ("ACT_mCleanImage");
                erase_stitch_tables (working.project ());
            });
        }
    };

    using ACTION_LIST =
        ActionList<ACT_mWorkingPath, ACT_mImagesJson, ACT_mImageStitch, ACT_mVideoStitch, ACT_mVideosHDRParamsJson,
                   ACT_mResultsVideoFile, ACT_mUploadPart6Json, ACT_mCleanImage, ACT_mProjectJson>;
};

// Gives callers the step as a plain Process; the class behind it is defined in this source file
// alone, so its nodes can change without touching the header.
QOB::StrongRef<Process> create_StereoRotStitchMainProcess () {
    return StereoRotStitchMainProcess::Private::Implement::create ();
}

} // namespace ZORV
