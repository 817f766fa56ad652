/*
 * Runs the stitching step as a graph of small nodes. A node's constructor names the nodes it reads
 * with tree.stack and hands its work to the tree as a lambda, so the declared dependencies, not
 * the order in the text, tell what must be ready first. The stitch data records are read once; the
 * selections, the configurations and both jobs work on those same image and video arrays. Images
 * and videos go through separate stitchers made through one library handle. ACTION_LIST at the end
 * of the class names the step's actions, some of which are inherited from the base classes.
 */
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
    // Both stamps are expanded when this source file is compiled, so they tell when this file was
    // last built, not when the program was linked.
    static constexpr char BUILD_DATE[] = __DATE__;
    static constexpr char BUILD_TIME[] = __TIME__;

    using SETTING = ThreadedSetting;
    // This table and the SETTING type above belong together and have to be changed together. Both
    // jobs below take mThreadConcurrency from the setting node.
    static constexpr const auto& SETTING_KEYS = THREADED_SETTING_KEYS;

    static constexpr QOB::Plain<char> WORKING_FOLDERS[] = {"caches/images", "caches/videos", "results/videos"};

    // This rig's largest panorama under "high" is half the stereo rig's.
    static constexpr stitch::LargestUnderHigh LARGEST_UNDER_HIGH = stitch::LargestUnderHigh::half_of_stereo_rig;

    // ---- the stitch data and what is derived from it

    struct CON_mAlwaysInpaint {
        // Stays false until the node has played, and also when the split data has no such member.
        bool mAlwaysInpaint = false;

        explicit CON_mAlwaysInpaint (QOB::SyntaxTree& tree) {
            const auto& split_data = tree.stack (QOB::ARGV<CON_mSplitDataJson> ());
            // The other node fills its member in a lambda of its own, so the value is read inside
            // this lambda through the captured reference and not while the constructor runs. The
            // nodes below follow the same pattern.
            tree.then ([this, &split_data] () {
                QOB::console_info ("CON_mAlwaysInpaint");
                // The argument of value is the fallback for an absent member. The flag reaches
                // further than the inpainting: it also takes part in selecting the images, in
                // checking their paths, in choosing the images for the configurations and in the
                // image job, so these must all read it from this node to agree.
                mAlwaysInpaint = split_data.mSplitDataJson.child (QOB::Plain<uint8> ("always_inpaint")).value (false);
            });
        }
    };

    // The bit sets of selected images and videos are made from these arrays and later handed to
    // the jobs beside them. The arrays must therefore keep their order and length once this node
    // has played, or a bit would speak for another record.
    struct CON_mStitchData {
        stitch_main::StitchDataRecords mStitchData;

        explicit CON_mStitchData (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& stitch_data_json = tree.stack (QOB::ARGV<CON_mStitchDataJson> ());
            tree.then ([this, &working, &stitch_data_json] () {
                QOB::console_info ("CON_mStitchData");
                mStitchData = stitch_main::read_stitch_data_records (stitch_data_json.mStitchDataJson,
                                                                     StitchRecordReader (working.mWorkingPath));
            });
        }
    };

    // Decides which images this run stitches. The bit set has two readers: ACT_mImageStitch, which
    // uses it to decide whether the image passes are played at all, and the image job, which gets
    // it together with the full array of images.
    struct CON_mImageStitchRequiredFile {
        QOB::BitSet<> mImageStitchRequiredFile;

        explicit CON_mImageStitchRequiredFile (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& stitch_data = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& always_inpaint = tree.stack (QOB::ARGV<CON_mAlwaysInpaint> ());
            tree.then ([this, &working, &stitch_data, &always_inpaint] () {
                QOB::console_info ("CON_mImageStitchRequiredFile");
                const QOB::Array<stitch_main::NDS_mStitchDataImage>& images = stitch_data.mStitchData.mImages;
                // The choice takes the project folder and the inpaint flag as well as the records,
                // so the same stitch data can give different bits on a second run, once outputs
                // are there. The path check that follows gets exactly the same inputs and needs
                // the finished bits.
                mImageStitchRequiredFile =
                    stitch_main::select_images (images, working.project (), always_inpaint.mAlwaysInpaint);
                // A refused path ends the run before anything is written.
                stitch_main::check_image_job_paths (images, mImageStitchRequiredFile, working.project (),
                                                    always_inpaint.mAlwaysInpaint);
            });
        }
    };

    // Serves the image job and the video job alike, so a change made for one reaches the other.
    // That is also why configuration_images is given the videos besides the images. The node does
    // not read the bit sets of selected images or videos, so the configurations are not narrowed
    // by them.
    struct CON_mImageStitchConfigProprety {
        stitch::StitchConfigurations mImageStitchConfigProprety;

        explicit CON_mImageStitchConfigProprety (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& stitch_data = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& panorama_width = tree.stack (QOB::ARGV<CON_mImageStitchPanoramaWidth> ());
            const auto& always_inpaint = tree.stack (QOB::ARGV<CON_mAlwaysInpaint> ());
            tree.then ([this, &working, &stitch_data, &panorama_width, &always_inpaint] () {
                QOB::console_info ("CON_mImageStitchConfigProprety");
                const stitch_main::StitchDataRecords& records = stitch_data.mStitchData;
                mImageStitchConfigProprety = stitch::stitch_configurations (
                    records.mImages,
                    stitch_main::configuration_images (records.mImages, records.mVideos, always_inpaint.mAlwaysInpaint),
                    panorama_width.mImageStitchPanoramaWidth, working.project ());
            });
        }
    };

    // Holds the path of the table under two names, one for each job. The node stacks nothing, as
    // the table is an asset and does not depend on the working path.
    struct CON_mImageStitchDistortTableFile {
        QOB::String<char> mImageDistortTableFile;
        QOB::String<char> mVideoDistortTableFile;

        explicit CON_mImageStitchDistortTableFile (QOB::SyntaxTree& tree) {
            tree.then ([this] () {
                QOB::console_info ("CON_mImageStitchDistortTableFile");
                mImageDistortTableFile = ConsistencyProc::asset_file_distort_table_txt ();
                // Images and videos use the same table at present. The image job reads the first
                // field and the video job the second, so either can be given another table without
                // touching the other job.
                mVideoDistortTableFile = mImageDistortTableFile;
            });
        }
    };

    // The video counterpart of CON_mImageStitchRequiredFile. The inpaint flag plays no part here,
    // neither in the selection nor in the check.
    struct CON_mVideoStitchRequiredFile {
        QOB::BitSet<> mVideoStitchRequiredFile;

        explicit CON_mVideoStitchRequiredFile (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& stitch_data = tree.stack (QOB::ARGV<CON_mStitchData> ());
            tree.then ([this, &working, &stitch_data] () {
                QOB::console_info ("CON_mVideoStitchRequiredFile");
                const QOB::Array<stitch_main::NDS_mStitchDataVideo>& videos = stitch_data.mStitchData.mVideos;
                mVideoStitchRequiredFile = stitch_main::select_videos (videos, working.project ());
                // The check follows the selection in the same node, so whoever reads the bits can
                // count on the paths of the selected videos having been checked.
                stitch_main::check_video_job_paths (videos, mVideoStitchRequiredFile, working.project ());
            });
        }
    };

    // ---- the library and its stitchers

    struct CON_mStitchHandle {
        // One library handle serves both stitchers and is passed to both jobs as well. It has to
        // outlive the stitchers, since the function that destroys a stitcher is also named through
        // the handle.
        QOB::AutoRef<StitchHandle> mStitchHandle;

        explicit CON_mStitchHandle (QOB::SyntaxTree& tree) {
            library_handle_node (tree, "CON_mStitchHandle", mStitchHandle);
        }
    };

    // A function node: the handle it was made through is released only
    // after it.
    struct SUB_mOptFlowStitchHandle {
        // Keeps the stitcher together with its way of being destroyed. Assigning a new one ends
        // the old one too, so the library must still be loaded at that moment.
        LibraryObject<TROV_Stitch::TROV_OptFlowStitchParams> mOptFlowStitchHandle;

        explicit SUB_mOptFlowStitchHandle (QOB::SyntaxTree& tree) {
            tree.mark_as_function ();
            const auto& handle = tree.stack (QOB::ARGV<CON_mStitchHandle> ());
            tree.then ([this, &handle] () {
                QOB::console_info ("SUB_mOptFlowStitchHandle");
                // The new stitcher is made before the old one is destroyed.
                mOptFlowStitchHandle =
                    make_library_object (handle.mStitchHandle, &StitchHandle::mCreateOptFlowStitchHandle,
                                         &StitchHandle::mDestroyOptFlowStitchHandle);
            });
        }
    };

    // Follows the same lifetime rule as SUB_mOptFlowStitchHandle. Being a node of its own, it is
    // asked for only by the video pass, and the image pass does not create it.
    struct SUB_mVideoStitchHandle {
        LibraryObject<TROV_VideoStitch::TROV_VideoStitchParams> mVideoStitchHandle;

        explicit SUB_mVideoStitchHandle (QOB::SyntaxTree& tree) {
            tree.mark_as_function ();
            const auto& handle = tree.stack (QOB::ARGV<CON_mStitchHandle> ());
            tree.then ([this, &handle] () {
                QOB::console_info ("SUB_mVideoStitchHandle");
                // The create and destroy functions must be a matching pair for the same kind of
                // stitcher. The pair differs from that of the image stitcher although the handle
                // is the same.
                mVideoStitchHandle = make_library_object (handle.mStitchHandle, &StitchHandle::mCreateVideoStitchHandle,
                                                          &StitchHandle::mDestroyVideoStitchHandle);
            });
        }
    };

    // ---- the images

    struct ACT_mImageStitch_mEnable {
        // Gathers the inputs of the image job and makes one call. The handle and the stitcher are
        // stacked here and not in ACT_mImageStitch, so that a run without images to stitch does
        // not ask for them on account of this pass.
        explicit ACT_mImageStitch_mEnable (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& setting = tree.stack (QOB::ARGV<CON_mSetting> ());
            const auto& stitch_data = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& distort_table = tree.stack (QOB::ARGV<CON_mImageStitchDistortTableFile> ());
            const auto& required_images = tree.stack (QOB::ARGV<CON_mImageStitchRequiredFile> ());
            const auto& configurations = tree.stack (QOB::ARGV<CON_mImageStitchConfigProprety> ());
            const auto& has_video = tree.stack (QOB::ARGV<CON_mStitchDataImageHasVideo> ());
            const auto& always_inpaint = tree.stack (QOB::ARGV<CON_mAlwaysInpaint> ());
            const auto& handle = tree.stack (QOB::ARGV<CON_mStitchHandle> ());
            const auto& stitcher = tree.stack (QOB::ARGV<SUB_mOptFlowStitchHandle> ());
            tree.then ([&working, &setting, &stitch_data, &distort_table, &required_images, &configurations, &has_video,
                        &always_inpaint, &handle, &stitcher] () {
                QOB::console_info ("ACT_mImageStitch_mEnable");
                // The job reports through result, a variable that run_guarded_job owns and lends
                // by reference. A code stored there before the job fails is thus still at hand
                // outside the job.
                run_guarded_job ("StitchMainProcess error", [&] (int64& result) {
                    // Designated initializers have to follow the order in which ImageJob declares
                    // its fields, so a field moved there must be moved here too. mRequired is only
                    // meaningful with the mImages it was selected from.
                    const stitch_main::ImageJob job = {.mProject = working.project (),
                                                       .mDistortTable = distort_table.mImageDistortTableFile,
                                                       .mImages = stitch_data.mStitchData.mImages,
                                                       .mRequired = required_images.mImageStitchRequiredFile,
                                                       .mHasVideo = has_video.mStitchDataImageHasVideo,
                                                       .mConfigurations = configurations.mImageStitchConfigProprety,
                                                       .mHandle = handle.mStitchHandle.to (),
                                                       .mStitcher = stitcher.mOptFlowStitchHandle.to ().mP1,
                                                       .mThreadConcurrency = setting.mThreadConcurrency,
                                                       .mAlwaysInpaint = always_inpaint.mAlwaysInpaint};
                    stitch_main::image_stitch_job (job, result);
                });
            });
        }
    };

    // Runs the image passes, each played whole before the next is declared,
    // when any image is to be stitched.
    struct ACT_mImageStitch {
        explicit ACT_mImageStitch (QOB::SyntaxTree& tree) {
            // A pass declared with maybe is not played by being named here; the lambda below
            // decides that. The passes named here and the template arguments below have to stay
            // the same set.
            tree.maybe (QOB::ARGV<ACT_mImagesJson> ());
            tree.maybe (QOB::ARGV<ACT_mImageStitch_mEnable> ());
            tree.maybe (QOB::ARGV<ACT_mImageInpainting_mEnable> ());
            const auto& required_images = tree.stack (QOB::ARGV<CON_mImageStitchRequiredFile> ());
            tree.once ([&tree, &required_images] () {
                QOB::console_info ("ACT_mImageStitch");
                // The order of the template arguments is the order of play. With ten images of
                // which none is selected, no pass is played from here; with one selected, all
                // three are. ACT_mImagesJson also stands in ACTION_LIST by itself, so the images
                // list does not depend on this condition.
                play_when_required<ACT_mImagesJson, ACT_mImageStitch_mEnable, ACT_mImageInpainting_mEnable> (
                    tree, required_images.mImageStitchRequiredFile);
            });
        }
    };

    // ---- the videos

    struct ACT_mVideoStitch_mEnable {
        // Built like the image pass, with its own stitcher and records. It takes no inpaint flag,
        // but needs the values of VAR_mVideoStitchHdrParam and SUB_mVideoStitchFovParam, which
        // therefore have to be ready before the job is put together.
        explicit ACT_mVideoStitch_mEnable (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& setting = tree.stack (QOB::ARGV<CON_mSetting> ());
            const auto& stitch_data = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& hdr_param = tree.stack (QOB::ARGV<VAR_mVideoStitchHdrParam> ());
            const auto& fov_param = tree.stack (QOB::ARGV<SUB_mVideoStitchFovParam> ());
            const auto& distort_table = tree.stack (QOB::ARGV<CON_mImageStitchDistortTableFile> ());
            const auto& required_videos = tree.stack (QOB::ARGV<CON_mVideoStitchRequiredFile> ());
            // These are the same configurations that the image pass uses. Their node does not
            // depend on the image passes, so videos can be stitched in a run where no image is
            // selected.
            const auto& configurations = tree.stack (QOB::ARGV<CON_mImageStitchConfigProprety> ());
            const auto& handle = tree.stack (QOB::ARGV<CON_mStitchHandle> ());
            const auto& stitcher = tree.stack (QOB::ARGV<SUB_mVideoStitchHandle> ());
            tree.then ([&working, &setting, &stitch_data, &hdr_param, &fov_param, &distort_table, &required_videos,
                        &configurations, &handle, &stitcher] () {
                QOB::console_info ("ACT_mVideoStitch_mEnable");
                run_guarded_job ("StitchMainProcess error", [&] (int64& result) {
                    // The distortion table comes from mVideoDistortTableFile here, and mRequired
                    // holds the bits that were selected from this very array of videos. As in the
                    // image job, the fields must stand in their declared order.
                    const stitch_main::VideoJob job = {.mProject = working.project (),
                                                       .mDistortTable = distort_table.mVideoDistortTableFile,
                                                       .mVideos = stitch_data.mStitchData.mVideos,
                                                       .mRequired = required_videos.mVideoStitchRequiredFile,
                                                       .mConfigurations = configurations.mImageStitchConfigProprety,
                                                       .mHandle = handle.mStitchHandle.to (),
                                                       .mStitcher = stitcher.mVideoStitchHandle.to ().mP1,
                                                       .mThreadConcurrency = setting.mThreadConcurrency,
                                                       .mHdr = hdr_param.mVideoStitchHdrParam,
                                                       .mFov = fov_param.mVideoStitchFovParam};
                    stitch_main::video_stitch_job (job, result);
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

// Implement is defined in this source file only, and the header merely declares it. Callers hold
// the step as a Process, so nodes can be added or changed here without touching the header.
QOB::StrongRef<Process> create_StitchMainProcess () {
    return StitchMainProcess::Private::Implement::create ();
}

} // namespace ZORV
