#pragma once

// StitchingNodes: the nodes that both stitching steps share field for
// field, written once on the step's Implement as ProcessFrame writes the
// standard nodes. A step derives its Implement from ProcessFrame<Implement>
// and StitchingNodes<Implement>, and names what these nodes read:
//
//   CON_mStitchData                mStitchData, with the record arrays
//                                  mImages and mVideos
//   CON_mImageStitchRequiredFile   mImageStitchRequiredFile, the images
//                                  stitched in this run
//   CON_mVideoStitchRequiredFile   mVideoStitchRequiredFile, the videos
//                                  stitched in this run
//   ACT_mVideoStitch_mEnable       the video job
//   LARGEST_UNDER_HIGH             static constexpr LargestUnderHigh, the
//                                  panorama size rule of its rig
//
// besides the standard VAR_mWorkingPath and CON_mSetting. Each node
// declares its dependencies in one order for both steps, as the order can
// decide the play order.

#include "filing/DeliveredVideos.hpp"
#include "native/DataConverterScript.hpp"
#include "project/ImagesJson.hpp"
#include "project/UnfinishedVideos.hpp"
#include "project/VideosHdrParam.hpp"
#include "stitching/Configurations.hpp"
#include "stitching/VideoParamList.hpp"
#include "stitching/WorkSets.hpp"

#include "qob_debugger.hpp"
#include "qob_functional.hpp"

#include <vector>

namespace ZORV::stitch {

template <class IMPL>
struct StitchingNodes {
    // The once-actor's work of a node whose actions play only when the run
    // stitches any item: each action played whole before the next is
    // declared, or WARN "already done".
    template <class... ACTIONS>
    static void play_when_required (QOB::SyntaxTree& tree, const QOB::BitSet<>& required) {
        if (required.length () == 0) {
            QOB::console_warn ("already done");
            return;
        }
        IMPL::template play_in_turn<ACTIONS...> (tree);
    }

    // ---- the stitch data

    struct CON_mStitchDataVideoMappingSet {
        QOB::Set<QOB::String<uint8>> mStitchDataVideoMappingSet;

        explicit CON_mStitchDataVideoMappingSet (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<typename IMPL::CON_mStitchData> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("CON_mStitchDataVideoMappingSet");
                mStitchDataVideoMappingSet = video_mapping_set (r1x.mStitchData.mVideos);
            });
        }
    };

    struct CON_mStitchDataImageHasVideo {
        QOB::Array<bool> mStitchDataImageHasVideo;

        explicit CON_mStitchDataImageHasVideo (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<typename IMPL::CON_mStitchData> ());
            const auto& r2x = tree.stack (QOB::ARGV<typename IMPL::CON_mStitchDataVideoMappingSet> ());
            tree.then ([this, &r1x, &r2x] () {
                QOB::console_info ("CON_mStitchDataImageHasVideo");
                mStitchDataImageHasVideo = image_has_video (r1x.mStitchData.mImages, r2x.mStitchDataVideoMappingSet);
            });
        }
    };

    struct CON_mImageStitchPanoramaWidth {
        PanoramaSizes mImageStitchPanoramaWidth;

        explicit CON_mImageStitchPanoramaWidth (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<typename IMPL::CON_mStitchData> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("CON_mImageStitchPanoramaWidth");
                mImageStitchPanoramaWidth = panorama_sizes (r1x.mStitchData.mMode, IMPL::LARGEST_UNDER_HIGH);
            });
        }
    };

    // ---- the images

    struct ACT_mImagesJson {
        explicit ACT_mImagesJson (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<typename IMPL::VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<typename IMPL::CON_mStitchData> ());
            const auto& r3x = tree.stack (QOB::ARGV<typename IMPL::CON_mImageStitchRequiredFile> ());
            const auto& r4x = tree.stack (QOB::ARGV<typename IMPL::CON_mSetting> ());
            tree.then ([&r1x, &r2x, &r3x, &r4x] () {
                QOB::console_info ("ACT_mImagesJson");
                const auto& r5x = r2x.mStitchData.mImages;
                std::vector<ImageListEntry> rax;
                rax.reserve (std::size_t (r5x.length ()));
                for (int64 i = 0; i < r5x.length (); i++)
                    rax.push_back (ImageListEntry{r5x[i].mName, r5x[i].mRaw1, r5x[i].mRaw2, r5x[i].mIsMain,
                                                  bool (r3x.mImageStitchRequiredFile.get (i))});
                write_images_json (r1x.project (), r1x.mWorkingPath + QOB::Plain<char> ("caches/images.json"), rax,
                                   r4x.mFileWriterBufferSize);
            });
        }
    };

    // Runs after the image passes, whether they succeeded or not, on the
    // images list written before them.
    struct ACT_mImageInpainting_mEnable {
        explicit ACT_mImageInpainting_mEnable (QOB::SyntaxTree& tree) {
            tree.stack (QOB::ARGV<typename IMPL::ACT_mImagesJson> ());
            const auto& r1x = tree.stack (QOB::ARGV<typename IMPL::VAR_mWorkingPath> ());
            tree.then ([&r1x] () {
                QOB::console_info ("ACT_mImageInpainting_mEnable");
                run_image_inpainting (r1x.mWorkingPath);
            });
        }
    };

    // ---- the videos

    // 1.0 per video until the video job hands back its value.
    struct VAR_mVideoStitchHdrParam {
        VideoParamList mVideoStitchHdrParam;

        explicit VAR_mVideoStitchHdrParam (QOB::SyntaxTree& tree) {
            tree.mark_as_iteration ();
            const auto& r1x = tree.stack (QOB::ARGV<typename IMPL::CON_mStitchData> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("VAR_mVideoStitchHdrParam");
                mVideoStitchHdrParam.fill (r1x.mStitchData.mVideos.length (), 1.0f);
            });
        }
    };

    // 7.0 per video until the video job hands back its value.
    struct SUB_mVideoStitchFovParam {
        VideoParamList mVideoStitchFovParam;

        explicit SUB_mVideoStitchFovParam (QOB::SyntaxTree& tree) {
            tree.mark_as_function ();
            const auto& r1x = tree.stack (QOB::ARGV<typename IMPL::CON_mStitchData> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("SUB_mVideoStitchFovParam");
                mVideoStitchFovParam.fill (r1x.mStitchData.mVideos.length (), 7.0f);
            });
        }
    };

    // Videos are stitched all together or not at all. The run marks them
    // undelivered before their job, and ACT_mUploadPart6Json takes the mark
    // away once they are filed and listed, so that a run stopped in between
    // leaves the next one to stitch them again.
    struct ACT_mVideoStitch {
        explicit ACT_mVideoStitch (QOB::SyntaxTree& tree) {
            tree.maybe (QOB::ARGV<typename IMPL::ACT_mVideoStitch_mEnable> ());
            const auto& r1x = tree.stack (QOB::ARGV<typename IMPL::CON_mVideoStitchRequiredFile> ());
            // Played in initialize, so it adds nothing to the order of play.
            const auto& r2x = tree.stack (QOB::ARGV<typename IMPL::VAR_mWorkingPath> ());
            tree.once ([&tree, &r1x, &r2x] () {
                QOB::console_info ("ACT_mVideoStitch");
                // Outside the guarded job: a mark that cannot be saved ends
                // the run before any output is erased.
                if (r1x.mVideoStitchRequiredFile.length () > 0)
                    mark_videos_unfinished (r2x.project ());
                play_when_required<typename IMPL::ACT_mVideoStitch_mEnable> (tree, r1x.mVideoStitchRequiredFile);
            });
        }
    };

    // Every video record, stitched in this run or not.
    struct ACT_mVideosHDRParamsJson_mEnable {
        explicit ACT_mVideosHDRParamsJson_mEnable (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<typename IMPL::VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<typename IMPL::CON_mStitchData> ());
            const auto& r3x = tree.stack (QOB::ARGV<typename IMPL::VAR_mVideoStitchHdrParam> ());
            const auto& r4x = tree.stack (QOB::ARGV<typename IMPL::SUB_mVideoStitchFovParam> ());
            const auto& r5x = tree.stack (QOB::ARGV<typename IMPL::CON_mSetting> ());
            tree.then ([&r1x, &r2x, &r3x, &r4x, &r5x] () {
                QOB::console_info ("ACT_mVideosHDRParamsJson_mEnable");
                const auto& r6x = r2x.mStitchData.mVideos;
                std::vector<VideoHdrEntry> rax;
                rax.reserve (std::size_t (r6x.length ()));
                for (int64 i = 0; i < r6x.length (); i++)
                    rax.push_back (VideoHdrEntry{r6x[i].mName, r3x.mVideoStitchHdrParam.mList[i],
                                                 r4x.mVideoStitchFovParam.mList[i]});
                write_videos_hdr_param (r1x.project (),
                                        r1x.mWorkingPath + QOB::Plain<char> ("caches/videos/videos_hdr_param.json"),
                                        rax, r5x.mFileWriterBufferSize);
            });
        }
    };

    // Written when the videos were stitched in this run, even after a failed
    // video job; otherwise the file of an earlier run stays.
    struct ACT_mVideosHDRParamsJson {
        explicit ACT_mVideosHDRParamsJson (QOB::SyntaxTree& tree) {
            tree.maybe (QOB::ARGV<typename IMPL::ACT_mVideosHDRParamsJson_mEnable> ());
            const auto& r1x = tree.stack (QOB::ARGV<typename IMPL::CON_mVideoStitchRequiredFile> ());
            tree.once ([&tree, &r1x] () {
                QOB::console_info ("ACT_mVideosHDRParamsJson");
                play_when_required<typename IMPL::ACT_mVideosHDRParamsJson_mEnable> (tree,
                                                                                     r1x.mVideoStitchRequiredFile);
            });
        }
    };

    // ---- filing

    struct CON_mEnumStitchDataVideo {
        QOB::ArrayList<QOB::String<char>> mEnumStitchDataVideo;

        explicit CON_mEnumStitchDataVideo (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<typename IMPL::CON_mStitchData> ());
            const auto& r2x = tree.stack (QOB::ARGV<typename IMPL::CON_mVideoStitchRequiredFile> ());
            tree.then ([this, &r1x, &r2x] () {
                QOB::console_info ("CON_mEnumStitchDataVideo");
                const auto& r3x = r1x.mStitchData.mVideos;
                std::vector<StitchedVideoOutputs> rax;
                rax.reserve (std::size_t (r3x.length ()));
                for (const auto& i : r3x)
                    rax.push_back (StitchedVideoOutputs{i.mDst1, i.mDst4});
                mEnumStitchDataVideo = enum_stitch_data_videos (rax, r2x.mVideoStitchRequiredFile.length () > 0);
            });
        }
    };

    struct ACT_mResultsVideoFile {
        explicit ACT_mResultsVideoFile (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<typename IMPL::VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<typename IMPL::CON_mEnumStitchDataVideo> ());
            tree.then ([&r1x, &r2x] () {
                QOB::console_info ("ACT_mResultsVideoFile");
                link_delivered_videos (r1x.project (), r2x.mEnumStitchDataVideo,
                                       r1x.mWorkingPath + QOB::Plain<char> ("caches/stitch_data.json"));
            });
        }
    };

    struct ACT_mUploadPart6Json {
        explicit ACT_mUploadPart6Json (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<typename IMPL::VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<typename IMPL::CON_mEnumStitchDataVideo> ());
            const auto& r3x = tree.stack (QOB::ARGV<typename IMPL::CON_mSetting> ());
            tree.then ([&r1x, &r2x, &r3x] () {
                QOB::console_info ("ACT_mUploadPart6Json");
                write_video_manifest (r1x.project (), 6, r2x.mEnumStitchDataVideo, 11, r3x.mFileWriterBufferSize);
                // The videos of this run, if any, are filed and listed now.
                clear_videos_unfinished (r1x.project ());
            });
        }
    };
};

} // namespace ZORV::stitch
