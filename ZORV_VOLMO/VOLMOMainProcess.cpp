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
            const auto& r1x = tree.stack (QOB::ARGV<CON_mSplitDataJson> ());
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &r1x, &working] () {
                QOB::console_info ("CON_mVOLMOType");
                // The step's member is a member of the root object, node 0.
                const QOB::JsonParser r2x =
                    r1x.mSplitDataJson.exist () ? QOB::JsonParser (r1x.mSplitDataJson, 0) : QOB::JsonParser ();
                const QOB::JsonParser r3x =
                    r2x.child (QOB::Plain<uint8> ("Common")).child (QOB::Plain<uint8> ("volmo_type"));
                mVOLMOType = r3x.value (QOB::String<uint8> ());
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
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("CON_mHasVisionJson");
                const QOB::String<char> r2x = r1x.mWorkingPath + QOB::Plain<char> ("caches/vision.json");
                // The check's answer decides, so that no later look at a
                // file changed meanwhile does.
                mHasVisionJson = r1x.project ().check_input (r2x).has_value ();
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
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("CON_mEnumUpdownFile");
                mEnumUpdownFile = enum_manifest_files (r1x.project (),
                                                       r1x.mWorkingPath + QOB::Plain<char> (UPDOWN_MANIFEST), "updown");
            });
        }
    };

    struct CON_mEnumSFMARFile {
        QOB::ArrayList<QOB::String<char>> mEnumSFMARFile;

        explicit CON_mEnumSFMARFile (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("CON_mEnumSFMARFile");
                mEnumSFMARFile =
                    enum_manifest_files (r1x.project (), r1x.mWorkingPath + QOB::Plain<char> (SFMAR_MANIFEST), "ar");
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
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([&r1x] () {
                QOB::console_info ("ACT_mVOLMOMain_mClean");
                const QOB::String<char>& r2x = r1x.mWorkingPath;
                const ProjectFolder& r3x = r1x.project ();
                for (const QOB::Plain<char>& i :
                     {QOB::Plain<char> (UPDOWN_MANIFEST), QOB::Plain<char> (SFMAR_MANIFEST)})
                    r3x.prepare_output (r2x + i);
                // The results it files from updown and ar are files; what it
                // makes in floorplan is its own.
                for (const QOB::Plain<char>& i : {QOB::Plain<char> ("caches/updown"), QOB::Plain<char> ("caches/ar")})
                    r3x.prepare_output_folder (r2x + i, ProjectFolder::OutputFolder::FILES);
                r3x.prepare_output_folder (r2x + QOB::Plain<char> ("caches/floorplan"),
                                           ProjectFolder::OutputFolder::FILES_AND_FOLDERS);
                r3x.make_folders (r2x + QOB::Plain<char> ("caches/floorplan"));
                r3x.erase (r2x + QOB::Plain<char> ("caches/vision.json"));
                r3x.erase (r2x + QOB::Plain<char> ("caches/floorplan.json"));
                r3x.erase (r2x + QOB::Plain<char> ("caches/mesh.json"));
            });
        }
    };

    // The library call; only a failure of the call itself is caught, so
    // that its result is still printed.
    struct ACT_mVOLMOMain_mEnable {
        explicit ACT_mVOLMOMain_mEnable (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mVOLMOType> ());
            const auto& r3x = tree.stack (QOB::ARGV<CON_mVOLMOHandle> ());
            tree.then ([&r1x, &r2x, &r3x] () {
                QOB::console_info ("ACT_mVOLMOMain_mEnable");
                run_volmo_library (r3x.mVOLMOHandle, r2x.mVOLMOType, r1x.mWorkingPath, "VOLMOMainProcess error");
            });
        }
    };

    // Runs the library unless its results are already there.
    struct ACT_mVOLMOMain {
        explicit ACT_mVOLMOMain (QOB::SyntaxTree& tree) {
            tree.maybe (QOB::ARGV<ACT_mVOLMOMain_mClean> ());
            tree.maybe (QOB::ARGV<ACT_mVOLMOMain_mEnable> ());
            const auto& r1x = tree.stack (QOB::ARGV<CON_mHasVisionJson> ());
            tree.once ([&tree, &r1x] () {
                QOB::console_info ("ACT_mVOLMOMain");
                if (r1x.mHasVisionJson) {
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
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mEnumUpdownFile> ());
            tree.then ([&r1x, &r2x] () {
                QOB::console_info ("ACT_mResultsUpdownDire");
                link_result_files (r1x.project (), "caches/updown/", "results/updown/", r2x.mEnumUpdownFile,
                                   r1x.mWorkingPath + QOB::Plain<char> (UPDOWN_MANIFEST));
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
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mEnumSFMARFile> ());
            tree.then ([&r1x, &r2x] () {
                QOB::console_info ("ACT_mResultsSFMARDire");
                link_result_files (r1x.project (), "caches/ar/", "results/ar/", r2x.mEnumSFMARFile,
                                   r1x.mWorkingPath + QOB::Plain<char> (SFMAR_MANIFEST));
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
