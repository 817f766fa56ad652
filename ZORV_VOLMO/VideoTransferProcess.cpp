/*
 * Converts the requested videos through an external library and passes on what it produces. The
 * request file and the stitch data become records, the requests are matched by name to stitched
 * videos, and each match gives the paths and the starting values for one library call on a worker
 * pool. Values that the calls hand back go through setters into two parameter lists shared by the
 * jobs, and those lists are then written out as JSON. ACTION_LIST puts the conversion first, then
 * that JSON, then the filing of the videos and the upload manifest.
 */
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
    // Going through the unsigned type drops the high bits instead of refusing a large value:
    // 4294967301, which is 2^32 + 5, becomes 5, while -1 stays -1. A region outside the 32-bit
    // range therefore reaches the library wrapped.
    return int32 (QOB::uint32 (value));
}

// What one conversion job reads; every part outlives the pool.
struct TransferJobData {
    // Two index spaces meet in this struct. mRequests and mConversions are read at the request
    // index i, while mRecords and both value lists are read at the stitch index k that conversion
    // i names. Mixing them up goes unnoticed as long as the requests happen to follow the order of
    // the stitch data.
    const QOB::Array<RequiredVideoRecord>& mRequests;
    const QOB::Array<StitchedVideoRecord>& mRecords;
    const QOB::Array<VideoConversionRecord>& mConversions;
    const QOB::String<char>& mWorkingPath;
    const QOB::ArrayList<float>& mHdrValues;
    const QOB::ArrayList<float>& mFovValues;
    // One handle serves the whole pool; a job only borrows the library from it and never releases
    // it.
    const QOB::AutoRef<VideoTransferHandle>& mHandle;
    // Jobs change the lists through these setters alone, since the lists above are const here.
    const PARAM_SETTER& mHdrSetter;
    const PARAM_SETTER& mFovSetter;
};

// Converts requested video i on a worker: the plain or the HDR entry by its
// stitch record, the values of that record in and out.
void video_transfer_job (const TransferJobData& data, const int64& i) {
    // i has to be a valid place in both mRequests and mConversions, because entry i of one
    // describes entry i of the other.
    const RequiredVideoRecord& request = data.mRequests[i];
    // Converted for the console lines only; the paths come from the conversion record, not from
    // this text.
    const QOB::String<char> name = QOB::StringProc::cvt_u8s_as (request.mName);
    const VideoConversionRecord& conversion = data.mConversions[i];
    // Suppose request 0 was matched to stitched video 2: then i is 0 and k is 2, so the region
    // comes from request 0, while the HDR flag, the value and the field named fov come from place
    // 2.
    const int64 k = conversion.mStitchIndex;
    const bool hdr = data.mRecords[k].mHdr;
    if (hdr)
        QOB::console_debug ("processing [", name, "] with hdr");
    else
        QOB::console_debug ("processing [", name, "]");
    // The paths fit: the conversion records were checked with these very
    // texts before the pool started, and the outputs erased.
    const ConversionPaths paths = conversion_paths (data.mWorkingPath, conversion);
    // Local copies, because the library receives their addresses and may write through them. They
    // start from what the lists hold for stitch record k at this moment.
    float value = data.mHdrValues[k];
    float fov = data.mFovValues[k];
    const int32 x = low_bits (request.mX);
    const int32 y = low_bits (request.mY);
    const int32 width = low_bits (request.mWidth);
    const int32 height = low_bits (request.mHeight);
    // The two entries take their sources in different orders: the HDR one wants mSrc3, mSrc4,
    // mSrc1, mSrc2, the plain one mSrc3, mSrc1, mSrc2 with no mSrc4. The outputs, region and value
    // pointers follow in the same order in both. The character pointers point into paths, so that
    // local has to live until the call returns.
    const VideoTransferHandle& library = data.mHandle.to ();
    // The result tells nothing the filing does not find out.
    if (hdr)
        static_cast<void> (library.mVideoTransferHDR (&paths.mSrc3.get (0), &paths.mSrc4.get (0), &paths.mSrc1.get (0),
                                                      &paths.mSrc2.get (0), &paths.mMp4File.get (0),
                                                      &paths.mFlvFile.get (0), &paths.mIosMp4File.get (0), x, y, width,
                                                      height, &value, &fov));
    else
        static_cast<void> (library.mVideoTransfer (&paths.mSrc3.get (0), &paths.mSrc1.get (0), &paths.mSrc2.get (0),
                                                   &paths.mMp4File.get (0), &paths.mFlvFile.get (0),
                                                   &paths.mIosMp4File.get (0), x, y, width, height, &value, &fov));
    // Stored under k, not i, and whatever the library returned: a call that leaves value and fov
    // untouched just stores the starting numbers again.
    data.mHdrSetter.invoke (k, value);
    data.mFovSetter.invoke (k, fov);
}

} // namespace

// Each nested struct is one node of a dependency tree. Its constructor declares the nodes it reads
// with stack, and the body given to then does the work on them. The bodies hold references to
// other nodes, so a node's data must stay in place while a later one still reads it.
class VideoTransferProcess::Private::Implement final : public ProcessFrame<Implement>,
                                                       public VideoDeliveryNodes<Implement> {
public:
    static constexpr char NAME[] = "VideoTransferProcess";
    static constexpr char BUILD_DATE[] = __DATE__;
    static constexpr char BUILD_TIME[] = __TIME__;

    // One worker unless the settings ask for more.
    using SETTING = ThreadedSetting;

    // Each row gives the key, the value used when the settings do not name it, and the member it
    // fills. The first limits the pool of ACT_mVideoTransfer, the second is handed to the writer
    // in ACT_mVideosHDRParamsJson.
    static constexpr SettingKey<SETTING> SETTING_KEYS[] = {
        {"mThreadConcurrency", 1, &SETTING::mThreadConcurrency},
        {"mFileWriterBufferSize", 268435456, &SETTING::mFileWriterBufferSize},
    };

    // The first folder also receives the videos_hdr_param.json that ACT_mVideosHDRParamsJson
    // writes.
    static constexpr QOB::Plain<char> WORKING_FOLDERS[] = {"caches/videos", "results/videos"};

    // Appended to the working path with no separator between them, so that path has to end in one
    // already.
    static constexpr char REQUEST_FILE[] = "extras/required_videos.json";

    // The kind of result in the upload manifest.
    static constexpr int64 UPLOAD_CLAZZ = 20;

    using NDS_mStitchDataVideo = StitchedVideoRecord;
    using NDS_mVideoTransferData = RequiredVideoRecord;
    using NDS_mVideoTransferDataFile = VideoConversionRecord;

    // The working path names the stitch data when a source is refused.
    struct CON_mStitchData {
        // The order of this array defines the stitch index used by the conversion records and by
        // both parameter lists, so it must not be reordered once they are built.
        QOB::Array<NDS_mStitchDataVideo> mStitchData;

        explicit CON_mStitchData (QOB::SyntaxTree& tree) {
            const auto& stitch_json = tree.stack (QOB::ARGV<CON_mStitchDataJson> ());
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &stitch_json, &working] () {
                QOB::console_info ("CON_mStitchData");
                mStitchData = read_stitched_videos (stitch_json.mStitchDataJson, working.mWorkingPath);
            });
        }
    };

    // Name index over the stitched videos. The request matching and both parameter lists look
    // names up in this one set, which keeps them agreed on which place a name stands for.
    struct CON_mVideoStitchFileMappingSet {
        QOB::Set<QOB::String<uint8>> mVideoStitchFileMappingSet;

        explicit CON_mVideoStitchFileMappingSet (QOB::SyntaxTree& tree) {
            const auto& stitch_data = tree.stack (QOB::ARGV<CON_mStitchData> ());
            tree.then ([this, &stitch_data] () {
                QOB::console_info ("CON_mVideoStitchFileMappingSet");
                // Built from the finished array, so a change to the names or their order there has
                // to happen before this body runs.
                mVideoStitchFileMappingSet = index_stitched_videos (stitch_data.mStitchData);
            });
        }
    };

    struct CON_mVideoTransferJson {
        QOB::JsonParser mVideoTransferJson;

        explicit CON_mVideoTransferJson (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &working] () {
                QOB::console_info ("CON_mVideoTransferJson");
                mVideoTransferJson =
                    load_project_json (working.project (), working.mWorkingPath + QOB::Plain<char> (REQUEST_FILE));
            });
        }
    };

    struct CON_mVideoTransferData {
        // Its length decides how many conversion jobs are run.
        QOB::Array<NDS_mVideoTransferData> mVideoTransferData;

        explicit CON_mVideoTransferData (QOB::SyntaxTree& tree) {
            const auto& transfer_json = tree.stack (QOB::ARGV<CON_mVideoTransferJson> ());
            // Only to name the request file in a refusal.
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &transfer_json, &working] () {
                QOB::console_info ("CON_mVideoTransferData");
                mVideoTransferData = read_required_videos (transfer_json.mVideoTransferJson, working.mWorkingPath);
            });
        }
    };

    struct CON_mVideoTransferDataFile {
        // Runs parallel to mVideoTransferData: the job for request i takes entry i here, so a
        // request may not be skipped or moved without doing the same to the other array.
        QOB::Array<NDS_mVideoTransferDataFile> mVideoTransferDataFile;

        explicit CON_mVideoTransferDataFile (QOB::SyntaxTree& tree) {
            const auto& transfer_data = tree.stack (QOB::ARGV<CON_mVideoTransferData> ());
            const auto& stitch_data = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& mapping = tree.stack (QOB::ARGV<CON_mVideoStitchFileMappingSet> ());
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &transfer_data, &stitch_data, &mapping, &working] () {
                QOB::console_info ("CON_mVideoTransferDataFile");
                // Joins the two inputs: each conversion record carries the index of its stitched
                // video, and that index is how a job later finds its HDR flag and its values.
                mVideoTransferDataFile =
                    match_required_videos (transfer_data.mVideoTransferData, stitch_data.mStitchData,
                                           mapping.mVideoStitchFileMappingSet, working.project ());
            });
        }
    };

    struct CON_mVideosHDRParamsOldJson {
        QOB::JsonParser mVideosHDRParamsOldJson;

        explicit CON_mVideosHDRParamsOldJson (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &working] () {
                QOB::console_info ("CON_mVideosHDRParamsOldJson");
                // Read from extras, while the new values are written under caches/videos. The
                // input is thus left as it was, and running this step again starts from the same
                // numbers unless something else replaces the file.
                mVideosHDRParamsOldJson = load_project_json (
                    working.project (), working.mWorkingPath + QOB::Plain<char> ("extras/videos_hdr_param.json"));
            });
        }
    };

    // Iteration node: what it reads stays until it is released itself.
    struct VAR_mVideoStitchHdrParam : VideoParamList {
        explicit VAR_mVideoStitchHdrParam (QOB::SyntaxTree& tree) {
            tree.mark_as_iteration ();
            const auto& stitch_data = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& old_params = tree.stack (QOB::ARGV<CON_mVideosHDRParamsOldJson> ());
            const auto& mapping = tree.stack (QOB::ARGV<CON_mVideoStitchFileMappingSet> ());
            tree.then ([this, &stitch_data, &old_params, &mapping] () {
                QOB::console_info ("VAR_mVideoStitchHdrParam");
                // Sized by the stitched videos, not by the requests, because jobs index the list
                // by stitch record. It reads the "value" field; SUB_mVideoStitchFovParam takes
                // "fov" from the same JSON.
                load (old_params.mVideosHDRParamsOldJson, mapping.mVideoStitchFileMappingSet,
                      stitch_data.mStitchData.length (), "value", 1.0f);
            });
        }
    };

    // Function node: what it reads stays until it is released itself.
    struct SUB_mVideoStitchFovParam : VideoParamList {
        explicit SUB_mVideoStitchFovParam (QOB::SyntaxTree& tree) {
            tree.mark_as_function ();
            const auto& stitch_data = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& old_params = tree.stack (QOB::ARGV<CON_mVideosHDRParamsOldJson> ());
            const auto& mapping = tree.stack (QOB::ARGV<CON_mVideoStitchFileMappingSet> ());
            tree.then ([this, &stitch_data, &old_params, &mapping] () {
                QOB::console_info ("SUB_mVideoStitchFovParam");
                // Same source, name index and length as the HDR list, so place k in both lists
                // belongs to one stitched video. Only the field name and the number passed last
                // differ.
                load (old_params.mVideosHDRParamsOldJson, mapping.mVideoStitchFileMappingSet,
                      stitch_data.mStitchData.length (), "fov", 7.0f);
            });
        }
    };

    struct CON_mVideoTransferHandle {
        QOB::AutoRef<VideoTransferHandle> mVideoTransferHandle;

        explicit CON_mVideoTransferHandle (QOB::SyntaxTree& tree) {
            // This helper sets up the node with the tree, which is why there is no then body here
            // as in the other nodes.
            library_handle_node (tree, "CON_mVideoTransferHandle", mVideoTransferHandle);
        }
    };

    // The library's results are not read: a conversion that failed shows
    // when its files are filed.
    struct ACT_mVideoTransfer {
        explicit ACT_mVideoTransfer (QOB::SyntaxTree& tree) {
            const auto& setting = tree.stack (QOB::ARGV<CON_mSetting> ());
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& stitch_data = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& transfer_data = tree.stack (QOB::ARGV<CON_mVideoTransferData> ());
            const auto& transfer_files = tree.stack (QOB::ARGV<CON_mVideoTransferDataFile> ());
            // Declared again as the node lists it; a repeat adds no edge and leaves the play order as it is.
            const auto& hdr_values = tree.stack (QOB::ARGV<VAR_mVideoStitchHdrParam> ());
            const auto& hdr_setter = tree.stack (QOB::ARGV<VAR_mVideoStitchHdrParam> ());
            const auto& fov_values = tree.stack (QOB::ARGV<SUB_mVideoStitchFovParam> ());
            const auto& fov_setter = tree.stack (QOB::ARGV<SUB_mVideoStitchFovParam> ());
            const auto& handle = tree.stack (QOB::ARGV<CON_mVideoTransferHandle> ());
            // Everything is captured by reference: the values and the setters must be those of the
            // live nodes, so that what the jobs store is still there when ACT_mVideosHDRParamsJson
            // reads the lists.
            tree.then ([&setting, &working, &stitch_data, &transfer_data, &transfer_files, &hdr_values, &hdr_setter,
                        &fov_values, &fov_setter, &handle] () {
                QOB::console_info ("ACT_mVideoTransfer");
                // Made before the pool, so that it outlives every worker.
                const TransferJobData job_data{transfer_data.mVideoTransferData,
                                               stitch_data.mStitchData,
                                               transfer_files.mVideoTransferDataFile,
                                               working.mWorkingPath,
                                               hdr_values.mList,
                                               fov_values.mList,
                                               handle.mVideoTransferHandle,
                                               hdr_setter.mSetter,
                                               fov_setter.mSetter};
                // Here, where one that stays ends the run; on a worker it
                // would only be reported.
                erase_conversion_outputs (working.project (), transfer_files.mVideoTransferDataFile);
                // One job per request, numbered from 0. The lambda refers to job_data on this
                // body's stack, so the call may only return once the last worker is done.
                run_on_pool (setting.mThreadConcurrency,
                             QOB::Array<int64>::make (0, transfer_data.mVideoTransferData.length ()),
                             [&job_data] (const int64& i) { video_transfer_job (job_data, i); });
            });
        }
    };

    // Writes the parameter values as they stand after the conversions. It declares no dependency
    // on ACT_mVideoTransfer, so it relies on its place behind that action in ACTION_LIST; moved
    // ahead of it, it would write the starting values.
    struct ACT_mVideosHDRParamsJson {
        explicit ACT_mVideosHDRParamsJson (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& stitch_data = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& hdr_param = tree.stack (QOB::ARGV<VAR_mVideoStitchHdrParam> ());
            const auto& fov_param = tree.stack (QOB::ARGV<SUB_mVideoStitchFovParam> ());
            const auto& setting = tree.stack (QOB::ARGV<CON_mSetting> ());
            tree.then ([&working, &stitch_data, &hdr_param, &fov_param, &setting] () {
                QOB::console_info ("ACT_mVideosHDRParamsJson");
                std::vector<VideoHdrEntry> entries;
                entries.reserve (std::size_t (stitch_data.mStitchData.length ()));
                // Covers the stitched videos that nobody requested too. With three stitched videos
                // and a request for number 1 only, three entries are written: 0 and 2 carry the
                // values that were loaded, 1 those its job stored.
                for (int64 i = 0; i < stitch_data.mStitchData.length (); i++)
                    entries.push_back (
                        VideoHdrEntry{stitch_data.mStitchData[i].mName, hdr_param.mList[i], fov_param.mList[i]});
                write_videos_hdr_param (working.project (),
                                        working.mWorkingPath + QOB::Plain<char> ("caches/videos/videos_hdr_param.json"),
                                        entries, setting.mFileWriterBufferSize);
            });
        }
    };

    struct CON_mEnumVideoStitchFile {
        QOB::ArrayList<QOB::String<char>> mEnumVideoStitchFile;

        explicit CON_mEnumVideoStitchFile (QOB::SyntaxTree& tree) {
            const auto& stitch_data = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& transfer_files = tree.stack (QOB::ARGV<CON_mVideoTransferDataFile> ());
            tree.then ([this, &stitch_data, &transfer_files] () {
                QOB::console_info ("CON_mEnumVideoStitchFile");
                // The list is worked out from the conversion records, not from what the library
                // reports, so it names the expected files whether or not a conversion succeeded.
                mEnumVideoStitchFile =
                    enum_delivered_videos (stitch_data.mStitchData.length (), transfer_files.mVideoTransferDataFile);
            });
        }
    };

    // Its dependencies in the order this step declares them, which can
    // decide the order of play.
    struct ACT_mUploadPart10Json {
        explicit ACT_mUploadPart10Json (QOB::SyntaxTree& tree) {
            const auto& setting = tree.stack (QOB::ARGV<CON_mSetting> ());
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& delivered = tree.stack (QOB::ARGV<CON_mEnumVideoStitchFile> ());
            // Takes its videos from CON_mEnumVideoStitchFile, so a change to what the manifest
            // lists belongs in that node.
            tree.then ([&setting, &working, &delivered] () { write_part10 (working, delivered, setting); });
        }
    };

    using ACTION_LIST = ActionList<ACT_mWorkingPath, ACT_mVideoTransfer, ACT_mVideosHDRParamsJson,
                                   ACT_mResultsVideosDire, ACT_mUploadPart10Json>;
};

// The one way in from outside: callers get a Process and never see Implement, which is defined in
// this source alone.
QOB::StrongRef<Process> create_VideoTransferProcess () {
    return VideoTransferProcess::Private::Implement::create ();
}

} // namespace ZORV
