#include "StereoRotStitchMainProcess.hpp"

#include "native/GuardedJob.hpp"
#include "native/DataConverterScript.hpp"
#include "project/ImagesJson.hpp"
#include "ProcessFrame.hpp"
#include "filing/DeliveredVideos.hpp"
#include "native/StereoRotStitchHandle.hpp"
#include "project/StitchData.hpp"
#include "project/VideosHdrParam.hpp"
#include "stereo_rot/StitchJobs.hpp"

namespace ZORV {

using QOB::int64;
using QOB::uint8;

namespace sr = stereo_rot;

class StereoRotStitchMainProcess::Private::Implement final : public ProcessFrame<Implement> {
public:
    static constexpr char NAME[] = "StereoRotStitchMainProcess";
    static constexpr char BUILD_DATE[] = __DATE__;
    static constexpr char BUILD_TIME[] = __TIME__;

    using SETTING = ThreadedSetting;
    static constexpr const auto& SETTING_KEYS = THREADED_SETTING_KEYS;

    static constexpr QOB::Plain<char> WORKING_FOLDERS[] = {"caches/images", "caches/videos", "results/videos"};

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

    struct CON_mStitchDataVideoMappingSet {
        QOB::Set<QOB::String<uint8>> mStitchDataVideoMappingSet;

        explicit CON_mStitchDataVideoMappingSet (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("CON_mStitchDataVideoMappingSet");
                mStitchDataVideoMappingSet = sr::video_mapping_set (r1x.mStitchData.mVideos);
            });
        }
    };

    struct CON_mStitchDataImageHasVideo {
        QOB::Array<bool> mStitchDataImageHasVideo;

        explicit CON_mStitchDataImageHasVideo (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mStitchDataVideoMappingSet> ());
            tree.then ([this, &r1x, &r2x] () {
                QOB::console_info ("CON_mStitchDataImageHasVideo");
                mStitchDataImageHasVideo =
                    sr::image_has_video (r1x.mStitchData.mImages, r2x.mStitchDataVideoMappingSet);
            });
        }
    };

    struct CON_mImageStitchPanoramaWidth {
        sr::PanoramaSizes mImageStitchPanoramaWidth;

        explicit CON_mImageStitchPanoramaWidth (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("CON_mImageStitchPanoramaWidth");
                mImageStitchPanoramaWidth = sr::panorama_sizes (r1x.mStitchData.mMode);
            });
        }
    };

    struct CON_mImageStitchConfigProprety {
        sr::StitchConfigurations mImageStitchConfigProprety;

        explicit CON_mImageStitchConfigProprety (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& r3x = tree.stack (QOB::ARGV<CON_mImageStitchPanoramaWidth> ());
            tree.then ([this, &r1x, &r2x, &r3x] () {
                QOB::console_info ("CON_mImageStitchConfigProprety");
                mImageStitchConfigProprety = sr::stitch_configurations (
                    r2x.mStitchData.mImages, r3x.mImageStitchPanoramaWidth, r1x.mWorkingPath);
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
                mImageStitchRequiredFile = sr::image_required_set (r2x.mStitchData.mImages, r1x.mWorkingPath);
                // A refused path ends the run before anything is written.
                sr::check_image_pass_paths (r2x.mStitchData.mImages, mImageStitchRequiredFile, r1x.mWorkingPath);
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
                mVideoStitchRequiredFile = sr::video_required_set (r2x.mStitchData.mVideos, r1x.mWorkingPath);
                sr::check_video_pass_paths (r2x.mStitchData.mVideos, mVideoStitchRequiredFile, r1x.mWorkingPath);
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

    struct ACT_mImagesJson {
        explicit ACT_mImagesJson (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& r3x = tree.stack (QOB::ARGV<CON_mImageStitchRequiredFile> ());
            const auto& r4x = tree.stack (QOB::ARGV<CON_mSetting> ());
            tree.then ([&r1x, &r2x, &r3x, &r4x] () {
                QOB::console_info ("ACT_mImagesJson");
                const QOB::Array<sr::NDS_mStitchDataImage>& r5x = r2x.mStitchData.mImages;
                std::vector<ImageListEntry> rax;
                rax.reserve (std::size_t (r5x.length ()));
                for (int64 i = 0; i < r5x.length (); i++)
                    rax.push_back (ImageListEntry{r5x[i].mName, r5x[i].mRaw1, r5x[i].mRaw2, r5x[i].mIsMain,
                                                  bool (r3x.mImageStitchRequiredFile.get (i))});
                write_images_json (r1x.mWorkingPath, r1x.mWorkingPath + QOB::Plain<char> ("caches/images.json"), rax,
                                   r4x.mFileWriterBufferSize);
            });
        }
    };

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
                const sr::ImagePassInput r8x{r1x.mWorkingPath,
                                             r2x.mStitchData.mImages,
                                             r3x.mImageStitchRequiredFile,
                                             r5x.mStitchDataImageHasVideo,
                                             r6x.mStereoRotStitchHandle,
                                             r7x.mOptFlowStitchHandle};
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
                const sr::ImagePassInput r7x{r1x.mWorkingPath,
                                             r2x.mStitchData.mImages,
                                             r3x.mImageStitchRequiredFile,
                                             r4x.mStitchDataImageHasVideo,
                                             r5x.mStereoRotStitchHandle,
                                             r6x.mOptFlowStitchHandle};
                run_guarded_job ("StereoRotStitchMainProcess error",
                                 [&] (int64& result) { sr::isp_job (r7x, result); });
            });
        }
    };

    // Runs after both image passes, whether they succeeded or not, on the
    // images list written before them.
    struct ACT_mImageInpainting_mEnable {
        explicit ACT_mImageInpainting_mEnable (QOB::SyntaxTree& tree) {
            tree.stack (QOB::ARGV<ACT_mImagesJson> ());
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([&r1x] () {
                QOB::console_info ("ACT_mImageInpainting_mEnable");
                run_image_inpainting (r1x.mWorkingPath);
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
                if (r1x.mImageStitchRequiredFile.length () == 0) {
                    QOB::console_warn ("already done");
                    return;
                }
                play_in_turn<ACT_mImagesJson, ACT_mImageStitchHDR_mEnable, ACT_mImageStitchISP_mEnable,
                             ACT_mImageInpainting_mEnable> (tree);
            });
        }
    };

    // ---- the videos

    // 1.0 per video until the video pass hands back its value.
    struct VAR_mVideoStitchHdrParam {
        sr::PerVideoValues mVideoStitchHdrParam;

        explicit VAR_mVideoStitchHdrParam (QOB::SyntaxTree& tree) {
            tree.mark_as_iteration ();
            const auto& r1x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("VAR_mVideoStitchHdrParam");
                mVideoStitchHdrParam.fill (r1x.mStitchData.mVideos.length (), 1.0f);
            });
        }
    };

    // 7.0 per video until the video pass hands back its value.
    struct SUB_mVideoStitchFovParam {
        sr::PerVideoValues mVideoStitchFovParam;

        explicit SUB_mVideoStitchFovParam (QOB::SyntaxTree& tree) {
            tree.mark_as_function ();
            const auto& r1x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("SUB_mVideoStitchFovParam");
                mVideoStitchFovParam.fill (r1x.mStitchData.mVideos.length (), 7.0f);
            });
        }
    };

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
                const sr::VideoPassInput r9x{r1x.mWorkingPath,
                                             r2x.mStitchData.mVideos,
                                             r5x.mVideoStitchRequiredFile,
                                             r6x.mImageStitchConfigProprety,
                                             r7x.mStereoRotStitchHandle,
                                             r8x.mVideoStitchHandle,
                                             r3x.mVideoStitchHdrParam,
                                             r4x.mVideoStitchFovParam};
                run_guarded_job ("StereoRotStitchMainProcess error",
                                 [&] (int64& result) { sr::video_stitch_job (r9x, result); });
            });
        }
    };

    // Videos are stitched all together or not at all.
    struct ACT_mVideoStitch {
        explicit ACT_mVideoStitch (QOB::SyntaxTree& tree) {
            tree.maybe (QOB::ARGV<ACT_mVideoStitch_mEnable> ());
            const auto& r1x = tree.stack (QOB::ARGV<CON_mVideoStitchRequiredFile> ());
            tree.once ([&tree, &r1x] () {
                QOB::console_info ("ACT_mVideoStitch");
                if (r1x.mVideoStitchRequiredFile.length () == 0) {
                    QOB::console_warn ("already done");
                    return;
                }
                tree.stack (QOB::ARGV<ACT_mVideoStitch_mEnable> ());
                tree.play ();
            });
        }
    };

    // Every video record, stitched in this run or not.
    struct ACT_mVideosHDRParamsJson_mEnable {
        explicit ACT_mVideosHDRParamsJson_mEnable (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& r3x = tree.stack (QOB::ARGV<VAR_mVideoStitchHdrParam> ());
            const auto& r4x = tree.stack (QOB::ARGV<SUB_mVideoStitchFovParam> ());
            const auto& r5x = tree.stack (QOB::ARGV<CON_mSetting> ());
            tree.then ([&r1x, &r2x, &r3x, &r4x, &r5x] () {
                QOB::console_info ("ACT_mVideosHDRParamsJson_mEnable");
                const QOB::Array<sr::NDS_mStitchDataVideo>& r6x = r2x.mStitchData.mVideos;
                std::vector<VideoHdrEntry> rax;
                rax.reserve (std::size_t (r6x.length ()));
                for (int64 i = 0; i < r6x.length (); i++)
                    rax.push_back (VideoHdrEntry{r6x[i].mName, r3x.mVideoStitchHdrParam.mValues[i],
                                                 r4x.mVideoStitchFovParam.mValues[i]});
                write_videos_hdr_param (r1x.mWorkingPath,
                                        r1x.mWorkingPath + QOB::Plain<char> ("caches/videos/videos_hdr_param.json"),
                                        rax, r5x.mFileWriterBufferSize);
            });
        }
    };

    // Written when the videos were stitched in this run, even after a failed
    // video pass.
    struct ACT_mVideosHDRParamsJson {
        explicit ACT_mVideosHDRParamsJson (QOB::SyntaxTree& tree) {
            tree.maybe (QOB::ARGV<ACT_mVideosHDRParamsJson_mEnable> ());
            const auto& r1x = tree.stack (QOB::ARGV<CON_mVideoStitchRequiredFile> ());
            tree.once ([&tree, &r1x] () {
                QOB::console_info ("ACT_mVideosHDRParamsJson");
                if (r1x.mVideoStitchRequiredFile.length () == 0) {
                    QOB::console_warn ("already done");
                    return;
                }
                tree.stack (QOB::ARGV<ACT_mVideosHDRParamsJson_mEnable> ());
                tree.play ();
            });
        }
    };

    // ---- filing

    struct CON_mEnumStitchDataVideo {
        QOB::ArrayList<QOB::String<char>> mEnumStitchDataVideo;

        explicit CON_mEnumStitchDataVideo (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mVideoStitchRequiredFile> ());
            tree.then ([this, &r1x, &r2x] () {
                QOB::console_info ("CON_mEnumStitchDataVideo");
                const QOB::Array<sr::NDS_mStitchDataVideo>& r3x = r1x.mStitchData.mVideos;
                std::vector<StitchedVideoOutputs> rax;
                rax.reserve (std::size_t (r3x.length ()));
                for (const sr::NDS_mStitchDataVideo& i : r3x)
                    rax.push_back (StitchedVideoOutputs{i.mDst1, i.mDst4});
                mEnumStitchDataVideo = enum_stitch_data_videos (rax, r2x.mVideoStitchRequiredFile.length () > 0);
            });
        }
    };

    struct ACT_mResultsVideoFile {
        explicit ACT_mResultsVideoFile (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mEnumStitchDataVideo> ());
            tree.then ([&r1x, &r2x] () {
                QOB::console_info ("ACT_mResultsVideoFile");
                link_delivered_videos (r1x.mWorkingPath, r2x.mEnumStitchDataVideo,
                                       r1x.mWorkingPath + QOB::Plain<char> ("caches/stitch_data.json"));
            });
        }
    };

    struct ACT_mUploadPart6Json {
        explicit ACT_mUploadPart6Json (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mEnumStitchDataVideo> ());
            const auto& r3x = tree.stack (QOB::ARGV<CON_mSetting> ());
            tree.then ([&r1x, &r2x, &r3x] () {
                QOB::console_info ("ACT_mUploadPart6Json");
                write_video_manifest (r1x.mWorkingPath, 6, r2x.mEnumStitchDataVideo, 11, r3x.mFileWriterBufferSize);
            });
        }
    };

    struct ACT_mCleanImage {
        explicit ACT_mCleanImage (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([&r1x] () {
                QOB::console_info ("ACT_mCleanImage");
                erase_stitch_tables (r1x.mWorkingPath);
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
