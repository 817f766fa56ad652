#pragma once

// StitchMainProcess: the stitching step. Stitches the panoramas and videos of
// "caches/stitch_data.json" that are still missing through the stitching
// library, runs the image conversion script, writes "caches/images.json",
// "caches/videos/videos_hdr_param.json" and "caches/upload.part6.json", and
// files the stitched videos into results/videos/.
//
// The class is spelled out here, node by node, so that the tests can reach
// the selection rules; the node constructors and their actors are in the
// source.

#include "ProcessFrame.hpp"
#include "native/LibraryObject.hpp"
#include "native/StitchHandle.hpp"

#include "qob_geometry.hpp"

namespace ZORV {

class StitchMainProcess {
public:
    struct Private {
        class Implement;
    };
};

ZORV_EXPORT QOB::StrongRef<Process> create_StitchMainProcess ();

class StitchMainProcess::Private::Implement final : public ProcessFrame<Implement> {
public:
    using int32 = QOB::int32;
    using int64 = QOB::int64;
    using uint8 = QOB::uint8;

    static constexpr char NAME[] = "StitchMainProcess";
    static constexpr char BUILD_DATE[] = __DATE__;
    static constexpr char BUILD_TIME[] = __TIME__;

    using SETTING = ThreadedSetting;
    static constexpr const auto& SETTING_KEYS = THREADED_SETTING_KEYS;

    static constexpr QOB::Plain<char> WORKING_FOLDERS[] = {"caches/images", "caches/videos", "results/videos"};

    // Every Init of the image stitcher ends with this constant.
    static constexpr int32 IMAGE_INIT_CONSTANT = 8;

    // What a video keeps until the library hands back its own values.
    static constexpr float DEFAULT_HDR_VALUE = 1.0f;
    static constexpr float DEFAULT_FOV_VALUE = 7.0f;

    // One panorama of the stitch data. Paths are relative to the working
    // folder; an empty "dst1" means the panorama is never stitched.
    struct NDS_mStitchDataImage {
        QOB::String<char> mDst1;
        QOB::String<uint8> mName;
        QOB::String<uint8> mRaw1;
        QOB::String<uint8> mRaw2;
        QOB::Array<QOB::String<char>, QOB::ARGC<4>> mSrc1;
        QOB::Array<QOB::String<char>, QOB::ARGC<4>> mSrc2;
        QOB::String<char> mConfig;
        bool mHdr = false;
        int64 mResolution = 0;
        bool mIsMain = false;
    };

    // One video of the stitch data; its outputs are empty or files directly
    // in caches/videos/, and "con" names an image configuration.
    struct NDS_mStitchDataVideo {
        QOB::String<char> mDst1;
        QOB::String<char> mDst4;
        QOB::String<uint8> mName;
        QOB::String<char> mSrc1;
        QOB::String<char> mSrc2;
        QOB::String<char> mSrc3;
        QOB::String<char> mCon;
    };

    // One distinct stitch configuration; its first image decides the sizes.
    struct NDS_mImageStitchConfigProprety {
        QOB::String<char> mConfig;
        QOB::Array<int32, QOB::ARGC<2>> mPanoramaWidth;
        int32 mImageWidth = 0;
        int32 mImageHeight = 0;
        QOB::BitSet<> mImageBitSet;
    };

    using CONFIG_LIST = QOB::ArrayList<NDS_mImageStitchConfigProprety>;
    using PARAM_SETTER = QOB::Function<void (const int64&, const float&)>;

    // The three panorama sizes of a "stitch_main_param" preset, by
    // "resolution" 1, 2, 3; 0 x 0 for an unknown preset.
    static QOB::Array<QOB::Array<int32, QOB::ARGC<2>>> panorama_sizes (const QOB::String<char>& mode);

    // The images to stitch: those with a "dst1" whose file is missing, or
    // every one with a "dst1" when always_inpaint is set. Two selected
    // images with one "dst1" are refused.
    static QOB::BitSet<> select_images (const QOB::Array<NDS_mStitchDataImage>& images,
                                        const QOB::String<char>& working_path, const bool& always_inpaint);

    // The videos to stitch: none while every named output exists, otherwise
    // every video that names both outputs. An output that two selected
    // videos share is refused.
    static QOB::BitSet<> select_videos (const QOB::Array<NDS_mStitchDataVideo>& videos,
                                        const QOB::String<char>& working_path);

    // The configurations in order of first use, each sized from its first
    // image. With always_inpaint set, only those that a video names.
    static void build_configs (const QOB::Array<NDS_mStitchDataImage>& images,
                               const QOB::Array<NDS_mStitchDataVideo>& videos,
                               const QOB::Array<QOB::Array<int32, QOB::ARGC<2>>>& sizes,
                               const QOB::Set<int64>& resolutions, const QOB::String<char>& working_path,
                               const bool& always_inpaint, CONFIG_LIST& list, QOB::Set<QOB::String<char>>& mapping);

    // The positions of the configurations that the selected images use;
    // names that the map lacks are skipped.
    static QOB::BitSet<> config_bitset_of_required (const CONFIG_LIST& list, const QOB::BitSet<>& selection,
                                                    const QOB::Set<QOB::String<char>>& mapping,
                                                    const QOB::Array<NDS_mStitchDataImage>& images);

    // The same for the selected videos' "con"; a name that the map lacks
    // fails.
    static QOB::BitSet<> config_bitset_of_required_video (const CONFIG_LIST& list, const QOB::BitSet<>& selection,
                                                          const QOB::Set<QOB::String<char>>& mapping,
                                                          const QOB::Array<NDS_mStitchDataVideo>& videos);

    struct CON_mAlwaysInpaint {
        bool mAlwaysInpaint = false;
        explicit CON_mAlwaysInpaint (QOB::SyntaxTree& tree);
    };

    struct CON_mStitchData {
        QOB::String<char> mStitchMainParam;
        QOB::Array<NDS_mStitchDataImage> mStitchDataImage;
        QOB::Array<NDS_mStitchDataVideo> mStitchDataVideo;
        explicit CON_mStitchData (QOB::SyntaxTree& tree);
    };

    struct CON_mImageStitchPanoramaWidth {
        QOB::Array<QOB::Array<int32, QOB::ARGC<2>>> mPanoramaWidth;
        QOB::Set<int64> mResolutionMappingSet;
        explicit CON_mImageStitchPanoramaWidth (QOB::SyntaxTree& tree);
    };

    struct CON_mImageStitchRequiredFile {
        QOB::BitSet<> mImageStitchRequiredFile;
        explicit CON_mImageStitchRequiredFile (QOB::SyntaxTree& tree);
    };

    struct CON_mImageStitchConfigProprety {
        CONFIG_LIST mImageStitchConfigProprety;
        QOB::Set<QOB::String<char>> mConfigMappingSet;
        explicit CON_mImageStitchConfigProprety (QOB::SyntaxTree& tree);
    };

    struct CON_mImageStitchDistortTableFile {
        QOB::String<char> mImageDistortTableFile;
        QOB::String<char> mVideoDistortTableFile;
        explicit CON_mImageStitchDistortTableFile (QOB::SyntaxTree& tree);
    };

    struct CON_mStitchDataVideoMappingSet {
        QOB::Set<QOB::String<uint8>> mStitchDataVideoMappingSet;
        explicit CON_mStitchDataVideoMappingSet (QOB::SyntaxTree& tree);
    };

    struct CON_mStitchDataImageHasVideo {
        QOB::Array<bool> mStitchDataImageHasVideo;
        explicit CON_mStitchDataImageHasVideo (QOB::SyntaxTree& tree);
    };

    struct CON_mVideoStitchRequiredFile {
        QOB::BitSet<> mVideoStitchRequiredFile;
        explicit CON_mVideoStitchRequiredFile (QOB::SyntaxTree& tree);
    };

    struct CON_mEnumStitchDataVideo {
        QOB::ArrayList<QOB::String<char>> mEnumStitchDataVideo;
        explicit CON_mEnumStitchDataVideo (QOB::SyntaxTree& tree);
    };

    struct CON_mStitchHandle {
        QOB::AutoRef<StitchHandle> mStitchHandle;
        explicit CON_mStitchHandle (QOB::SyntaxTree& tree);
    };

    struct SUB_mOptFlowStitchHandle {
        LibraryObject<TROV_Stitch::TROV_OptFlowStitchParams> mOptFlowStitchHandle;
        explicit SUB_mOptFlowStitchHandle (QOB::SyntaxTree& tree);
    };

    struct SUB_mVideoStitchHandle {
        LibraryObject<TROV_VideoStitch::TROV_VideoStitchParams> mVideoStitchHandle;
        explicit SUB_mVideoStitchHandle (QOB::SyntaxTree& tree);
    };

    // One value per video record, and the setter through which the video
    // workers store what the library hands back.
    struct VIDEO_PARAMS {
        QOB::ArrayList<float> mParams;
        PARAM_SETTER mSetParam;
    };

    struct SUB_mVideoStitchFovParam : VIDEO_PARAMS {
        explicit SUB_mVideoStitchFovParam (QOB::SyntaxTree& tree);
    };

    struct VAR_mVideoStitchHdrParam : VIDEO_PARAMS {
        explicit VAR_mVideoStitchHdrParam (QOB::SyntaxTree& tree);
    };

    struct ACT_mImagesJson {
        explicit ACT_mImagesJson (QOB::SyntaxTree& tree);
    };

    struct ACT_mImageStitch_mEnable {
        explicit ACT_mImageStitch_mEnable (QOB::SyntaxTree& tree);
    };

    struct ACT_mImageInpainting_mEnable {
        explicit ACT_mImageInpainting_mEnable (QOB::SyntaxTree& tree);
    };

    struct ACT_mImageStitch {
        explicit ACT_mImageStitch (QOB::SyntaxTree& tree);
    };

    struct ACT_mVideoStitch_mEnable {
        explicit ACT_mVideoStitch_mEnable (QOB::SyntaxTree& tree);
    };

    struct ACT_mVideoStitch {
        explicit ACT_mVideoStitch (QOB::SyntaxTree& tree);
    };

    struct ACT_mVideosHDRParamsJson_mEnable {
        explicit ACT_mVideosHDRParamsJson_mEnable (QOB::SyntaxTree& tree);
    };

    struct ACT_mVideosHDRParamsJson {
        explicit ACT_mVideosHDRParamsJson (QOB::SyntaxTree& tree);
    };

    struct ACT_mResultsVideoFile {
        explicit ACT_mResultsVideoFile (QOB::SyntaxTree& tree);
    };

    struct ACT_mUploadPart6Json {
        explicit ACT_mUploadPart6Json (QOB::SyntaxTree& tree);
    };

    struct ACT_mCleanImage {
        explicit ACT_mCleanImage (QOB::SyntaxTree& tree);
    };

    using ACTION_LIST =
        ActionList<ACT_mWorkingPath, ACT_mImagesJson, ACT_mImageStitch, ACT_mVideoStitch, ACT_mVideosHDRParamsJson,
                   ACT_mResultsVideoFile, ACT_mUploadPart6Json, ACT_mCleanImage>;
};

} // namespace ZORV
