#include "VideoROIProcess.hpp"

#include "ImageProc.hpp"
#include "ProcessFrame.hpp"
#include "VideoDelivery.hpp"
#include "VideoROIRegion.hpp"
#include "VideoROIRequest.hpp"

#include "qob_runtime.hpp"

namespace ZORV {

namespace {

using QOB::int64;
using IMAGE = QOB::Image<QOB::Array<QOB::uint8, QOB::ARGC<3>>>;

// Runs "overlay-ffmpeg -s video -p image -o folder -n name", found on PATH,
// each value one whole argument, and returns its exit code. The outputs it
// is expected to write are erased first, so that a run that writes nothing
// never leaves an earlier run's video to be filed as new.
int64 run_overlay_script (const VideoROIDataFile& files) {
    // The command as one text must fit the room of a composed text; a
    // longer one is refused here, before anything is touched.
    static_cast<void> (QOB::String<char>::make ("overlay-ffmpeg -s ", files.mVideoFile, " -p ", files.mROIImageFile,
                                                " -o ", files.mOutputFolder, " -n ", files.mName));
    const QOB::String<char> r1x = files.mOutputFolder + QOB::Plain<char> ("/");
    QOB::FileSystemProc::erase_file (r1x + files.mMp4File);
    QOB::FileSystemProc::erase_file (r1x + files.mFlvFile);
    QOB::Array<QOB::String<char>> rax (9);
    rax[0] = QOB::String<char> (QOB::Plain<char> ("overlay-ffmpeg"));
    rax[1] = QOB::String<char> (QOB::Plain<char> ("-s"));
    rax[2] = files.mVideoFile;
    rax[3] = QOB::String<char> (QOB::Plain<char> ("-p"));
    rax[4] = files.mROIImageFile;
    rax[5] = QOB::String<char> (QOB::Plain<char> ("-o"));
    rax[6] = files.mOutputFolder;
    rax[7] = QOB::String<char> (QOB::Plain<char> ("-n"));
    rax[8] = files.mName;
    QOB::console_blank_print ();
    const int64 ret = QOB::GlobalRuntime::system_exec (rax);
    QOB::console_blank_print ();
    return ret;
}

} // namespace

class VideoROIProcess::Private::Implement final : public ProcessFrame<Implement> {
public:
    static constexpr char NAME[] = "VideoROIProcess";
    static constexpr char BUILD_DATE[] = __DATE__;
    static constexpr char BUILD_TIME[] = __TIME__;

    using SETTING = FileWriterSetting;
    static constexpr const auto& SETTING_KEYS = FILE_WRITER_SETTING_KEYS;

    static constexpr QOB::Plain<char> WORKING_FOLDERS[] = {"caches/videos", "results/videos"};

    static constexpr char REQUEST_FILE[] = "extras/video-ROI.json";

    // The kind of result in the upload manifest.
    static constexpr int64 UPLOAD_CLAZZ = 19;

    // A missing or malformed request file fails.
    struct CON_mVideoROIJson {
        QOB::JsonParser mVideoROIJson;

        explicit CON_mVideoROIJson (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("CON_mVideoROIJson");
                const QOB::Buffer<QOB::uint8> r2x =
                    QOB::FileSystemProc::load_file (r1x.mWorkingPath + QOB::Plain<char> (REQUEST_FILE));
                mVideoROIJson = QOB::JsonParser::make (byte_view (r2x));
            });
        }
    };

    struct CON_mVideoROIData : VideoROIData {
        explicit CON_mVideoROIData (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<CON_mVideoROIJson> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("CON_mVideoROIData");
                static_cast<VideoROIData&> (*this) = read_video_roi_data (r1x.mVideoROIJson);
            });
        }
    };

    struct CON_mVideoROIDataFile : VideoROIDataFile {
        explicit CON_mVideoROIDataFile (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mVideoROIData> ());
            const auto& r3x = tree.stack (QOB::ARGV<CON_mVideoROIData> ());
            tree.then ([this, &r1x, &r2x, &r3x] () {
                QOB::console_info ("CON_mVideoROIDataFile");
                static_cast<VideoROIDataFile&> (*this) =
                    make_video_roi_file_set (r1x.mWorkingPath, r2x.mName, r3x.mPanoId);
            });
        }
    };

    struct CON_mVideoROIImage {
        IMAGE mVideoROIImage;

        explicit CON_mVideoROIImage (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<CON_mVideoROIDataFile> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("CON_mVideoROIImage");
                mVideoROIImage.load_data_file (r1x.mPanoramaFile);
            });
        }
    };

    struct CON_mVideoROIRect : VideoROIRect {
        explicit CON_mVideoROIRect (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<CON_mVideoROIData> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mVideoROIImage> ());
            tree.then ([this, &r1x, &r2x] () {
                QOB::console_info ("CON_mVideoROIRect");
                compute (r1x.mCorner[0], r1x.mCorner[2], r2x.mVideoROIImage.cx (), r2x.mVideoROIImage.cy ());
            });
        }
    };

    struct ACT_mSaveVideoROIImage {
        explicit ACT_mSaveVideoROIImage (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<CON_mVideoROIImage> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mVideoROIDataFile> ());
            const auto& r3x = tree.stack (QOB::ARGV<CON_mVideoROIRect> ());
            tree.stack (QOB::ARGV<CON_mVideoROIRect> ());
            tree.stack (QOB::ARGV<CON_mVideoROIRect> ());
            tree.then ([&r1x, &r2x, &r3x] () {
                QOB::console_info ("ACT_mSaveVideoROIImage");
                IMAGE rax;
                copy_video_roi (r1x.mVideoROIImage, r3x, rax);
                static_image_save (rax, r2x.mROIImageFile, 100);
            });
        }
    };

    // The script's exit code is only shown: whether its videos are there is
    // what the filing checks.
    struct ACT_mVideoROI {
        explicit ACT_mVideoROI (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<CON_mVideoROIDataFile> ());
            tree.stack (QOB::ARGV<CON_mVideoROIDataFile> ());
            tree.stack (QOB::ARGV<CON_mVideoROIDataFile> ());
            tree.stack (QOB::ARGV<CON_mVideoROIDataFile> ());
            tree.then ([&r1x] () {
                QOB::console_info ("ACT_mVideoROI");
                QOB::console_debug ("bash overlay-ffmpeg");
                const int64 r2x = run_overlay_script (r1x);
                QOB::console_debug ("return value = ", r2x);
            });
        }
    };

    struct CON_mEnumVideoStitchFile {
        QOB::ArrayList<QOB::String<char>> mEnumVideoStitchFile;

        explicit CON_mEnumVideoStitchFile (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<CON_mVideoROIDataFile> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mVideoROIDataFile> ());
            tree.then ([this, &r1x, &r2x] () {
                QOB::console_info ("CON_mEnumVideoStitchFile");
                QOB::ArrayList<QOB::String<char>> rax;
                rax.add (r1x.mMp4File);
                rax.add (r2x.mFlvFile);
                mEnumVideoStitchFile = std::move (rax);
            });
        }
    };

    struct ACT_mResultsVideosDire {
        explicit ACT_mResultsVideosDire (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mEnumVideoStitchFile> ());
            tree.then ([&r1x, &r2x] () {
                QOB::console_info ("ACT_mResultsVideosDire");
                link_delivered_videos (r1x.mWorkingPath, r2x.mEnumVideoStitchFile,
                                       r1x.mWorkingPath + QOB::Plain<char> (REQUEST_FILE));
            });
        }
    };

    struct ACT_mUploadPart10Json {
        explicit ACT_mUploadPart10Json (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mEnumVideoStitchFile> ());
            const auto& r3x = tree.stack (QOB::ARGV<CON_mSetting> ());
            tree.then ([&r1x, &r2x, &r3x] () {
                QOB::console_info ("ACT_mUploadPart10Json");
                write_upload_part10 (r1x.mWorkingPath, r2x.mEnumVideoStitchFile, UPLOAD_CLAZZ,
                                     r3x.mFileWriterBufferSize);
            });
        }
    };

    using ACTION_LIST = ActionList<ACT_mWorkingPath, ACT_mSaveVideoROIImage, ACT_mVideoROI, ACT_mResultsVideosDire,
                                   ACT_mUploadPart10Json>;
};

QOB::StrongRef<Process> create_VideoROIProcess () {
    return VideoROIProcess::Private::Implement::create ();
}

} // namespace ZORV
