#include "CalibMainProcess.hpp"

#include "native/CalibHandle.hpp"
#include "native/LibraryObject.hpp"
#include "native/LibraryText.hpp"
#include "ProcessFrame.hpp"
#include "filing/ResultLinks.hpp"
#include "filing/RunOutputs.hpp"
#include "native/GuardedJob.hpp"
#include "STLStreamLogger.hpp"
#include "filing/UploadManifest.hpp"

#include <array>

namespace ZORV {

using QOB::int32;
using QOB::int64;
using QOB::uint8;

namespace {

// Where the library writes every result, below the working path.
constexpr char RESULT_FOLDER[] = "caches/calib_result/";

constexpr QOB::Plain<char> CALIB_FILES[] = {"down.jpg",   "up.jpg",      "Down.xml",   "Up.xml",       "Up2.xml",
                                            "tablea.bin", "tablea2.bin", "tableb.bin", "sfm_init.bin", "sfm_init.json"};
constexpr QOB::Plain<char> ANALYSIS_FILES[] = {"colorCalibrate.txt", "colorCalibrate.jpg"};
constexpr QOB::Plain<char> SHADING_FILES[] = {"shadingCalibrate"};

// The kinds of result that the upload stage tells apart.
constexpr int64 CALIB_CLAZZ = 13;
constexpr int64 ANALYSIS_SHADING_CLAZZ = 14;

template <std::size_t N>
QOB::ArrayList<QOB::String<char>> name_list (const QOB::Plain<char> (&names)[N]) {
    QOB::ArrayList<QOB::String<char>> ret;
    for (const QOB::Plain<char>& i : names)
        ret.add (QOB::String<char> (i));
    return ret;
}

// The one procedure of the three library runs. The results that this run
// writes are erased first, outside the guarded body, so that a file left by
// an earlier run is never filed as this run's. A failure inside the body is
// only reported; the result, -1 unless the library returned, is printed
// either way and the step goes on.
template <class CALL>
void play_library_run (const QOB::Plain<char>& node, const ProjectFolder& project,
                       const QOB::ArrayList<QOB::String<char>>& results, const CALL& call) {
    QOB::console_info (node);
    int64 mReturnValue = -1;
    erase_result_files (project, project.working_path () + QOB::Plain<char> (RESULT_FOLDER), results);
    QOB::_CALL_TRY_ (
        [&] () {
            QOB::console_blank_print ();
            // Released while attached (a failure below), the logger detaches
            // itself.
            QOB::AutoRef<STLStreamLogger> logger = QOB::AutoRef<STLStreamLogger>::make ();
            logger.to ().attach ();
            mReturnValue = int64 (keep_native_message (call));
            logger.to ().detach ();
            QOB::console_blank_print ();
        },
        [] () {
            QOB::console_blank_print ();
            QOB::console_error ("CalibMainProcess error");
        });
    QOB::console_debug ("return value = ", mReturnValue);
}

} // namespace

class CalibMainProcess::Private::Implement final : public ProcessFrame<Implement> {
public:
    static constexpr char NAME[] = "CalibMainProcess";
    static constexpr char BUILD_DATE[] = __DATE__;
    static constexpr char BUILD_TIME[] = __TIME__;

    using SETTING = FileWriterSetting;
    static constexpr const auto& SETTING_KEYS = FILE_WRITER_SETTING_KEYS;

    static constexpr QOB::Plain<char> WORKING_FOLDERS[] = {"caches/calibration", "caches/calib_result",
                                                           "results/calib"};

    static constexpr char SPLIT_DATA_FILE[] = "caches/split_data.json";

    // The four raw images of one run, as named in the split data.
    struct NDS_mCalibRawData {
        QOB::String<char> mSrc1;
        QOB::String<char> mSrc2;
        QOB::String<char> mSrc3;
        QOB::String<char> mSrc4;

        // The four images as the library gets them: below the working path.
        std::array<QOB::String<char>, 4> paths (const QOB::String<char>& working_path) const {
            return {working_path + mSrc1, working_path + mSrc2, working_path + mSrc3, working_path + mSrc4};
        }
    };

    // The step's flags and raw image names. A flag reads as set unless it is
    // exactly false; a raw name is a path below the working folder, and one
    // that could leave it is refused before any library runs. So are the
    // library's inputs and outputs in the project that are not what they
    // seem: a failure inside a run would only be reported.
    struct CON_mSplitData {
        bool mEnableCalibMainCalib = false;
        bool mEnableCalibMainAnalysis = false;
        bool mEnableCalibMainShading = false;
        NDS_mCalibRawData mAnalysisRaw;
        NDS_mCalibRawData mShadingRaw;
        int64 mShadingWidth = 0;
        int64 mShadingHeight = 0;

        explicit CON_mSplitData (QOB::SyntaxTree& tree) {
            const auto& split_json = tree.stack (QOB::ARGV<CON_mSplitDataJson> ());
            // Only to name the split data in a refusal.
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &split_json, &working] () {
                QOB::console_info ("CON_mSplitData");
                const QOB::JsonParser& split_data = split_json.mSplitDataJson;
                mEnableCalibMainCalib = split_data.child (QOB::Plain<uint8> ("enable_calib_main_calib")).value (true);
                mEnableCalibMainAnalysis =
                    split_data.child (QOB::Plain<uint8> ("enable_calib_main_analysis")).value (true);
                mEnableCalibMainShading =
                    split_data.child (QOB::Plain<uint8> ("enable_calib_main_shading")).value (true);
                const QOB::String<char> split_file = working.mWorkingPath + QOB::Plain<char> (SPLIT_DATA_FILE);
                mAnalysisRaw = read_raw_data (split_data.child (QOB::Plain<uint8> ("analysis_raw")), split_file);
                mShadingRaw = read_raw_data (split_data.child (QOB::Plain<uint8> ("shading_raw")), split_file);
                mShadingWidth = 4608;
                mShadingHeight = 3456;
                check_raw_images (working.project (), mAnalysisRaw);
                check_raw_images (working.project (), mShadingRaw);
                check_library_outputs (working.project ());
                check_raw_images_kept (working.project (), split_file);
            });
        }

        // No raw image is a result that a run of this step erases before
        // it writes it again.
        void check_raw_images_kept (const ProjectFolder& project, const QOB::String<char>& file) const {
            RunOutputs outputs (project);
            const QOB::String<char> result_folder = QOB::String<char> (QOB::Plain<char> (RESULT_FOLDER));
            const auto add = [&] (const auto& names) {
                for (const QOB::Plain<char>& i : names)
                    outputs.add (result_folder + i);
            };
            if (mEnableCalibMainCalib)
                add (CALIB_FILES);
            add (ANALYSIS_FILES);
            add (SHADING_FILES);
            for (const NDS_mCalibRawData* i : {&mAnalysisRaw, &mShadingRaw}) {
                for (const QOB::String<char>* k : {&i->mSrc1, &i->mSrc2, &i->mSrc3, &i->mSrc4})
                    outputs.check_input (file, *k);
            }
        }

        // An empty name stays empty: the bare working path where it is used.
        static QOB::String<char> read_raw_name (const QOB::JsonParser& raw, const QOB::Plain<uint8>& key,
                                                const QOB::String<char>& file) {
            QOB::String<char> ret =
                ConsistencyProc::checked_local_text (file, key, raw.child (key).value (QOB::String<uint8> ()));
            if (!ret.empty ())
                ConsistencyProc::check_relative_path (file, ret);
            return ret;
        }

        // Each raw image that is there must be a regular file inside the
        // project; an empty name names no file.
        static void check_raw_images (const ProjectFolder& project, const NDS_mCalibRawData& raw) {
            for (const QOB::String<char>* i : {&raw.mSrc1, &raw.mSrc2, &raw.mSrc3, &raw.mSrc4})
                project.check_named_input (*i);
        }

        // The analysis run gets the result folder, the shading run a file in
        // it.
        static void check_library_outputs (const ProjectFolder& project) {
            const QOB::String<char> result_folder = project.working_path () + QOB::Plain<char> (RESULT_FOLDER);
            project.check_folder (result_folder);
            project.check_output (result_folder + SHADING_FILES[0]);
        }

        static NDS_mCalibRawData read_raw_data (const QOB::JsonParser& raw, const QOB::String<char>& file) {
            NDS_mCalibRawData ret;
            ret.mSrc1 = read_raw_name (raw, "src1", file);
            ret.mSrc2 = read_raw_name (raw, "src2", file);
            ret.mSrc3 = read_raw_name (raw, "src3", file);
            ret.mSrc4 = read_raw_name (raw, "src4", file);
            return ret;
        }
    };

    struct CON_mCalibHandle {
        QOB::AutoRef<CalibHandle> mCalibHandle;

        explicit CON_mCalibHandle (QOB::SyntaxTree& tree) {
            library_handle_node (tree, "CON_mCalibHandle", mCalibHandle);
        }
    };

    // The results to file: those of the runs whose flag is set.
    struct CON_mEnumCalibFile {
        QOB::ArrayList<QOB::String<char>> mCalibFiles;
        QOB::ArrayList<QOB::String<char>> mAnalysisFiles;
        QOB::ArrayList<QOB::String<char>> mShadingFiles;

        explicit CON_mEnumCalibFile (QOB::SyntaxTree& tree) {
            const auto& split_data = tree.stack (QOB::ARGV<CON_mSplitData> ());
            tree.then ([this, &split_data] () {
                QOB::console_info ("CON_mEnumCalibFile");
                if (split_data.mEnableCalibMainCalib)
                    mCalibFiles = name_list (CALIB_FILES);
                if (split_data.mEnableCalibMainAnalysis)
                    mAnalysisFiles = name_list (ANALYSIS_FILES);
                if (split_data.mEnableCalibMainShading)
                    mShadingFiles = name_list (SHADING_FILES);
            });
        }
    };

    // The calibration run, played only when its flag is set.
    struct ACT_mCalibMainCalib_mEnable {
        explicit ACT_mCalibMainCalib_mEnable (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& handle = tree.stack (QOB::ARGV<CON_mCalibHandle> ());
            tree.then ([&working, &handle] () {
                const QOB::String<char>& working_path = working.mWorkingPath;
                play_library_run ("ACT_mCalibMainCalib_mEnable", working.project (), name_list (CALIB_FILES), [&] () {
                    // The asset folder beside the host program, not the project's.
                    const QOB::String<char> asset_folder = QOB::module_file_name () + QOB::Plain<char> ("asset/");
                    const CalibHandle& library = handle.mCalibHandle.to ();
                    return library.run_calib_main (library_text (asset_folder), library_text (working_path));
                });
            });
        }
    };

    struct ACT_mCalibMainCalib {
        explicit ACT_mCalibMainCalib (QOB::SyntaxTree& tree) {
            tree.maybe (QOB::ARGV<ACT_mCalibMainCalib_mEnable> ());
            const auto& split_data = tree.stack (QOB::ARGV<CON_mSplitData> ());
            tree.once ([&tree, &split_data] () {
                QOB::console_info ("ACT_mCalibMainCalib");
                if (!split_data.mEnableCalibMainCalib)
                    return;
                tree.stack (QOB::ARGV<ACT_mCalibMainCalib_mEnable> ());
                tree.play ();
            });
        }
    };

    // Made in every run; its flag only decides what is filed.
    struct ACT_mCalibMainAnalysis {
        explicit ACT_mCalibMainAnalysis (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& split_data = tree.stack (QOB::ARGV<CON_mSplitData> ());
            const auto& handle = tree.stack (QOB::ARGV<CON_mCalibHandle> ());
            tree.then ([&working, &split_data, &handle] () {
                const QOB::String<char>& working_path = working.mWorkingPath;
                const NDS_mCalibRawData& raw = split_data.mAnalysisRaw;
                play_library_run ("ACT_mCalibMainAnalysis", working.project (), name_list (ANALYSIS_FILES), [&] () {
                    const std::array<QOB::String<char>, 4> sources = raw.paths (working_path);
                    // The output folder has no final separator.
                    const QOB::String<char> output_folder = working_path + QOB::Plain<char> ("caches/calib_result");
                    const CalibHandle& library = handle.mCalibHandle.to ();
                    return library.run_analysis_main (library_text (sources[0]), library_text (sources[1]),
                                                      library_text (sources[2]), library_text (sources[3]),
                                                      library_text (output_folder), 0);
                });
            });
        }
    };

    // Made in every run; its flag only decides what is filed.
    struct ACT_mCalibMainShading {
        explicit ACT_mCalibMainShading (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& split_data = tree.stack (QOB::ARGV<CON_mSplitData> ());
            const auto& handle = tree.stack (QOB::ARGV<CON_mCalibHandle> ());
            tree.then ([&working, &split_data, &handle] () {
                const QOB::String<char>& working_path = working.mWorkingPath;
                const NDS_mCalibRawData& raw = split_data.mShadingRaw;
                play_library_run ("ACT_mCalibMainShading", working.project (), name_list (SHADING_FILES), [&] () {
                    const std::array<QOB::String<char>, 4> sources = raw.paths (working_path);
                    const QOB::String<char> output_file =
                        working_path + QOB::Plain<char> (RESULT_FOLDER) + SHADING_FILES[0];
                    const CalibHandle& library = handle.mCalibHandle.to ();
                    return library.run_shading_main (library_text (sources[0]), library_text (sources[1]),
                                                     library_text (sources[2]), library_text (sources[3]),
                                                     library_text (output_file), int32 (split_data.mShadingWidth),
                                                     int32 (split_data.mShadingHeight));
                });
            });
        }
    };

    struct ACT_mResultsCalibDire {
        explicit ACT_mResultsCalibDire (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& calib_files = tree.stack (QOB::ARGV<CON_mEnumCalibFile> ());
            tree.then ([&working, &calib_files] () {
                QOB::console_info ("ACT_mResultsCalibDire");
                const QOB::String<char>& working_path = working.mWorkingPath;
                // The names are the step's own; the split data only picks the
                // lists.
                const QOB::String<char> split_file = working_path + QOB::Plain<char> (SPLIT_DATA_FILE);
                for (const QOB::ArrayList<QOB::String<char>>* i :
                     {&calib_files.mCalibFiles, &calib_files.mAnalysisFiles, &calib_files.mShadingFiles})
                    link_result_files (working.project (), RESULT_FOLDER, "results/calib/", *i, split_file);
            });
        }
    };

    struct ACT_mUploadPart5Json {
        explicit ACT_mUploadPart5Json (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& setting = tree.stack (QOB::ARGV<CON_mSetting> ());
            const auto& calib_files = tree.stack (QOB::ARGV<CON_mEnumCalibFile> ());
            tree.then ([&working, &setting, &calib_files] () {
                QOB::console_info ("ACT_mUploadPart5Json");
                std::vector<UploadEntry> entries;
                add_upload_entries (entries, "calib/", calib_files.mCalibFiles, CALIB_CLAZZ);
                add_upload_entries (entries, "calib/", calib_files.mAnalysisFiles, ANALYSIS_SHADING_CLAZZ);
                add_upload_entries (entries, "calib/", calib_files.mShadingFiles, ANALYSIS_SHADING_CLAZZ);
                write_upload_manifest (working.project (),
                                       working.mWorkingPath + QOB::Plain<char> ("caches/upload.part5.json"), entries,
                                       setting.mFileWriterBufferSize);
            });
        }
    };

    using ACTION_LIST = ActionList<ACT_mWorkingPath, ACT_mCalibMainCalib, ACT_mCalibMainAnalysis, ACT_mCalibMainShading,
                                   ACT_mResultsCalibDire, ACT_mUploadPart5Json>;
};

QOB::StrongRef<Process> create_CalibMainProcess () {
    return CalibMainProcess::Private::Implement::create ();
}

} // namespace ZORV
