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
            const auto& stitch_data = tree.stack (QOB::ARGV<typename IMPL::CON_mStitchData> ());
            tree.then ([this, &stitch_data] () {
                QOB::console_info ("CON_mStitchDataVideoMappingSet");
                mStitchDataVideoMappingSet = video_mapping_set (stitch_data.mStitchData.mVideos);
            });
        }
    };

    struct CON_mStitchDataImageHasVideo {
        QOB::Array<bool> mStitchDataImageHasVideo;

        explicit CON_mStitchDataImageHasVideo (QOB::SyntaxTree& tree) {
            const auto& stitch_data = tree.stack (QOB::ARGV<typename IMPL::CON_mStitchData> ());
            const auto& video_mapping = tree.stack (QOB::ARGV<typename IMPL::CON_mStitchDataVideoMappingSet> ());
            tree.then ([this, &stitch_data, &video_mapping] () {
                QOB::console_info ("CON_mStitchDataImageHasVideo");
                mStitchDataImageHasVideo =
                    image_has_video (stitch_data.mStitchData.mImages, video_mapping.mStitchDataVideoMappingSet);
            });
        }
    };

    struct CON_mImageStitchPanoramaWidth {
        PanoramaSizes mImageStitchPanoramaWidth;

        explicit CON_mImageStitchPanoramaWidth (QOB::SyntaxTree& tree) {
            const auto& stitch_data = tree.stack (QOB::ARGV<typename IMPL::CON_mStitchData> ());
            tree.then ([this, &stitch_data] () {
                QOB::console_info ("CON_mImageStitchPanoramaWidth");
                mImageStitchPanoramaWidth = panorama_sizes (stitch_data.mStitchData.mMode, IMPL::LARGEST_UNDER_HIGH);
            });
        }
    };

    // ---- the images

    struct ACT_mImagesJson {
        explicit ACT_mImagesJson (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<typename IMPL::VAR_mWorkingPath> ());
            const auto& stitch_data = tree.stack (QOB::ARGV<typename IMPL::CON_mStitchData> ());
            const auto& required_images = tree.stack (QOB::ARGV<typename IMPL::CON_mImageStitchRequiredFile> ());
            const auto& setting = tree.stack (QOB::ARGV<typename IMPL::CON_mSetting> ());
            tree.then ([&working, &stitch_data, &required_images, &setting] () {
                QOB::console_info ("ACT_mImagesJson");
                const auto& images = stitch_data.mStitchData.mImages;
                std::vector<ImageListEntry> entries;
                entries.reserve (std::size_t (images.length ()));
                for (int64 i = 0; i < images.length (); i++)
                    entries.push_back (ImageListEntry{images[i].mName, images[i].mRaw1, images[i].mRaw2,
                                                      images[i].mIsMain,
                                                      bool (required_images.mImageStitchRequiredFile.get (i))});
                write_images_json (working.project (), working.mWorkingPath + QOB::Plain<char> ("caches/images.json"),
                                   entries, setting.mFileWriterBufferSize);
            });
        }
    };

    // Runs after the image passes, whether they succeeded or not, on the
    // images list written before them.
    struct ACT_mImageInpainting_mEnable {
        explicit ACT_mImageInpainting_mEnable (QOB::SyntaxTree& tree) {
            tree.stack (QOB::ARGV<typename IMPL::ACT_mImagesJson> ());
            const auto& working = tree.stack (QOB::ARGV<typename IMPL::VAR_mWorkingPath> ());
            tree.then ([&working] () {
                QOB::console_info ("ACT_mImageInpainting_mEnable");
                run_image_inpainting (working.mWorkingPath);
            });
        }
    };

    // ---- the videos

    // 1.0 per video until the video job hands back its value.
    struct VAR_mVideoStitchHdrParam {
        VideoParamList mVideoStitchHdrParam;

        explicit VAR_mVideoStitchHdrParam (QOB::SyntaxTree& tree) {
            tree.mark_as_iteration ();
            const auto& stitch_data = tree.stack (QOB::ARGV<typename IMPL::CON_mStitchData> ());
            tree.then ([this, &stitch_data] () {
                QOB::console_info ("VAR_mVideoStitchHdrParam");
                mVideoStitchHdrParam.fill (stitch_data.mStitchData.mVideos.length (), 1.0f);
            });
        }
    };

    // 7.0 per video until the video job hands back its value.
    struct SUB_mVideoStitchFovParam {
        VideoParamList mVideoStitchFovParam;

        explicit SUB_mVideoStitchFovParam (QOB::SyntaxTree& tree) {
            tree.mark_as_function ();
            const auto& stitch_data = tree.stack (QOB::ARGV<typename IMPL::CON_mStitchData> ());
            tree.then ([this, &stitch_data] () {
                QOB::console_info ("SUB_mVideoStitchFovParam");
                mVideoStitchFovParam.fill (stitch_data.mStitchData.mVideos.length (), 7.0f);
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
            const auto& required_videos = tree.stack (QOB::ARGV<typename IMPL::CON_mVideoStitchRequiredFile> ());
            // Played in initialize, so it adds nothing to the order of play.
            const auto& working = tree.stack (QOB::ARGV<typename IMPL::VAR_mWorkingPath> ());
            tree.once ([&tree, &required_videos, &working] () {
                QOB::console_info ("ACT_mVideoStitch");
                // Outside the guarded job: a mark that cannot be saved ends
                // the run before any output is erased.
                if (required_videos.mVideoStitchRequiredFile.length () > 0)
                    mark_videos_unfinished (working.project ());
                play_when_required<typename IMPL::ACT_mVideoStitch_mEnable> (tree,
                                                                             required_videos.mVideoStitchRequiredFile);
            });
        }
    };

    // Every video record, stitched in this run or not.
    struct ACT_mVideosHDRParamsJson_mEnable {
        explicit ACT_mVideosHDRParamsJson_mEnable (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<typename IMPL::VAR_mWorkingPath> ());
            const auto& stitch_data = tree.stack (QOB::ARGV<typename IMPL::CON_mStitchData> ());
            const auto& hdr_param = tree.stack (QOB::ARGV<typename IMPL::VAR_mVideoStitchHdrParam> ());
            const auto& fov_param = tree.stack (QOB::ARGV<typename IMPL::SUB_mVideoStitchFovParam> ());
            const auto& setting = tree.stack (QOB::ARGV<typename IMPL::CON_mSetting> ());
            tree.then ([&working, &stitch_data, &hdr_param, &fov_param, &setting] () {
                QOB::console_info ("ACT_mVideosHDRParamsJson_mEnable");
                const auto& videos = stitch_data.mStitchData.mVideos;
                std::vector<VideoHdrEntry> entries;
                entries.reserve (std::size_t (videos.length ()));
                for (int64 i = 0; i < videos.length (); i++)
                    entries.push_back (VideoHdrEntry{videos[i].mName, hdr_param.mVideoStitchHdrParam.mList[i],
                                                     fov_param.mVideoStitchFovParam.mList[i]});
                write_videos_hdr_param (working.project (),
                                        working.mWorkingPath + QOB::Plain<char> ("caches/videos/videos_hdr_param.json"),
                                        entries, setting.mFileWriterBufferSize);
            });
        }
    };

    // Written when the videos were stitched in this run, even after a failed
    // video job; otherwise the file of an earlier run stays.
    struct ACT_mVideosHDRParamsJson {
        explicit ACT_mVideosHDRParamsJson (QOB::SyntaxTree& tree) {
            tree.maybe (QOB::ARGV<typename IMPL::ACT_mVideosHDRParamsJson_mEnable> ());
            const auto& required_videos = tree.stack (QOB::ARGV<typename IMPL::CON_mVideoStitchRequiredFile> ());
            tree.once ([&tree, &required_videos] () {
                QOB::console_info ("ACT_mVideosHDRParamsJson");
                play_when_required<typename IMPL::ACT_mVideosHDRParamsJson_mEnable> (
                    tree, required_videos.mVideoStitchRequiredFile);
            });
        }
    };

    // ---- filing

    struct CON_mEnumStitchDataVideo {
        QOB::ArrayList<QOB::String<char>> mEnumStitchDataVideo;

        explicit CON_mEnumStitchDataVideo (QOB::SyntaxTree& tree) {
            const auto& stitch_data = tree.stack (QOB::ARGV<typename IMPL::CON_mStitchData> ());
            const auto& required_videos = tree.stack (QOB::ARGV<typename IMPL::CON_mVideoStitchRequiredFile> ());
            tree.then ([this, &stitch_data, &required_videos] () {
                QOB::console_info ("CON_mEnumStitchDataVideo");
                const auto& videos = stitch_data.mStitchData.mVideos;
                std::vector<StitchedVideoOutputs> outputs;
                outputs.reserve (std::size_t (videos.length ()));
                for (const auto& i : videos)
                    outputs.push_back (StitchedVideoOutputs{i.mDst1, i.mDst4});
                mEnumStitchDataVideo =
                    enum_stitch_data_videos (outputs, required_videos.mVideoStitchRequiredFile.length () > 0);
            });
        }
    };

    struct ACT_mResultsVideoFile {
        explicit ACT_mResultsVideoFile (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<typename IMPL::VAR_mWorkingPath> ());
            const auto& video_outputs = tree.stack (QOB::ARGV<typename IMPL::CON_mEnumStitchDataVideo> ());
            tree.then ([&working, &video_outputs] () {
                QOB::console_info ("ACT_mResultsVideoFile");
                link_delivered_videos (working.project (), video_outputs.mEnumStitchDataVideo,
                                       working.mWorkingPath + QOB::Plain<char> ("caches/stitch_data.json"));
            });
        }
    };

    struct ACT_mUploadPart6Json {
        explicit ACT_mUploadPart6Json (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<typename IMPL::VAR_mWorkingPath> ());
            const auto& video_outputs = tree.stack (QOB::ARGV<typename IMPL::CON_mEnumStitchDataVideo> ());
            const auto& setting = tree.stack (QOB::ARGV<typename IMPL::CON_mSetting> ());
            tree.then ([&working, &video_outputs, &setting] () {
                QOB::console_info ("ACT_mUploadPart6Json");
                write_video_manifest (working.project (), 6, video_outputs.mEnumStitchDataVideo, 11,
                                      setting.mFileWriterBufferSize);
                // The videos of this run, if any, are filed and listed now.
                clear_videos_unfinished (working.project ());
            });
        }
    };
};

} // namespace ZORV::stitch
