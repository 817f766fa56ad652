#include "StitchMainProcess.hpp"

#include "ProcessFrame.hpp"
#include "native/GuardedJob.hpp"
#include "native/LibraryObject.hpp"
#include "native/StitchHandle.hpp"
#include "stitch_main/Selection.hpp"
#include "stitch_main/StitchJobs.hpp"
#include "stitching/Configurations.hpp"
#include "stitching/StitchingNodes.hpp"

namespace ZORV {

using QOB::int64;
using QOB::uint8;

// The nodes that both stitching steps share come from StitchingNodes; those
// below are the step's own.
class StitchMainProcess::Private::Implement final : public ProcessFrame<Implement>,
                                                    public stitch::StitchingNodes<Implement> {
public:
    static constexpr char NAME[] = "StitchMainProcess";
    static constexpr char BUILD_DATE[] = __DATE__;
    static constexpr char BUILD_TIME[] = __TIME__;

    using SETTING = ThreadedSetting;
    static constexpr const auto& SETTING_KEYS = THREADED_SETTING_KEYS;

    static constexpr QOB::Plain<char> WORKING_FOLDERS[] = {"caches/images", "caches/videos", "results/videos"};

    // This rig's largest panorama under "high" is half the stereo rig's.
    static constexpr stitch::LargestUnderHigh LARGEST_UNDER_HIGH = stitch::LargestUnderHigh::half_of_stereo_rig;

    // ---- the stitch data and what is derived from it

    struct CON_mAlwaysInpaint {
        bool mAlwaysInpaint = false;

        explicit CON_mAlwaysInpaint (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<CON_mSplitDataJson> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("CON_mAlwaysInpaint");
                mAlwaysInpaint = r1x.mSplitDataJson.child (QOB::Plain<uint8> ("always_inpaint")).value (false);
            });
        }
    };

    struct CON_mStitchData {
        stitch_main::StitchDataRecords mStitchData;

        explicit CON_mStitchData (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mStitchDataJson> ());
            tree.then ([this, &r1x, &r2x] () {
                QOB::console_info ("CON_mStitchData");
                mStitchData =
                    stitch_main::read_stitch_data_records (r2x.mStitchDataJson, StitchRecordReader (r1x.mWorkingPath));
            });
        }
    };

    struct CON_mImageStitchRequiredFile {
        QOB::BitSet<> mImageStitchRequiredFile;

        explicit CON_mImageStitchRequiredFile (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& r3x = tree.stack (QOB::ARGV<CON_mAlwaysInpaint> ());
            tree.then ([this, &r1x, &r2x, &r3x] () {
                QOB::console_info ("CON_mImageStitchRequiredFile");
                const QOB::Array<stitch_main::NDS_mStitchDataImage>& r4x = r2x.mStitchData.mImages;
                mImageStitchRequiredFile = stitch_main::select_images (r4x, r1x.project (), r3x.mAlwaysInpaint);
                // A refused path ends the run before anything is written.
                stitch_main::check_image_job_paths (r4x, mImageStitchRequiredFile, r1x.project (), r3x.mAlwaysInpaint);
            });
        }
    };

    struct CON_mImageStitchConfigProprety {
        stitch::StitchConfigurations mImageStitchConfigProprety;

        explicit CON_mImageStitchConfigProprety (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& r3x = tree.stack (QOB::ARGV<CON_mImageStitchPanoramaWidth> ());
            const auto& r4x = tree.stack (QOB::ARGV<CON_mAlwaysInpaint> ());
            tree.then ([this, &r1x, &r2x, &r3x, &r4x] () {
                QOB::console_info ("CON_mImageStitchConfigProprety");
                const stitch_main::StitchDataRecords& r5x = r2x.mStitchData;
                mImageStitchConfigProprety = stitch::stitch_configurations (
                    r5x.mImages, stitch_main::configuration_images (r5x.mImages, r5x.mVideos, r4x.mAlwaysInpaint),
                    r3x.mImageStitchPanoramaWidth, r1x.project ());
            });
        }
    };

    struct CON_mImageStitchDistortTableFile {
        QOB::String<char> mImageDistortTableFile;
        QOB::String<char> mVideoDistortTableFile;

        explicit CON_mImageStitchDistortTableFile (QOB::SyntaxTree& tree) {
            tree.then ([this] () {
                QOB::console_info ("CON_mImageStitchDistortTableFile");
                mImageDistortTableFile = ConsistencyProc::asset_file_distort_table_txt ();
                mVideoDistortTableFile = mImageDistortTableFile;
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
                const QOB::Array<stitch_main::NDS_mStitchDataVideo>& r3x = r2x.mStitchData.mVideos;
                mVideoStitchRequiredFile = stitch_main::select_videos (r3x, r1x.project ());
                stitch_main::check_video_job_paths (r3x, mVideoStitchRequiredFile, r1x.project ());
            });
        }
    };

    // ---- the library and its stitchers

    struct CON_mStitchHandle {
        QOB::AutoRef<StitchHandle> mStitchHandle;

        explicit CON_mStitchHandle (QOB::SyntaxTree& tree) {
            library_handle_node (tree, "CON_mStitchHandle", mStitchHandle);
        }
    };

    // A function node: the handle it was made through is released only
    // after it.
    struct SUB_mOptFlowStitchHandle {
        LibraryObject<TROV_Stitch::TROV_OptFlowStitchParams> mOptFlowStitchHandle;

        explicit SUB_mOptFlowStitchHandle (QOB::SyntaxTree& tree) {
            tree.mark_as_function ();
            const auto& r1x = tree.stack (QOB::ARGV<CON_mStitchHandle> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("SUB_mOptFlowStitchHandle");
                // The new stitcher is made before the old one is destroyed.
                mOptFlowStitchHandle =
                    make_library_object (r1x.mStitchHandle, &StitchHandle::mCreateOptFlowStitchHandle,
                                         &StitchHandle::mDestroyOptFlowStitchHandle);
            });
        }
    };

    struct SUB_mVideoStitchHandle {
        LibraryObject<TROV_VideoStitch::TROV_VideoStitchParams> mVideoStitchHandle;

        explicit SUB_mVideoStitchHandle (QOB::SyntaxTree& tree) {
            tree.mark_as_function ();
            const auto& r1x = tree.stack (QOB::ARGV<CON_mStitchHandle> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("SUB_mVideoStitchHandle");
                mVideoStitchHandle = make_library_object (r1x.mStitchHandle, &StitchHandle::mCreateVideoStitchHandle,
                                                          &StitchHandle::mDestroyVideoStitchHandle);
            });
        }
    };

    // ---- the images

    struct ACT_mImageStitch_mEnable {
        explicit ACT_mImageStitch_mEnable (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mSetting> ());
            const auto& r3x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& r4x = tree.stack (QOB::ARGV<CON_mImageStitchDistortTableFile> ());
            const auto& r5x = tree.stack (QOB::ARGV<CON_mImageStitchRequiredFile> ());
            const auto& r6x = tree.stack (QOB::ARGV<CON_mImageStitchConfigProprety> ());
            const auto& r7x = tree.stack (QOB::ARGV<CON_mStitchDataImageHasVideo> ());
            const auto& r8x = tree.stack (QOB::ARGV<CON_mAlwaysInpaint> ());
            const auto& r9x = tree.stack (QOB::ARGV<CON_mStitchHandle> ());
            const auto& r10x = tree.stack (QOB::ARGV<SUB_mOptFlowStitchHandle> ());
            tree.then ([&r1x, &r2x, &r3x, &r4x, &r5x, &r6x, &r7x, &r8x, &r9x, &r10x] () {
                QOB::console_info ("ACT_mImageStitch_mEnable");
                run_guarded_job ("StitchMainProcess error", [&] (int64& result) {
                    const stitch_main::ImageJob r11x = {.mProject = r1x.project (),
                                                        .mDistortTable = r4x.mImageDistortTableFile,
                                                        .mImages = r3x.mStitchData.mImages,
                                                        .mRequired = r5x.mImageStitchRequiredFile,
                                                        .mHasVideo = r7x.mStitchDataImageHasVideo,
                                                        .mConfigurations = r6x.mImageStitchConfigProprety,
                                                        .mHandle = r9x.mStitchHandle.to (),
                                                        .mStitcher = r10x.mOptFlowStitchHandle.to ().mP1,
                                                        .mThreadConcurrency = r2x.mThreadConcurrency,
                                                        .mAlwaysInpaint = r8x.mAlwaysInpaint};
                    stitch_main::image_stitch_job (r11x, result);
                });
            });
        }
    };

    // Runs the image passes, each played whole before the next is declared,
    // when any image is to be stitched.
    struct ACT_mImageStitch {
        explicit ACT_mImageStitch (QOB::SyntaxTree& tree) {
            tree.maybe (QOB::ARGV<ACT_mImagesJson> ());
            tree.maybe (QOB::ARGV<ACT_mImageStitch_mEnable> ());
            tree.maybe (QOB::ARGV<ACT_mImageInpainting_mEnable> ());
            const auto& r1x = tree.stack (QOB::ARGV<CON_mImageStitchRequiredFile> ());
            tree.once ([&tree, &r1x] () {
                QOB::console_info ("ACT_mImageStitch");
                play_when_required<ACT_mImagesJson, ACT_mImageStitch_mEnable, ACT_mImageInpainting_mEnable> (
                    tree, r1x.mImageStitchRequiredFile);
            });
        }
    };

    // ---- the videos

    struct ACT_mVideoStitch_mEnable {
        explicit ACT_mVideoStitch_mEnable (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mSetting> ());
            const auto& r3x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& r4x = tree.stack (QOB::ARGV<VAR_mVideoStitchHdrParam> ());
            const auto& r5x = tree.stack (QOB::ARGV<SUB_mVideoStitchFovParam> ());
            const auto& r6x = tree.stack (QOB::ARGV<CON_mImageStitchDistortTableFile> ());
            const auto& r7x = tree.stack (QOB::ARGV<CON_mVideoStitchRequiredFile> ());
            const auto& r8x = tree.stack (QOB::ARGV<CON_mImageStitchConfigProprety> ());
            const auto& r9x = tree.stack (QOB::ARGV<CON_mStitchHandle> ());
            const auto& r10x = tree.stack (QOB::ARGV<SUB_mVideoStitchHandle> ());
            tree.then ([&r1x, &r2x, &r3x, &r4x, &r5x, &r6x, &r7x, &r8x, &r9x, &r10x] () {
                QOB::console_info ("ACT_mVideoStitch_mEnable");
                run_guarded_job ("StitchMainProcess error", [&] (int64& result) {
                    const stitch_main::VideoJob r11x = {.mProject = r1x.project (),
                                                        .mDistortTable = r6x.mVideoDistortTableFile,
                                                        .mVideos = r3x.mStitchData.mVideos,
                                                        .mRequired = r7x.mVideoStitchRequiredFile,
                                                        .mConfigurations = r8x.mImageStitchConfigProprety,
                                                        .mHandle = r9x.mStitchHandle.to (),
                                                        .mStitcher = r10x.mVideoStitchHandle.to ().mP1,
                                                        .mThreadConcurrency = r2x.mThreadConcurrency,
                                                        .mHdr = r4x.mVideoStitchHdrParam,
                                                        .mFov = r5x.mVideoStitchFovParam};
                    stitch_main::video_stitch_job (r11x, result);
                });
            });
        }
    };

    // Nothing of this library's intermediate files is removed.
    struct ACT_mCleanImage {
        explicit ACT_mCleanImage (QOB::SyntaxTree& tree) {
            tree.then ([] () { QOB::console_info ("ACT_mCleanImage"); });
        }
    };

    using ACTION_LIST =
        ActionList<ACT_mWorkingPath, ACT_mImagesJson, ACT_mImageStitch, ACT_mVideoStitch, ACT_mVideosHDRParamsJson,
                   ACT_mResultsVideoFile, ACT_mUploadPart6Json, ACT_mCleanImage>;
};

QOB::StrongRef<Process> create_StitchMainProcess () {
    return StitchMainProcess::Private::Implement::create ();
}

} // namespace ZORV
