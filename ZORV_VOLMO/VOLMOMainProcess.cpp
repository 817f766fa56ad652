#include "VOLMOMainProcess.hpp"

#include "ConsistencyProc.hpp"
#include "ProcessFrame.hpp"
#include "containment/ProjectFolder.hpp"
#include "filing/ResultLinks.hpp"
#include "native/VOLMOHandle.hpp"

namespace ZORV {

using QOB::int64;
using QOB::uint8;

class VOLMOMainProcess::Private::Implement final : public ProcessFrame<Implement> {
public:
    static constexpr char NAME[] = "VOLMOMainProcess";
    static constexpr char BUILD_DATE[] = __DATE__;
    static constexpr char BUILD_TIME[] = __TIME__;

    using SETTING = FileWriterSetting;
    static constexpr const auto& SETTING_KEYS = FILE_WRITER_SETTING_KEYS;

    static constexpr QOB::Plain<char> WORKING_FOLDERS[] = {"caches/updown", "results/updown", "caches/ar",
                                                           "results/ar"};

    // The step's progress in the project state.
    static constexpr double PROJECT_PROGRESS = 0.6;

    // Written by an earlier stage; they list the results to file.
    static constexpr char UPDOWN_MANIFEST[] = "caches/upload.part3.json";
    static constexpr char SFMAR_MANIFEST[] = "caches/upload.part9.json";

    // The run type that the library receives: "volmo_type" of the member
    // "Common" beside the step's own member. One that is missing, no scalar
    // or empty is refused, naming the file and the member, before the
    // library is loaded: the call could only fail its own check on it,
    // naming neither.
    struct CON_mVOLMOType {
        QOB::String<uint8> mVOLMOType;

        explicit CON_mVOLMOType (QOB::SyntaxTree& tree) {
            const auto& split_json = tree.stack (QOB::ARGV<CON_mSplitDataJson> ());
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &split_json, &working] () {
                QOB::console_info ("CON_mVOLMOType");
                // The step's member is a member of the root object, node 0.
                const QOB::JsonParser step_member = split_json.mSplitDataJson.exist ()
                                                        ? QOB::JsonParser (split_json.mSplitDataJson, 0)
                                                        : QOB::JsonParser ();
                const QOB::JsonParser volmo_type =
                    step_member.child (QOB::Plain<uint8> ("Common")).child (QOB::Plain<uint8> ("volmo_type"));
                mVOLMOType = volmo_type.value (QOB::String<uint8> ());
                const bool volmo_type_given = mVOLMOType.length () > 0;
                if (!volmo_type_given)
                    ConsistencyProc::report_refused_member (working.mWorkingPath +
                                                                QOB::Plain<char> ("caches/split_data.json"),
                                                            "Common.volmo_type", "must be a text that is not empty");
                dynamic_assert (volmo_type_given);
            });
        }
    };

    // Once "caches/vision.json" is there, the library has done its part.
    // Something else in its place (a folder, a named pipe, a link leading
    // out) is refused before anything is erased or the library is called.
    struct CON_mHasVisionJson {
        bool mHasVisionJson = false;

        explicit CON_mHasVisionJson (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &working] () {
                QOB::console_info ("CON_mHasVisionJson");
                const QOB::String<char> vision_json = working.mWorkingPath + QOB::Plain<char> ("caches/vision.json");
                // The check's answer decides, so that no later look at a
                // file changed meanwhile does.
                mHasVisionJson = working.project ().check_input (vision_json).has_value ();
            });
        }
    };

    struct CON_mVOLMOHandle {
        QOB::AutoRef<VOLMOHandle> mVOLMOHandle;

        explicit CON_mVOLMOHandle (QOB::SyntaxTree& tree) {
            library_handle_node (tree, "CON_mVOLMOHandle", mVOLMOHandle);
        }
    };

    struct CON_mEnumUpdownFile {
        QOB::ArrayList<QOB::String<char>> mEnumUpdownFile;

        explicit CON_mEnumUpdownFile (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &working] () {
                QOB::console_info ("CON_mEnumUpdownFile");
                mEnumUpdownFile = enum_manifest_files (
                    working.project (), working.mWorkingPath + QOB::Plain<char> (UPDOWN_MANIFEST), "updown");
            });
        }
    };

    struct CON_mEnumSFMARFile {
        QOB::ArrayList<QOB::String<char>> mEnumSFMARFile;

        explicit CON_mEnumSFMARFile (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &working] () {
                QOB::console_info ("CON_mEnumSFMARFile");
                mEnumSFMARFile = enum_manifest_files (working.project (),
                                                      working.mWorkingPath + QOB::Plain<char> (SFMAR_MANIFEST), "ar");
            });
        }
    };

    // Clears what an earlier library run left, before the next one. Each
    // folder is checked first, so that a link to a folder outside the
    // project stops the run before anything there is made or erased. What
    // the library will write is made safe first: the manifests it writes
    // and what stands in its output folders (filed results among them).
    struct ACT_mVOLMOMain_mClean {
        explicit ACT_mVOLMOMain_mClean (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([&working] () {
                QOB::console_info ("ACT_mVOLMOMain_mClean");
                const QOB::String<char>& working_path = working.mWorkingPath;
                const ProjectFolder& project = working.project ();
                for (const QOB::Plain<char>& i :
                     {QOB::Plain<char> (UPDOWN_MANIFEST), QOB::Plain<char> (SFMAR_MANIFEST)})
                    project.prepare_output (working_path + i);
                // The results it files from updown and ar are files; what it
                // makes in floorplan is its own.
                for (const QOB::Plain<char>& i : {QOB::Plain<char> ("caches/updown"), QOB::Plain<char> ("caches/ar")})
                    project.prepare_output_folder (working_path + i, ProjectFolder::OutputFolder::FILES);
                project.prepare_output_folder (working_path + QOB::Plain<char> ("caches/floorplan"),
                                               ProjectFolder::OutputFolder::FILES_AND_FOLDERS);
                project.make_folders (working_path + QOB::Plain<char> ("caches/floorplan"));
                project.erase (working_path + QOB::Plain<char> ("caches/vision.json"));
                project.erase (working_path + QOB::Plain<char> ("caches/floorplan.json"));
                project.erase (working_path + QOB::Plain<char> ("caches/mesh.json"));
            });
        }
    };

    // The library call; only a failure of the call itself is caught, so
    // that its result is still printed.
    struct ACT_mVOLMOMain_mEnable {
        explicit ACT_mVOLMOMain_mEnable (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& volmo_type = tree.stack (QOB::ARGV<CON_mVOLMOType> ());
            const auto& handle = tree.stack (QOB::ARGV<CON_mVOLMOHandle> ());
            tree.then ([&working, &volmo_type, &handle] () {
                QOB::console_info ("ACT_mVOLMOMain_mEnable");
                run_volmo_library (handle.mVOLMOHandle, volmo_type.mVOLMOType, working.mWorkingPath,
                                   "VOLMOMainProcess error");
            });
        }
    };

    // Runs the library unless its results are already there.
    struct ACT_mVOLMOMain {
        explicit ACT_mVOLMOMain (QOB::SyntaxTree& tree) {
            tree.maybe (QOB::ARGV<ACT_mVOLMOMain_mClean> ());
            tree.maybe (QOB::ARGV<ACT_mVOLMOMain_mEnable> ());
            const auto& vision_json = tree.stack (QOB::ARGV<CON_mHasVisionJson> ());
            tree.once ([&tree, &vision_json] () {
                QOB::console_info ("ACT_mVOLMOMain");
                if (vision_json.mHasVisionJson) {
                    QOB::console_warn ("already done");
                    return;
                }
                // The cleaning is over before the library is loaded.
                play_in_turn<ACT_mVOLMOMain_mClean, ACT_mVOLMOMain_mEnable> (tree);
            });
        }
    };

    struct ACT_mResultsUpdownDire {
        explicit ACT_mResultsUpdownDire (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& updown_files = tree.stack (QOB::ARGV<CON_mEnumUpdownFile> ());
            tree.then ([&working, &updown_files] () {
                QOB::console_info ("ACT_mResultsUpdownDire");
                link_result_files (working.project (), "caches/updown/", "results/updown/",
                                   updown_files.mEnumUpdownFile,
                                   working.mWorkingPath + QOB::Plain<char> (UPDOWN_MANIFEST));
            });
        }
    };

    // The manifest comes from an earlier stage; nothing to write here.
    struct ACT_mUploadPart3Json {
        explicit ACT_mUploadPart3Json (QOB::SyntaxTree& tree) {
            tree.then ([] () { QOB::console_info ("ACT_mUploadPart3Json"); });
        }
    };

    struct ACT_mResultsSFMARDire {
        explicit ACT_mResultsSFMARDire (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& ar_files = tree.stack (QOB::ARGV<CON_mEnumSFMARFile> ());
            tree.then ([&working, &ar_files] () {
                QOB::console_info ("ACT_mResultsSFMARDire");
                link_result_files (working.project (), "caches/ar/", "results/ar/", ar_files.mEnumSFMARFile,
                                   working.mWorkingPath + QOB::Plain<char> (SFMAR_MANIFEST));
            });
        }
    };

    struct ACT_mUploadPart9Json {
        explicit ACT_mUploadPart9Json (QOB::SyntaxTree& tree) {
            tree.then ([] () { QOB::console_info ("ACT_mUploadPart9Json"); });
        }
    };

    using ACTION_LIST = ActionList<ACT_mWorkingPath, ACT_mVOLMOMain, ACT_mResultsUpdownDire, ACT_mUploadPart3Json,
                                   ACT_mResultsSFMARDire, ACT_mUploadPart9Json, ACT_mProjectJson>;
};

QOB::StrongRef<Process> create_VOLMOMainProcess () {
    return VOLMOMainProcess::Private::Implement::create ();
}

} // namespace ZORV
