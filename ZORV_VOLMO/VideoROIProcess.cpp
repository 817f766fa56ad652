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
    QOB::ArrayList<QOB::String<char>> erased;
    erased.add (files.mMp4File);
    erased.add (files.mFlvFile);
    erase_result_files (project, files.mOutputFolder + QOB::Plain<char> ("/"), erased);
    QOB::Array<QOB::String<char>> arguments (9);
    arguments[0] = QOB::String<char> (QOB::Plain<char> ("overlay-ffmpeg"));
    arguments[1] = QOB::String<char> (QOB::Plain<char> ("-s"));
    arguments[2] = files.mVideoFile;
    arguments[3] = QOB::String<char> (QOB::Plain<char> ("-p"));
    arguments[4] = files.mROIImageFile;
    arguments[5] = QOB::String<char> (QOB::Plain<char> ("-o"));
    arguments[6] = files.mOutputFolder;
    arguments[7] = QOB::String<char> (QOB::Plain<char> ("-n"));
    arguments[8] = files.mName;
    QOB::console_blank_print ();
    const int64 ret = QOB::GlobalRuntime::system_exec (arguments);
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
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &working] () {
                QOB::console_info ("CON_mVideoROIJson");
                mVideoROIJson = load_project_json (working.project (),
                                                   working.mWorkingPath + QOB::Plain<char> (VIDEO_ROI_REQUEST_FILE));
            });
        }
    };

    struct CON_mVideoROIData : VideoROIData {
        explicit CON_mVideoROIData (QOB::SyntaxTree& tree) {
            const auto& request_json = tree.stack (QOB::ARGV<CON_mVideoROIJson> ());
            // Only to name the request file in a refusal.
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &request_json, &working] () {
                QOB::console_info ("CON_mVideoROIData");
                static_cast<VideoROIData&> (*this) = read_video_roi_data (
                    request_json.mVideoROIJson, working.mWorkingPath + QOB::Plain<char> (VIDEO_ROI_REQUEST_FILE));
            });
        }
    };

    struct CON_mVideoROIDataFile : VideoROIDataFile {
        explicit CON_mVideoROIDataFile (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& request = tree.stack (QOB::ARGV<CON_mVideoROIData> ());
            // Declared again as the node lists it; a repeat adds no edge and leaves the play order as it is.
            const auto& request_again = tree.stack (QOB::ARGV<CON_mVideoROIData> ());
            tree.then ([this, &working, &request, &request_again] () {
                QOB::console_info ("CON_mVideoROIDataFile");
                static_cast<VideoROIDataFile&> (*this) =
                    make_video_roi_file_set (working.mWorkingPath, request.mName, request_again.mPanoId);
                // Here, before anything is written, and not only when the
                // script is handed them.
                check_video_roi_files (working.project (), *this);
            });
        }
    };

    struct CON_mVideoROIImage {
        IMAGE mVideoROIImage;

        explicit CON_mVideoROIImage (QOB::SyntaxTree& tree) {
            // Declared again as the node lists it; a repeat adds no edge and leaves the play order as it is.
            const auto& files = tree.stack (QOB::ARGV<CON_mVideoROIDataFile> ());
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &files, &working] () {
                QOB::console_info ("CON_mVideoROIImage");
                load_video_roi_panorama (working.project (),
                                         working.mWorkingPath + QOB::Plain<char> (VIDEO_ROI_REQUEST_FILE),
                                         files.mPanoramaFile, mVideoROIImage);
            });
        }
    };

    struct CON_mVideoROIRect : VideoROIRect {
        explicit CON_mVideoROIRect (QOB::SyntaxTree& tree) {
            const auto& request = tree.stack (QOB::ARGV<CON_mVideoROIData> ());
            const auto& panorama = tree.stack (QOB::ARGV<CON_mVideoROIImage> ());
            // Only to name the request file in a refusal.
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &request, &panorama, &working] () {
                QOB::console_info ("CON_mVideoROIRect");
                const QOB::String<char> request_file = working.mWorkingPath + QOB::Plain<char> (VIDEO_ROI_REQUEST_FILE);
                report_corner_not_finite (request_file, request);
                compute (request.mCorner[0], request.mCorner[2], panorama.mVideoROIImage.cx (),
                         panorama.mVideoROIImage.cy (), request_file);
            });
        }
    };

    struct ACT_mSaveVideoROIImage {
        explicit ACT_mSaveVideoROIImage (QOB::SyntaxTree& tree) {
            const auto& panorama = tree.stack (QOB::ARGV<CON_mVideoROIImage> ());
            // Declared again as the node lists it; a repeat adds no edge and leaves the play order as it is.
            const auto& files = tree.stack (QOB::ARGV<CON_mVideoROIDataFile> ());
            const auto& rect = tree.stack (QOB::ARGV<CON_mVideoROIRect> ());
            tree.stack (QOB::ARGV<CON_mVideoROIRect> ());
            tree.stack (QOB::ARGV<CON_mVideoROIRect> ());
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([&panorama, &files, &rect, &working] () {
                QOB::console_info ("ACT_mSaveVideoROIImage");
                IMAGE region;
                copy_video_roi (panorama.mVideoROIImage, rect, region);
                save_video_roi_image (working.project (),
                                      working.mWorkingPath + QOB::Plain<char> (VIDEO_ROI_REQUEST_FILE), region,
                                      files.mROIImageFile);
            });
        }
    };

    // The script's exit code is only shown: whether its videos are there is
    // what the filing checks.
    struct ACT_mVideoROI {
        explicit ACT_mVideoROI (QOB::SyntaxTree& tree) {
            // Declared again as the node lists it; a repeat adds no edge and leaves the play order as it is.
            const auto& files = tree.stack (QOB::ARGV<CON_mVideoROIDataFile> ());
            tree.stack (QOB::ARGV<CON_mVideoROIDataFile> ());
            tree.stack (QOB::ARGV<CON_mVideoROIDataFile> ());
            tree.stack (QOB::ARGV<CON_mVideoROIDataFile> ());
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([&files, &working] () {
                QOB::console_info ("ACT_mVideoROI");
                QOB::console_debug ("bash overlay-ffmpeg");
                const int64 exit_code = run_overlay_script (working.project (), files);
                QOB::console_debug ("return value = ", exit_code);
            });
        }
    };

    struct CON_mEnumVideoStitchFile {
        QOB::ArrayList<QOB::String<char>> mEnumVideoStitchFile;

        explicit CON_mEnumVideoStitchFile (QOB::SyntaxTree& tree) {
            // Declared again as the node lists it; a repeat adds no edge and leaves the play order as it is.
            const auto& files = tree.stack (QOB::ARGV<CON_mVideoROIDataFile> ());
            const auto& files_again = tree.stack (QOB::ARGV<CON_mVideoROIDataFile> ());
            tree.then ([this, &files, &files_again] () {
                QOB::console_info ("CON_mEnumVideoStitchFile");
                QOB::ArrayList<QOB::String<char>> videos;
                videos.add (files.mMp4File);
                videos.add (files_again.mFlvFile);
                mEnumVideoStitchFile = std::move (videos);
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
