#include "VideoROIProcess.hpp"

#include "ConsistencyProc.hpp"
#include "containment/ProjectFolder.hpp"
#include "ProcessFrame.hpp"
#include "filing/VideoDeliveryNodes.hpp"
#include "filing/ResultLinks.hpp"
#include "video_roi/VideoROIRegion.hpp"
#include "video_roi/VideoROIRequest.hpp"

#include "qob_runtime.hpp"

namespace ZORV {

namespace {

using QOB::int64;
using IMAGE = QOB::Image<QOB::Array<QOB::uint8, QOB::ARGC<3>>>;

constexpr char VIDEO_ROI_REQUEST_FILE[] = "extras/video-ROI.json";

// The length of the command as one text: its nine words joined by blanks.
int64 overlay_command_length (const VideoROIDataFile& files) {
    constexpr int64 FIXED = sizeof ("overlay-ffmpeg -s  -p  -o  -n ") - 1;
    return FIXED + files.mVideoFile.length () + files.mROIImageFile.length () + files.mOutputFolder.length () +
           files.mName.length ();
}

// Runs "overlay-ffmpeg -s video -p image -o folder -n name", found on PATH,
// each value one whole argument, and returns its exit code. The outputs it
// is expected to write are erased first, so that a run that writes nothing
// never leaves an earlier run's video to be filed as new.
int64 run_overlay_script (const ProjectFolder& project, const VideoROIDataFile& files) {
    // The command as one text must fit the room of a composed text; a
    // longer one is refused here, before anything is touched. Only a long
    // name makes it so long: the panorama id has had to fit a file name.
    ConsistencyProc::report_overlong_text (project.working_path () + QOB::Plain<char> (VIDEO_ROI_REQUEST_FILE), "name",
                                           "an overlay command", overlay_command_length (files));
    static_cast<void> (QOB::String<char>::make ("overlay-ffmpeg -s ", files.mVideoFile, " -p ", files.mROIImageFile,
                                                " -o ", files.mOutputFolder, " -n ", files.mName));
    // The image that the step has just saved.
    project.require_input (files.mROIImageFile);
    QOB::ArrayList<QOB::String<char>> rbx;
    rbx.add (files.mMp4File);
    rbx.add (files.mFlvFile);
    erase_result_files (project, files.mOutputFolder + QOB::Plain<char> ("/"), rbx);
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

class VideoROIProcess::Private::Implement final : public ProcessFrame<Implement>, public VideoDeliveryNodes<Implement> {
public:
    static constexpr char NAME[] = "VideoROIProcess";
    static constexpr char BUILD_DATE[] = __DATE__;
    static constexpr char BUILD_TIME[] = __TIME__;

    using SETTING = FileWriterSetting;
    static constexpr const auto& SETTING_KEYS = FILE_WRITER_SETTING_KEYS;

    static constexpr QOB::Plain<char> WORKING_FOLDERS[] = {"caches/videos", "results/videos"};

    static constexpr const auto& REQUEST_FILE = VIDEO_ROI_REQUEST_FILE;

    // The kind of result in the upload manifest.
    static constexpr int64 UPLOAD_CLAZZ = 19;

    // A missing or malformed request file fails, naming the file.
    struct CON_mVideoROIJson {
        QOB::JsonParser mVideoROIJson;

        explicit CON_mVideoROIJson (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("CON_mVideoROIJson");
                mVideoROIJson =
                    load_project_json (r1x.project (), r1x.mWorkingPath + QOB::Plain<char> (VIDEO_ROI_REQUEST_FILE));
            });
        }
    };

    struct CON_mVideoROIData : VideoROIData {
        explicit CON_mVideoROIData (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<CON_mVideoROIJson> ());
            // Only to name the request file in a refusal.
            const auto& r2x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &r1x, &r2x] () {
                QOB::console_info ("CON_mVideoROIData");
                static_cast<VideoROIData&> (*this) = read_video_roi_data (
                    r1x.mVideoROIJson, r2x.mWorkingPath + QOB::Plain<char> (VIDEO_ROI_REQUEST_FILE));
            });
        }
    };

    struct CON_mVideoROIDataFile : VideoROIDataFile {
        explicit CON_mVideoROIDataFile (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mVideoROIData> ());
            // Declared again as the node lists it; a repeat adds no edge and leaves the play order as it is.
            const auto& r3x = tree.stack (QOB::ARGV<CON_mVideoROIData> ());
            tree.then ([this, &r1x, &r2x, &r3x] () {
                QOB::console_info ("CON_mVideoROIDataFile");
                static_cast<VideoROIDataFile&> (*this) =
                    make_video_roi_file_set (r1x.mWorkingPath, r2x.mName, r3x.mPanoId);
                // Here, before anything is written, and not only when the
                // script is handed them.
                check_video_roi_files (r1x.project (), *this);
            });
        }
    };

    struct CON_mVideoROIImage {
        IMAGE mVideoROIImage;

        explicit CON_mVideoROIImage (QOB::SyntaxTree& tree) {
            // Declared again as the node lists it; a repeat adds no edge and leaves the play order as it is.
            const auto& r1x = tree.stack (QOB::ARGV<CON_mVideoROIDataFile> ());
            const auto& r2x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &r1x, &r2x] () {
                QOB::console_info ("CON_mVideoROIImage");
                load_video_roi_panorama (r2x.project (), r2x.mWorkingPath + QOB::Plain<char> (VIDEO_ROI_REQUEST_FILE),
                                         r1x.mPanoramaFile, mVideoROIImage);
            });
        }
    };

    struct CON_mVideoROIRect : VideoROIRect {
        explicit CON_mVideoROIRect (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<CON_mVideoROIData> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mVideoROIImage> ());
            // Only to name the request file in a refusal.
            const auto& r3x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &r1x, &r2x, &r3x] () {
                QOB::console_info ("CON_mVideoROIRect");
                const QOB::String<char> r4x = r3x.mWorkingPath + QOB::Plain<char> (VIDEO_ROI_REQUEST_FILE);
                report_corner_not_finite (r4x, r1x);
                compute (r1x.mCorner[0], r1x.mCorner[2], r2x.mVideoROIImage.cx (), r2x.mVideoROIImage.cy (), r4x);
            });
        }
    };

    struct ACT_mSaveVideoROIImage {
        explicit ACT_mSaveVideoROIImage (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<CON_mVideoROIImage> ());
            // Declared again as the node lists it; a repeat adds no edge and leaves the play order as it is.
            const auto& r2x = tree.stack (QOB::ARGV<CON_mVideoROIDataFile> ());
            const auto& r3x = tree.stack (QOB::ARGV<CON_mVideoROIRect> ());
            tree.stack (QOB::ARGV<CON_mVideoROIRect> ());
            tree.stack (QOB::ARGV<CON_mVideoROIRect> ());
            const auto& r4x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([&r1x, &r2x, &r3x, &r4x] () {
                QOB::console_info ("ACT_mSaveVideoROIImage");
                IMAGE rax;
                copy_video_roi (r1x.mVideoROIImage, r3x, rax);
                save_video_roi_image (r4x.project (), r4x.mWorkingPath + QOB::Plain<char> (VIDEO_ROI_REQUEST_FILE), rax,
                                      r2x.mROIImageFile);
            });
        }
    };

    // The script's exit code is only shown: whether its videos are there is
    // what the filing checks.
    struct ACT_mVideoROI {
        explicit ACT_mVideoROI (QOB::SyntaxTree& tree) {
            // Declared again as the node lists it; a repeat adds no edge and leaves the play order as it is.
            const auto& r1x = tree.stack (QOB::ARGV<CON_mVideoROIDataFile> ());
            tree.stack (QOB::ARGV<CON_mVideoROIDataFile> ());
            tree.stack (QOB::ARGV<CON_mVideoROIDataFile> ());
            tree.stack (QOB::ARGV<CON_mVideoROIDataFile> ());
            const auto& r3x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([&r1x, &r3x] () {
                QOB::console_info ("ACT_mVideoROI");
                QOB::console_debug ("bash overlay-ffmpeg");
                const int64 r2x = run_overlay_script (r3x.project (), r1x);
                QOB::console_debug ("return value = ", r2x);
            });
        }
    };

    struct CON_mEnumVideoStitchFile {
        QOB::ArrayList<QOB::String<char>> mEnumVideoStitchFile;

        explicit CON_mEnumVideoStitchFile (QOB::SyntaxTree& tree) {
            // Declared again as the node lists it; a repeat adds no edge and leaves the play order as it is.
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

    using ACTION_LIST = ActionList<ACT_mWorkingPath, ACT_mSaveVideoROIImage, ACT_mVideoROI, ACT_mResultsVideosDire,
                                   ACT_mUploadPart10Json>;
};

QOB::StrongRef<Process> create_VideoROIProcess () {
    return VideoROIProcess::Private::Implement::create ();
}

} // namespace ZORV
