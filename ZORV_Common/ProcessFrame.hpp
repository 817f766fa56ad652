#pragma once

// ProcessFrame: what the processing steps share field for field: the working
// folder, the enable decision from "caches/split_data.json", the settings and
// folder nodes, and the fixed shape of initialize and run. A step derives its
// implementation from ProcessFrame<Implement> and names only what differs:
//
//   NAME               static constexpr char[], such as "VOLMOMainProcess"
//   BUILD_DATE/TIME    static constexpr char[] = __DATE__ / __TIME__ of the
//                      step's own source
//   SETTING            a struct with one int64 field per settings key
//   SETTING_KEYS       static constexpr SettingKey<SETTING>[]: key, default,
//                      field, in reading order
//   WORKING_FOLDERS    static constexpr QOB::Plain<char>[]: the folders that
//                      ACT_mWorkingPath creates, in order
//   ACTION_LIST        ActionList<ACT_m...>: the actions that run stacks
//   PROJECT_PROGRESS   static constexpr double, only for a step whose
//                      actions include ACT_mProjectJson: its progress in
//                      the project state
//
// A step may replace a standard node by declaring a nested struct of the same
// name; the other standard nodes then depend on the step's own. A step's own
// VAR_mWorkingPath derives from RunPlace and takes its values in its actor.
//
// The values that the step's nodes read: VAR_mWorkingPath::mWorkingPath and
// VAR_mWorkingPath::project (), the project folder of the run now playing,
// which every check, read and file operation of the node takes;
// CON_mSplitDataJson::mSplitDataJson, CON_mEnableProcess::mEnableProcess,
// CON_mSettingXml::mSettingXml and the SETTING fields of CON_mSetting.
// The factory: ZORV_EXPORT QOB::StrongRef<Process> create_<Name> () returns
// Implement::create ().

#include "ZORV_Runtime/export.hpp"
#include "ConsistencyProc.hpp"
#include "containment/ContainedRun.hpp"
#include "containment/ProjectFolder.hpp"
#include "containment/Refusals.hpp"
#include "frame/RunPlace.hpp"
#include "project/ProjectJson.hpp"
#include "project/StitchData.hpp"
#include "frame/ByteView.hpp"
#include "native/LibraryObject.hpp"
#include "frame/JoinedText.hpp"
#include "frame/SettingKey.hpp"
#include "frame/StepSettings.hpp"
#include "frame/TimeCost.hpp"
#include "project/ProjectFile.hpp"

#include "qob_debugger.hpp"
#include "qob_filesystem.hpp"
#include "qob_functional.hpp"
#include "qob_serialization.hpp"
#include "qob_thread.hpp"

namespace ZORV {

// The action nodes of a step, in the order in which run stacks them.
template <class... ACTIONS>
struct ActionList {};

template <class IMPL>
class ProcessFrame : public Process {
public:
    // The working path that initialize feeds in, ending with a separator,
    // and the project folder that the frame opened for the run now playing.
    struct VAR_mWorkingPath : RunPlace {
        explicit VAR_mWorkingPath (QOB::SyntaxTree& tree) {
            tree.mark_as_iteration ();
            tree.then ([this, &tree] () { take (tree); });
        }
    };

    // The step's member of "caches/split_data.json"; an empty handle when the
    // member is absent. A missing or malformed file fails.
    struct CON_mSplitDataJson {
        QOB::JsonParser mSplitDataJson;

        explicit CON_mSplitDataJson (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<typename IMPL::VAR_mWorkingPath> ());
            tree.then ([this, &working] () {
                const QOB::JsonParser split_data = load_project_json (
                    working.project (), working.mWorkingPath + QOB::Plain<char> ("caches/split_data.json"));
                mSplitDataJson = split_data.child (QOB::Plain<QOB::uint8> (IMPL::NAME));
            });
        }
    };

    // The step runs when its member exists and is not null.
    struct CON_mEnableProcess {
        bool mEnableProcess = false;

        explicit CON_mEnableProcess (QOB::SyntaxTree& tree) {
            const auto& split_json = tree.stack (QOB::ARGV<typename IMPL::CON_mSplitDataJson> ());
            tree.then ([this, &split_json] () { mEnableProcess = split_json.mSplitDataJson.exist (); });
        }
    };

    // The step's element of the merged settings, "_Quorlane" / NAME; an empty
    // handle when no copy has it.
    struct CON_mSettingXml {
        QOB::XmlParser mSettingXml;

        explicit CON_mSettingXml (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<typename IMPL::VAR_mWorkingPath> ());
            tree.then ([this, &working] () {
                QOB::console_info ("CON_mSettingXml");
                const QOB::XmlParser settings = ConsistencyProc::load_Quorlane_setting_xml (working.mWorkingPath);
                mSettingXml =
                    settings.child (QOB::Plain<QOB::uint8> ("_Quorlane")).child (QOB::Plain<QOB::uint8> (IMPL::NAME));
            });
        }
    };

    // The step's integer settings, each from its key element or its default.
    struct CON_mSetting : IMPL::SETTING {
        explicit CON_mSetting (QOB::SyntaxTree& tree) {
            const auto& setting_xml = tree.stack (QOB::ARGV<typename IMPL::CON_mSettingXml> ());
            tree.then ([this, &setting_xml] () {
                QOB::console_info ("CON_mSetting");
                for (const SettingKey<typename IMPL::SETTING>& i : IMPL::SETTING_KEYS)
                    static_cast<typename IMPL::SETTING&> (*this).*i.mField =
                        read_setting_key (setting_xml.mSettingXml, i);
            });
        }
    };

    // Creates the step's folders before any other action runs.
    struct ACT_mWorkingPath {
        explicit ACT_mWorkingPath (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<typename IMPL::VAR_mWorkingPath> ());
            tree.then ([&working] () {
                QOB::console_info ("ACT_mWorkingPath");
                for (const QOB::Plain<char>& i : IMPL::WORKING_FOLDERS)
                    working.project ().make_folders (working.mWorkingPath + i);
            });
        }
    };

    // "caches/stitch_data.json", for the steps that stitch, repair or
    // convert what it lists.
    struct CON_mStitchDataJson {
        QOB::JsonParser mStitchDataJson;

        explicit CON_mStitchDataJson (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<typename IMPL::VAR_mWorkingPath> ());
            tree.then ([this, &working] () {
                QOB::console_info ("CON_mStitchDataJson");
                mStitchDataJson = load_stitch_data_json (working.project ());
            });
        }
    };

    // "project.json" as the step will rewrite it: what it carries over, with
    // "done" false, "crashed" true and the step's progress.
    struct CON_mProject {
        ProjectRecord mProject;

        explicit CON_mProject (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<typename IMPL::VAR_mWorkingPath> ());
            tree.then ([this, &working] () {
                QOB::console_info ("CON_mProject");
                mProject =
                    read_project_json (working.project (), working.mWorkingPath + QOB::Plain<char> ("project.json"),
                                       IMPL::PROJECT_PROGRESS);
            });
        }
    };

    // Replaces "project.json" with the step's state.
    struct ACT_mProjectJson {
        explicit ACT_mProjectJson (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<typename IMPL::VAR_mWorkingPath> ());
            const auto& setting = tree.stack (QOB::ARGV<typename IMPL::CON_mSetting> ());
            const auto& record = tree.stack (QOB::ARGV<typename IMPL::CON_mProject> ());
            tree.then ([&working, &setting, &record] () {
                QOB::console_info ("ACT_mProjectJson");
                write_project_json (working.project (), working.mWorkingPath + QOB::Plain<char> ("project.json"),
                                    record.mProject, setting.mFileWriterBufferSize);
            });
        }
    };

    // The body of a step's library handle node called node: when it plays,
    // it prints its name and loads the library, unless the node holds it
    // already.
    template <class HANDLE>
    static void library_handle_node (QOB::SyntaxTree& tree, const QOB::Plain<char>& node,
                                     QOB::AutoRef<HANDLE>& handle) {
        tree.then ([node, &handle] () {
            QOB::console_info (node);
            make_library_handle (handle);
        });
    }

    // Stacks each action and plays the graph, in turn, so that every action
    // has played before the next one is declared.
    template <class... ACTIONS>
    static void play_in_turn (QOB::SyntaxTree& tree) {
        ((tree.stack (QOB::ARGV<ACTIONS> ()), tree.play ()), ...);
    }

    // What a factory returns: a new step owned by the host's reference.
    static QOB::StrongRef<Process> create () { return QOB::StrongRef<IMPL>::make ().template rebind<Process> (); }

    void initialize (const QOB::String<char>& folder) override {
        // The steps read a backslash as a separator, the system as part of
        // a name: "a\b" would be taken for "a/b", "uploads/..\victim" for
        // a folder beside "uploads". Whichever host calls, such a path is
        // refused before anything is opened or written.
        refuse_backslash (folder);
        // An empty name, with or without room, fails below like a name that
        // ends with a separator; the path operations refuse a String without room.
        if (!folder.empty ()) {
            mWorkingPath = QOB::FileSystemProc::absolute_path (folder);
            mWorkingName = QOB::FileSystemProc::file_name (folder);
        }
        dynamic_assert (!mWorkingName.empty ());
        // The folder opened here is the one the run that follows works in.
        const ContainedRun::Scope run_scope (mRun, mWorkingPath, ContainedRun::Phase::INITIALIZE);
        const auto& enable = mSyntaxTree.stack (QOB::ARGV<typename IMPL::CON_mEnableProcess> ());
        mSyntaxTree.redo (QOB::ARGV<typename IMPL::VAR_mWorkingPath> (), mRun);
        mSyntaxTree.play ();
        mEnabled = enable.mEnableProcess;
    }

    void run () override {
        static constexpr auto BANNER = join_text (IMPL::NAME, ":");
        static constexpr auto SKIP_LINE = join_text ("skip ", IMPL::NAME);
        QOB::console_blank_print ();
        QOB::console_info (BANNER.plain ());
        QOB::console_info ("BUILD-TIME = ", IMPL::BUILD_DATE, " ", IMPL::BUILD_TIME);
        QOB::console_warn ("in ", mWorkingName, " (", mWorkingPath, ")");
        // Elapsed time on the monotonic clock: setting the wall clock cannot
        // change it.
        const QOB::TimePoint started = QOB::TimePoint::monotonic ();
        // The folder that initialize opened, closed when the run ends.
        const ContainedRun::Scope run_scope (mRun, mWorkingPath, ContainedRun::Phase::RUN);
        if (mEnabled) {
            stack_actions (QOB::ARGV<typename IMPL::ACTION_LIST> ());
            mSyntaxTree.clean ();
            mSyntaxTree.play ();
            // Results filed after the last save are on the disk before the
            // run says it is done.
            mRun.folder ().sync_filings ();
        } else {
            QOB::console_warn (SKIP_LINE.plain ());
        }
        const QOB::TimePoint finished = QOB::TimePoint::monotonic ();
        QOB::console_warn ("total time costs : ", format_time_cost (started, finished));
        QOB::console_info ("all done");
        QOB::console_blank_print ();
    }

protected:
    ProcessFrame () = default;

    // The graph goes first: its node values may refer to the paths.
    ~ProcessFrame () noexcept override = default;

    QOB::String<char> mWorkingPath;
    QOB::String<char> mWorkingName;
    bool mEnabled = false;
    ContainedRun mRun;
    QOB::SyntaxTree mSyntaxTree;

private:
    template <class... ACTIONS>
    void stack_actions (const QOB::ARGV<ActionList<ACTIONS...>>&) {
        (static_cast<void> (mSyntaxTree.stack (QOB::ARGV<ACTIONS> ())), ...);
    }
};

} // namespace ZORV
