#include "VideoTransferProcess.hpp"

#include "native/PoolPass.hpp"
#include "native/LibraryObject.hpp"
#include "ProcessFrame.hpp"
#include "project/StitchData.hpp"
#include "filing/VideoDeliveryNodes.hpp"
#include "stitching/VideoParamList.hpp"
#include "native/VideoTransferHandle.hpp"
#include "video_transfer/VideoTransferRecords.hpp"
#include "project/VideosHdrParam.hpp"

#include <vector>

namespace ZORV {

namespace {

using QOB::int32;
using QOB::int64;
using QOB::uint8;

using PARAM_SETTER = QOB::Function<void (const int64&, const float&)>;

// The low 32 bits, as the library takes its region.
int32 low_bits (const int64& value) {
    return int32 (QOB::uint32 (value));
}

// What one conversion job reads; every part outlives the pool.
struct TransferJobData {
    const QOB::Array<RequiredVideoRecord>& mRequests;
    const QOB::Array<StitchedVideoRecord>& mRecords;
    const QOB::Array<VideoConversionRecord>& mConversions;
    const QOB::String<char>& mWorkingPath;
    const QOB::ArrayList<float>& mHdrValues;
    const QOB::ArrayList<float>& mFovValues;
    const QOB::AutoRef<VideoTransferHandle>& mHandle;
    const PARAM_SETTER& mHdrSetter;
    const PARAM_SETTER& mFovSetter;
};

// Converts requested video i on a worker: the plain or the HDR entry by its
// stitch record, the values of that record in and out.
void video_transfer_job (const TransferJobData& data, const int64& i) {
    const RequiredVideoRecord& r1x = data.mRequests[i];
    const QOB::String<char> r2x = QOB::StringProc::cvt_u8s_as (r1x.mName);
    const VideoConversionRecord& r3x = data.mConversions[i];
    const int64 k = r3x.mStitchIndex;
    const bool r4x = data.mRecords[k].mHdr;
    if (r4x)
        QOB::console_debug ("processing [", r2x, "] with hdr");
    else
        QOB::console_debug ("processing [", r2x, "]");
    // The paths fit: the conversion records were checked with these very
    // texts before the pool started, and the outputs erased.
    const ConversionPaths r5x = conversion_paths (data.mWorkingPath, r3x);
    float value = data.mHdrValues[k];
    float fov = data.mFovValues[k];
    const int32 x = low_bits (r1x.mX);
    const int32 y = low_bits (r1x.mY);
    const int32 width = low_bits (r1x.mWidth);
    const int32 height = low_bits (r1x.mHeight);
    const VideoTransferHandle& r13x = data.mHandle.to ();
    // The result tells nothing the filing does not find out.
    if (r4x)
        static_cast<void> (r13x.mVideoTransferHDR (&r5x.mSrc3.get (0), &r5x.mSrc4.get (0), &r5x.mSrc1.get (0),
                                                   &r5x.mSrc2.get (0), &r5x.mMp4File.get (0), &r5x.mFlvFile.get (0),
                                                   &r5x.mIosMp4File.get (0), x, y, width, height, &value, &fov));
    else
        static_cast<void> (r13x.mVideoTransfer (&r5x.mSrc3.get (0), &r5x.mSrc1.get (0), &r5x.mSrc2.get (0),
                                                &r5x.mMp4File.get (0), &r5x.mFlvFile.get (0), &r5x.mIosMp4File.get (0),
                                                x, y, width, height, &value, &fov));
    data.mHdrSetter.invoke (k, value);
    data.mFovSetter.invoke (k, fov);
}

} // namespace

class VideoTransferProcess::Private::Implement final : public ProcessFrame<Implement>,
                                                       public VideoDeliveryNodes<Implement> {
public:
    static constexpr char NAME[] = "VideoTransferProcess";
    static constexpr char BUILD_DATE[] = __DATE__;
    static constexpr char BUILD_TIME[] = __TIME__;

    // One worker unless the settings ask for more.
    using SETTING = ThreadedSetting;

    static constexpr SettingKey<SETTING> SETTING_KEYS[] = {
        {"mThreadConcurrency", 1, &SETTING::mThreadConcurrency},
        {"mFileWriterBufferSize", 268435456, &SETTING::mFileWriterBufferSize},
    };

    static constexpr QOB::Plain<char> WORKING_FOLDERS[] = {"caches/videos", "results/videos"};

    static constexpr char REQUEST_FILE[] = "extras/required_videos.json";

    // The kind of result in the upload manifest.
    static constexpr int64 UPLOAD_CLAZZ = 20;

    using NDS_mStitchDataVideo = StitchedVideoRecord;
    using NDS_mVideoTransferData = RequiredVideoRecord;
    using NDS_mVideoTransferDataFile = VideoConversionRecord;

    // The working path names the stitch data when a source is refused.
    struct CON_mStitchData {
        QOB::Array<NDS_mStitchDataVideo> mStitchData;

        explicit CON_mStitchData (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<CON_mStitchDataJson> ());
            const auto& r2x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &r1x, &r2x] () {
                QOB::console_info ("CON_mStitchData");
                mStitchData = read_stitched_videos (r1x.mStitchDataJson, r2x.mWorkingPath);
            });
        }
    };

    struct CON_mVideoStitchFileMappingSet {
        QOB::Set<QOB::String<uint8>> mVideoStitchFileMappingSet;

        explicit CON_mVideoStitchFileMappingSet (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("CON_mVideoStitchFileMappingSet");
                mVideoStitchFileMappingSet = index_stitched_videos (r1x.mStitchData);
            });
        }
    };

    struct CON_mVideoTransferJson {
        QOB::JsonParser mVideoTransferJson;

        explicit CON_mVideoTransferJson (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("CON_mVideoTransferJson");
                mVideoTransferJson =
                    load_project_json (r1x.project (), r1x.mWorkingPath + QOB::Plain<char> (REQUEST_FILE));
            });
        }
    };

    struct CON_mVideoTransferData {
        QOB::Array<NDS_mVideoTransferData> mVideoTransferData;

        explicit CON_mVideoTransferData (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<CON_mVideoTransferJson> ());
            // Only to name the request file in a refusal.
            const auto& r2x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &r1x, &r2x] () {
                QOB::console_info ("CON_mVideoTransferData");
                mVideoTransferData = read_required_videos (r1x.mVideoTransferJson, r2x.mWorkingPath);
            });
        }
    };

    struct CON_mVideoTransferDataFile {
        QOB::Array<NDS_mVideoTransferDataFile> mVideoTransferDataFile;

        explicit CON_mVideoTransferDataFile (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<CON_mVideoTransferData> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& r3x = tree.stack (QOB::ARGV<CON_mVideoStitchFileMappingSet> ());
            const auto& r4x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &r1x, &r2x, &r3x, &r4x] () {
                QOB::console_info ("CON_mVideoTransferDataFile");
                mVideoTransferDataFile = match_required_videos (r1x.mVideoTransferData, r2x.mStitchData,
                                                                r3x.mVideoStitchFileMappingSet, r4x.project ());
            });
        }
    };

    struct CON_mVideosHDRParamsOldJson {
        QOB::JsonParser mVideosHDRParamsOldJson;

        explicit CON_mVideosHDRParamsOldJson (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("CON_mVideosHDRParamsOldJson");
                mVideosHDRParamsOldJson = load_project_json (
                    r1x.project (), r1x.mWorkingPath + QOB::Plain<char> ("extras/videos_hdr_param.json"));
            });
        }
    };

    // Iteration node: what it reads stays until it is released itself.
    struct VAR_mVideoStitchHdrParam : VideoParamList {
        explicit VAR_mVideoStitchHdrParam (QOB::SyntaxTree& tree) {
            tree.mark_as_iteration ();
            const auto& r1x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mVideosHDRParamsOldJson> ());
            const auto& r3x = tree.stack (QOB::ARGV<CON_mVideoStitchFileMappingSet> ());
            tree.then ([this, &r1x, &r2x, &r3x] () {
                QOB::console_info ("VAR_mVideoStitchHdrParam");
                load (r2x.mVideosHDRParamsOldJson, r3x.mVideoStitchFileMappingSet, r1x.mStitchData.length (), "value",
                      1.0f);
            });
        }
    };

    // Function node: what it reads stays until it is released itself.
    struct SUB_mVideoStitchFovParam : VideoParamList {
        explicit SUB_mVideoStitchFovParam (QOB::SyntaxTree& tree) {
            tree.mark_as_function ();
            const auto& r1x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mVideosHDRParamsOldJson> ());
            const auto& r3x = tree.stack (QOB::ARGV<CON_mVideoStitchFileMappingSet> ());
            tree.then ([this, &r1x, &r2x, &r3x] () {
                QOB::console_info ("SUB_mVideoStitchFovParam");
                load (r2x.mVideosHDRParamsOldJson, r3x.mVideoStitchFileMappingSet, r1x.mStitchData.length (), "fov",
                      7.0f);
            });
        }
    };

    struct CON_mVideoTransferHandle {
        QOB::AutoRef<VideoTransferHandle> mVideoTransferHandle;

        explicit CON_mVideoTransferHandle (QOB::SyntaxTree& tree) {
            library_handle_node (tree, "CON_mVideoTransferHandle", mVideoTransferHandle);
        }
    };

    // The library's results are not read: a conversion that failed shows
    // when its files are filed.
    struct ACT_mVideoTransfer {
        explicit ACT_mVideoTransfer (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<CON_mSetting> ());
            const auto& r2x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r3x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& r4x = tree.stack (QOB::ARGV<CON_mVideoTransferData> ());
            const auto& r5x = tree.stack (QOB::ARGV<CON_mVideoTransferDataFile> ());
            // Declared again as the node lists it; a repeat adds no edge and leaves the play order as it is.
            const auto& r6x = tree.stack (QOB::ARGV<VAR_mVideoStitchHdrParam> ());
            const auto& r7x = tree.stack (QOB::ARGV<VAR_mVideoStitchHdrParam> ());
            const auto& r8x = tree.stack (QOB::ARGV<SUB_mVideoStitchFovParam> ());
            const auto& r9x = tree.stack (QOB::ARGV<SUB_mVideoStitchFovParam> ());
            const auto& r10x = tree.stack (QOB::ARGV<CON_mVideoTransferHandle> ());
            tree.then ([&r1x, &r2x, &r3x, &r4x, &r5x, &r6x, &r7x, &r8x, &r9x, &r10x] () {
                QOB::console_info ("ACT_mVideoTransfer");
                // Made before the pool, so that it outlives every worker.
                const TransferJobData r11x{r4x.mVideoTransferData,    r3x.mStitchData, r5x.mVideoTransferDataFile,
                                           r2x.mWorkingPath,          r6x.mList,       r8x.mList,
                                           r10x.mVideoTransferHandle, r7x.mSetter,     r9x.mSetter};
                // Here, where one that stays ends the run; on a worker it
                // would only be reported.
                erase_conversion_outputs (r2x.project (), r5x.mVideoTransferDataFile);
                run_on_pool (r1x.mThreadConcurrency, QOB::Array<int64>::make (0, r4x.mVideoTransferData.length ()),
                             [&r11x] (const int64& i) { video_transfer_job (r11x, i); });
            });
        }
    };

    struct ACT_mVideosHDRParamsJson {
        explicit ACT_mVideosHDRParamsJson (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& r3x = tree.stack (QOB::ARGV<VAR_mVideoStitchHdrParam> ());
            const auto& r4x = tree.stack (QOB::ARGV<SUB_mVideoStitchFovParam> ());
            const auto& r5x = tree.stack (QOB::ARGV<CON_mSetting> ());
            tree.then ([&r1x, &r2x, &r3x, &r4x, &r5x] () {
                QOB::console_info ("ACT_mVideosHDRParamsJson");
                std::vector<VideoHdrEntry> rax;
                rax.reserve (std::size_t (r2x.mStitchData.length ()));
                for (int64 i = 0; i < r2x.mStitchData.length (); i++)
                    rax.push_back (VideoHdrEntry{r2x.mStitchData[i].mName, r3x.mList[i], r4x.mList[i]});
                write_videos_hdr_param (r1x.project (),
                                        r1x.mWorkingPath + QOB::Plain<char> ("caches/videos/videos_hdr_param.json"),
                                        rax, r5x.mFileWriterBufferSize);
            });
        }
    };

    struct CON_mEnumVideoStitchFile {
        QOB::ArrayList<QOB::String<char>> mEnumVideoStitchFile;

        explicit CON_mEnumVideoStitchFile (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mVideoTransferDataFile> ());
            tree.then ([this, &r1x, &r2x] () {
                QOB::console_info ("CON_mEnumVideoStitchFile");
                mEnumVideoStitchFile = enum_delivered_videos (r1x.mStitchData.length (), r2x.mVideoTransferDataFile);
            });
        }
    };

    // Its dependencies in the order this step declares them, which can
    // decide the order of play.
    struct ACT_mUploadPart10Json {
        explicit ACT_mUploadPart10Json (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<CON_mSetting> ());
            const auto& r2x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r3x = tree.stack (QOB::ARGV<CON_mEnumVideoStitchFile> ());
            tree.then ([&r1x, &r2x, &r3x] () { write_part10 (r2x, r3x, r1x); });
        }
    };

    using ACTION_LIST = ActionList<ACT_mWorkingPath, ACT_mVideoTransfer, ACT_mVideosHDRParamsJson,
                                   ACT_mResultsVideosDire, ACT_mUploadPart10Json>;
};

QOB::StrongRef<Process> create_VideoTransferProcess () {
    return VideoTransferProcess::Private::Implement::create ();
}

} // namespace ZORV
