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
        sr::StitchDataRecords mStitchData;

        explicit CON_mStitchData (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<CON_mStitchDataJson> ());
            // The working path is known before any node of the run plays.
            const auto& r2x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &r1x, &r2x] () {
                QOB::console_info ("CON_mStitchData");
                mStitchData = sr::read_stitch_data_records (r1x.mStitchDataJson, StitchRecordReader (r2x.mWorkingPath));
            });
        }
    };

    struct CON_mImageStitchConfigProprety {
        stitch::StitchConfigurations mImageStitchConfigProprety;

        explicit CON_mImageStitchConfigProprety (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& r3x = tree.stack (QOB::ARGV<CON_mImageStitchPanoramaWidth> ());
            tree.then ([this, &r1x, &r2x, &r3x] () {
                QOB::console_info ("CON_mImageStitchConfigProprety");
                const QOB::Array<sr::NDS_mStitchDataImage>& r4x = r2x.mStitchData.mImages;
                mImageStitchConfigProprety = stitch::stitch_configurations (
                    r4x, stitch::every_item (r4x.length ()), r3x.mImageStitchPanoramaWidth, r1x.project ());
            });
        }
    };

    struct CON_mImageStitchRequiredFile {
        QOB::BitSet<> mImageStitchRequiredFile;

        explicit CON_mImageStitchRequiredFile (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            tree.then ([this, &r1x, &r2x] () {
                QOB::console_info ("CON_mImageStitchRequiredFile");
                mImageStitchRequiredFile = stitch::images_to_stitch (r2x.mStitchData.mImages, r1x.project (), false);
                // A refused path ends the run before anything is written.
                sr::check_image_pass_paths (r2x.mStitchData.mImages, mImageStitchRequiredFile, r1x.project ());
            });
        }
    };

    struct CON_mVideoStitchRequiredFile {
        QOB::BitSet<> mVideoStitchRequiredFile;

        explicit CON_mVideoStitchRequiredFile (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            tree.then ([this, &r1x, &r2x] () {
                QOB::console_info ("CON_mVideoStitchRequiredFile");
                mVideoStitchRequiredFile = stitch::videos_to_stitch (r2x.mStitchData.mVideos, r1x.project ());
                sr::check_video_pass_paths (r2x.mStitchData.mVideos, mVideoStitchRequiredFile, r1x.project ());
            });
        }
    };

    // ---- the library and its stitchers

    struct CON_mStereoRotStitchHandle {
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
            const auto& r1x = tree.stack (QOB::ARGV<CON_mStereoRotStitchHandle> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("SUB_mOptFlowStitchHandle");
                renew_optflow_stitcher (mOptFlowStitchHandle, r1x.mStereoRotStitchHandle);
            });
        }
    };

    struct SUB_mVideoStitchHandle {
        VideoStitcherRef mVideoStitchHandle;

        explicit SUB_mVideoStitchHandle (QOB::SyntaxTree& tree) {
            tree.mark_as_function ();
            const auto& r1x = tree.stack (QOB::ARGV<CON_mStereoRotStitchHandle> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("SUB_mVideoStitchHandle");
                renew_video_stitcher (mVideoStitchHandle, r1x.mStereoRotStitchHandle);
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
        return sr::ImagePassInput{.mProject = working_path.project (),
                                  .mImages = data.mStitchData.mImages,
                                  .mRequired = required.mImageStitchRequiredFile,
                                  .mHasVideo = has_video.mStitchDataImageHasVideo,
                                  .mHandle = handle.mStereoRotStitchHandle,
                                  .mStitcher = stitcher.mOptFlowStitchHandle};
    }

    struct ACT_mImageStitchHDR_mEnable {
        explicit ACT_mImageStitchHDR_mEnable (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& r3x = tree.stack (QOB::ARGV<CON_mImageStitchRequiredFile> ());
            const auto& r4x = tree.stack (QOB::ARGV<CON_mImageStitchConfigProprety> ());
            const auto& r5x = tree.stack (QOB::ARGV<CON_mStitchDataImageHasVideo> ());
            const auto& r6x = tree.stack (QOB::ARGV<CON_mStereoRotStitchHandle> ());
            const auto& r7x = tree.stack (QOB::ARGV<SUB_mOptFlowStitchHandle> ());
            tree.then ([&r1x, &r2x, &r3x, &r4x, &r5x, &r6x, &r7x] () {
                QOB::console_info ("ACT_mImageStitchHDR_mEnable");
                const sr::ImagePassInput r8x = image_pass_input (r1x, r2x, r3x, r5x, r6x, r7x);
                run_guarded_job ("StereoRotStitchMainProcess error", [&] (int64& result) {
                    sr::image_stitch_job (r8x, r4x.mImageStitchConfigProprety, result);
                });
            });
        }
    };

    struct ACT_mImageStitchISP_mEnable {
        explicit ACT_mImageStitchISP_mEnable (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& r3x = tree.stack (QOB::ARGV<CON_mImageStitchRequiredFile> ());
            const auto& r4x = tree.stack (QOB::ARGV<CON_mStitchDataImageHasVideo> ());
            const auto& r5x = tree.stack (QOB::ARGV<CON_mStereoRotStitchHandle> ());
            const auto& r6x = tree.stack (QOB::ARGV<SUB_mOptFlowStitchHandle> ());
            tree.then ([&r1x, &r2x, &r3x, &r4x, &r5x, &r6x] () {
                QOB::console_info ("ACT_mImageStitchISP_mEnable");
                const sr::ImagePassInput r7x = image_pass_input (r1x, r2x, r3x, r4x, r5x, r6x);
                run_guarded_job ("StereoRotStitchMainProcess error",
                                 [&] (int64& result) { sr::isp_job (r7x, result); });
            });
        }
    };

    // Runs the image passes, each played whole before the next is declared,
    // when any image output is missing.
    struct ACT_mImageStitch {
        explicit ACT_mImageStitch (QOB::SyntaxTree& tree) {
            tree.maybe (QOB::ARGV<ACT_mImagesJson> ());
            tree.maybe (QOB::ARGV<ACT_mImageStitchHDR_mEnable> ());
            tree.maybe (QOB::ARGV<ACT_mImageStitchISP_mEnable> ());
            tree.maybe (QOB::ARGV<ACT_mImageInpainting_mEnable> ());
            const auto& r1x = tree.stack (QOB::ARGV<CON_mImageStitchRequiredFile> ());
            tree.once ([&tree, &r1x] () {
                QOB::console_info ("ACT_mImageStitch");
                play_when_required<ACT_mImagesJson, ACT_mImageStitchHDR_mEnable, ACT_mImageStitchISP_mEnable,
                                   ACT_mImageInpainting_mEnable> (tree, r1x.mImageStitchRequiredFile);
            });
        }
    };

    // ---- the videos

    struct ACT_mVideoStitch_mEnable {
        explicit ACT_mVideoStitch_mEnable (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& r3x = tree.stack (QOB::ARGV<VAR_mVideoStitchHdrParam> ());
            const auto& r4x = tree.stack (QOB::ARGV<SUB_mVideoStitchFovParam> ());
            const auto& r5x = tree.stack (QOB::ARGV<CON_mVideoStitchRequiredFile> ());
            const auto& r6x = tree.stack (QOB::ARGV<CON_mImageStitchConfigProprety> ());
            const auto& r7x = tree.stack (QOB::ARGV<CON_mStereoRotStitchHandle> ());
            const auto& r8x = tree.stack (QOB::ARGV<SUB_mVideoStitchHandle> ());
            tree.then ([&r1x, &r2x, &r3x, &r4x, &r5x, &r6x, &r7x, &r8x] () {
                QOB::console_info ("ACT_mVideoStitch_mEnable");
                const sr::VideoPassInput r9x{.mProject = r1x.project (),
                                             .mVideos = r2x.mStitchData.mVideos,
                                             .mRequired = r5x.mVideoStitchRequiredFile,
                                             .mConfigurations = r6x.mImageStitchConfigProprety,
                                             .mHandle = r7x.mStereoRotStitchHandle,
                                             .mStitcher = r8x.mVideoStitchHandle,
                                             .mHdr = r3x.mVideoStitchHdrParam,
                                             .mFov = r4x.mVideoStitchFovParam};
                run_guarded_job ("StereoRotStitchMainProcess error",
                                 [&] (int64& result) { sr::video_stitch_job (r9x, result); });
            });
        }
    };

    struct ACT_mCleanImage {
        explicit ACT_mCleanImage (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([&r1x] () {
                QOB::console_info ("ACT_mCleanImage");
                erase_stitch_tables (r1x.project ());
            });
        }
    };

    using ACTION_LIST =
        ActionList<ACT_mWorkingPath, ACT_mImagesJson, ACT_mImageStitch, ACT_mVideoStitch, ACT_mVideosHDRParamsJson,
                   ACT_mResultsVideoFile, ACT_mUploadPart6Json, ACT_mCleanImage, ACT_mProjectJson>;
};

QOB::StrongRef<Process> create_StereoRotStitchMainProcess () {
    return StereoRotStitchMainProcess::Private::Implement::create ();
}

} // namespace ZORV
