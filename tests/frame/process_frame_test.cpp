// The shared frame of the steps, end to end on two small steps built on it:
// the enable decision of initialize, the lines of run, the settings and
// folder nodes, and a failing action.

#include "frame_support.hpp"

#include "ProcessFrame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <thread>

namespace frame_test {
namespace {

// A step like those that run a pool: its settings, its folders, and one
// action that prints what it read.
class SampleProcess {
public:
    // Only declares Implement, because the class derives from ProcessFrame<Implement> and is
    // defined after its outer class. The tests reach it through the full name or an alias.
    struct Private {
        class Implement;
    };
};

// The step hands itself to ProcessFrame as the template argument and supplies constants, a
// settings table and an action list. ACT_mWorkingPath and CON_mSetting are not declared here, so
// those names are the frame's own nodes.
class SampleProcess::Private::Implement final : public ZORV::ProcessFrame<Implement> {
public:
    // One text serves three places: the header line of run, the member looked up in
    // caches/split_data.json and the element under _Quorlane in setting.xml. The JSON lookup is
    // case-sensitive, so "sampleprocess" does not enable this step.
    static constexpr char NAME[] = "SampleProcess";
    static constexpr char BUILD_DATE[] = __DATE__;
    static constexpr char BUILD_TIME[] = __TIME__;

    struct SETTING {
        QOB::int64 mThreadConcurrency;
        QOB::int64 mFileWriterBufferSize;
    };

    // Each row gives the key, its default and the member that receives the value. The thread count
    // is also limited by the machine: the default 64 is expected to print as 8 where there are 8
    // hardware threads, while the buffer size comes through unchanged.
    static constexpr ZORV::SettingKey<SETTING> SETTING_KEYS[] = {
        {"mThreadConcurrency", 64, &SETTING::mThreadConcurrency},
        {"mFileWriterBufferSize", 268435456, &SETTING::mFileWriterBufferSize},
    };

    static constexpr QOB::Plain<char> WORKING_FOLDERS[] = {"caches/images", "results/images"};

    struct ACT_mSampleAction {
        explicit ACT_mSampleAction (QOB::SyntaxTree& tree) {
            // Stacking a node makes it run before this action's then block. The result is not
            // needed here, only the order: the folders exist before the action prints.
            tree.stack (QOB::ARGV<ACT_mWorkingPath> ());
            const auto& setting = tree.stack (QOB::ARGV<CON_mSetting> ());
            // The lambda keeps a reference and reads the values when it runs, after CON_mSetting
            // has filled them. Reading setting directly in the constructor would be too early,
            // since the constructor only declares what the action depends on.
            tree.then ([&setting] () {
                QOB::console_info ("ACT_mSampleAction");
                QOB::console_info ("mThreadConcurrency = ", setting.mThreadConcurrency);
                QOB::console_info ("mFileWriterBufferSize = ", setting.mFileWriterBufferSize);
            });
        }
    };

    using ACTION_LIST = ZORV::ActionList<ACT_mWorkingPath, ACT_mSampleAction>;

    // Lets the tests read what initialize stored.
    const QOB::String<char>& working_path () const { return mWorkingPath; }
    const QOB::String<char>& working_name () const { return mWorkingName; }
    bool enabled () const { return mEnabled; }
};

// A step whose second action fails; the third never runs.
class FailingProcess {
public:
    struct Private {
        class Implement;
    };
};

// No action here stacks CON_mSetting, so the settings nodes never run and their lines are absent
// from the output that FailingActionEndsTheRun expects, although SETTING and its keys are
// declared.
class FailingProcess::Private::Implement final : public ZORV::ProcessFrame<Implement> {
public:
    static constexpr char NAME[] = "FailingProcess";
    static constexpr char BUILD_DATE[] = __DATE__;
    static constexpr char BUILD_TIME[] = __TIME__;

    struct SETTING {
        QOB::int64 mFileWriterBufferSize;
    };

    static constexpr ZORV::SettingKey<SETTING> SETTING_KEYS[] = {
        {"mFileWriterBufferSize", 268435456, &SETTING::mFileWriterBufferSize},
    };

    static constexpr QOB::Plain<char> WORKING_FOLDERS[] = {"caches/calibration"};

    struct ACT_mFailingAction {
        explicit ACT_mFailingAction (QOB::SyntaxTree& tree) {
            // Prints its own name before the check, so the log shows that the action was entered.
            // The check then adds an empty line and the "missing file" error before it fails.
            tree.then ([] () {
                QOB::console_info ("ACT_mFailingAction");
                ZORV::ConsistencyProc::check_file_existance (QOB::String<char> ("/nonexistent/input.json"));
            });
        }
    };

    struct ACT_mNeverRuns {
        explicit ACT_mNeverRuns (QOB::SyntaxTree& tree) {
            tree.then ([] () { QOB::console_info ("ACT_mNeverRuns"); });
        }
    };

    using ACTION_LIST = ZORV::ActionList<ACT_mWorkingPath, ACT_mFailingAction, ACT_mNeverRuns>;
};

// A step that keeps a second path in its own VAR_mWorkingPath and makes its
// folder from it; the standard nodes depend on the step's node.
class MeshLikeProcess {
public:
    struct Private {
        class Implement;
    };
};

// The nested VAR_mWorkingPath and ACT_mWorkingPath hide the frame's nodes of the same names, so
// the action list below picks up the step's own. There is no WORKING_FOLDERS table because the
// step's own action builds its folder.
class MeshLikeProcess::Private::Implement final : public ZORV::ProcessFrame<Implement> {
public:
    static constexpr char NAME[] = "MeshLikeProcess";
    static constexpr char BUILD_DATE[] = __DATE__;
    static constexpr char BUILD_TIME[] = __TIME__;

    struct SETTING {
        QOB::int64 mPointCloudSearchCount;
    };

    static constexpr ZORV::SettingKey<SETTING> SETTING_KEYS[] = {
        {"mPointCloudSearchCount", 8, &SETTING::mPointCloudSearchCount},
    };

    struct VAR_mWorkingPath : ZORV::RunPlace {
        QOB::String<char> mMeshPath;

        explicit VAR_mWorkingPath (QOB::SyntaxTree& tree) {
            tree.mark_as_iteration ();
            tree.then ([this, &tree] () {
                // Must come first: it fills the mWorkingPath that the next line reads. That path
                // ends with a separator, so ".../scan07/" and "caches/mesh/" join to
                // ".../scan07/caches/mesh/" with no slash added.
                take (tree);
                mMeshPath = mWorkingPath + QOB::Plain<char> ("caches/mesh/");
            });
        }
    };

    struct ACT_mWorkingPath {
        explicit ACT_mWorkingPath (QOB::SyntaxTree& tree) {
            // Stacks the step's own variable node, so mMeshPath is set before the folder is built
            // from it. The printed line is the same as that of the standard node; the caches/mesh
            // folder is what tells the two apart.
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([&working] () {
                QOB::console_info ("ACT_mWorkingPath");
                QOB::FileSystemProc::build_directory (working.mMeshPath);
            });
        }
    };

    struct ACT_mReadSetting {
        explicit ACT_mReadSetting (QOB::SyntaxTree& tree) {
            const auto& setting = tree.stack (QOB::ARGV<CON_mSetting> ());
            tree.then (
                [&setting] () { QOB::console_info ("mPointCloudSearchCount = ", setting.mPointCloudSearchCount); });
        }
    };

    using ACTION_LIST = ZORV::ActionList<ACT_mWorkingPath, ACT_mReadSetting>;
};

using SampleStep = SampleProcess::Private::Implement;

// The thread count the frame is expected to report for a configured value. With 2 hardware
// threads, 3 becomes 2; with 8, it stays 3. hardware_concurrency may return 0 when the number is
// unknown, and then the value is kept as it is.
QOB::int64 capped (const QOB::int64& value) {
    const QOB::int64 hardware_threads = QOB::int64 (std::thread::hardware_concurrency ());
    return hardware_threads > 0 ? std::min (value, hardware_threads) : value;
}

// __DATE__ and __TIME__ are fixed for one translation unit, so this text equals the steps'
// BUILD_DATE and BUILD_TIME only while the steps are defined in this same file.
const std::string BUILD_LINE = std::string ("BUILD-TIME = ") + __DATE__ + " " + __TIME__;

// A project folder "scan07" inside a temporary folder.
class ProcessFrame : public testing::Test {
protected:
    ProcessFrame () : mProject (mRoot.folder () + "scan07/") { fs::create_directories (mProject); }

    // Call this before initialize, which reads the file and fails when it is missing or malformed.
    void split_data (const std::string& json) { write_file (mProject + "caches/split_data.json", json); }

    // The project folder as the host names it: no trailing separator.
    QOB::String<char> folder () const { return text (mRoot.folder () + "scan07"); }

    // The lines of run after its header, the timing line's value cut off.
    static std::vector<LogLine> body_of (std::vector<LogLine> lines) {
        // The list was taken by value, so the caller's lines keep their times. rfind with position
        // 0 matches only at the start of a message: "total time costs : 0m:0.012s" is cut to
        // "total time costs : ", which is what footer holds.
        for (LogLine& i : lines) {
            if (i.mMessage.rfind ("total time costs : ", 0) == 0)
                i.mMessage = "total time costs : ";
        }
        return lines;
    }

    // The four lines that open each run. The path is given with its trailing separator, as the
    // frame stores it; a step that was never initialized has both texts empty and prints "in  ()".
    std::vector<LogLine> header (const std::string& name, const std::string& folder_name,
                                 const std::string& path) const {
        return {{"PRINT", ""},
                {"INFO", name + ":"},
                {"INFO", BUILD_LINE},
                {"WARN", "in " + folder_name + " (" + path + ")"}};
    }

    // The time is left out, so these lines match a real log only after it has gone through
    // body_of.
    static std::vector<LogLine> footer () {
        return {{"WARN", "total time costs : "}, {"INFO", "all done"}, {"PRINT", ""}};
    }

    // Must stay declared before mProject: members are initialized in declaration order, and
    // mProject is built from this folder's path.
    TempFolder mRoot;
    std::string mProject;
};

TEST_F (ProcessFrame, InitializeDecidesFromTheStepsMember) {
    struct EnableCase {
        std::string mJson;
        bool mEnabled;
    };
    // The value's type does not matter, only that it is there and not null: false, 0, an empty
    // text and an empty list all enable the step. A root that is a list, a text or null disables
    // it without an error.
    const std::vector<EnableCase> cases = {
        {"{\"SampleProcess\": {}}", true},
        {"{\"SampleProcess\": false}", true},
        {"{\"SampleProcess\": 0}", true},
        {"{\"SampleProcess\": \"\"}", true},
        {"{\"SampleProcess\": []}", true},
        {"{\"SampleProcess\": null}", false},
        {"{}", false},
        {"{\"OtherProcess\": {}, \"Common\": {\"volmo_type\": \"x\"}}", false},
        {"{\"sampleprocess\": {}}", false},
        {"[{\"SampleProcess\": {}}]", false},
        {"\"SampleProcess\"", false},
        {"null", false},
    };
    for (const EnableCase& i : cases) {
        split_data (i.mJson);
        // A fresh step for each case, so that an enabled flag from the case before cannot carry
        // over.
        QOB::StrongRef<SampleStep> step = QOB::StrongRef<SampleStep>::make ();
        ConsoleLog log;
        step.to ().initialize (folder ());
        EXPECT_EQ (step.to ().enabled (), i.mEnabled) << i.mJson;
        // initialize prints nothing.
        EXPECT_TRUE (log.lines ().empty ()) << i.mJson;
    }
}

TEST_F (ProcessFrame, InitializeStoresPathAndName) {
    // The step stays disabled with this file, yet path and name are stored. folder () has no
    // trailing separator, and the stored path gains one.
    split_data ("{}");
    QOB::StrongRef<SampleStep> step = QOB::StrongRef<SampleStep>::make ();
    step.to ().initialize (folder ());
    EXPECT_EQ (text_of (step.to ().working_path ()), mProject);
    EXPECT_EQ (text_of (step.to ().working_name ()), "scan07");
    // "." and ".." are resolved against the current directory; the name is
    // the argument's last component.
    CurrentDirectory cwd (mRoot.path ());
    QOB::StrongRef<SampleStep> relative = QOB::StrongRef<SampleStep>::make ();
    // The folder "other" is never made, so the path cannot be followed on disk as written; it has
    // to be shortened by its text to "scan07" under the current directory.
    relative.to ().initialize (text ("./other/../scan07"));
    EXPECT_EQ (text_of (relative.to ().working_path ()), mProject);
    EXPECT_EQ (text_of (relative.to ().working_name ()), "scan07");
}

TEST_F (ProcessFrame, InitializeFailures) {
    // This file would enable the step, so the failures and the flag that stays false below come
    // from the folder argument alone.
    split_data ("{\"SampleProcess\": {}}");
    // Empty with and without room.
    QOB::String<char> allocated_empty = QOB::String<char> (QOB::int64 (8));
    // A trailing separator leaves nothing after the last "/", so "scan07/" has an empty name and
    // fails on the same condition as an empty path.
    for (const QOB::String<char>& i : {text (mRoot.folder () + "scan07/"), text (""), allocated_empty}) {
        QOB::StrongRef<SampleStep> step = QOB::StrongRef<SampleStep>::make ();
        EXPECT_EQ (failed_condition ([&] () { step.to ().initialize (i); }), "!mWorkingName.empty ()") << text_of (i);
        EXPECT_FALSE (step.to ().enabled ());
    }
    // A name that ends with a backslash is refused as every path that holds
    // one is, before its name is taken.
    QOB::StrongRef<SampleStep> backslashed = QOB::StrongRef<SampleStep>::make ();
    EXPECT_EQ (failed_condition ([&] () { backslashed.to ().initialize (text (mRoot.folder () + "scan07\\")); }),
               "path_without_backslash");
    EXPECT_FALSE (backslashed.to ().enabled ());
    // A missing or malformed split-data file fails instead of disabling.
    for (const std::string& i : {std::string ("{\"SampleProcess\": "), std::string ("{} {}")}) {
        // The first text breaks off before its value; the second has more content after a complete
        // root value.
        split_data (i);
        QOB::StrongRef<SampleStep> step = QOB::StrongRef<SampleStep>::make ();
        EXPECT_THROW (step.to ().initialize (folder ()), QOB::Exception) << i;
    }
    // Removes the malformed file left by the loop, so the next failure comes from the missing
    // file.
    fs::remove (mProject + "caches/split_data.json");
    QOB::StrongRef<SampleStep> step = QOB::StrongRef<SampleStep>::make ();
    EXPECT_THROW (step.to ().initialize (folder ()), QOB::Exception);
    EXPECT_FALSE (step.to ().enabled ());
}

// Exactly eight lines; no folder is made and no settings file is read.
TEST_F (ProcessFrame, DisabledStepPrintsItsSkipLine) {
    split_data ("{\"SampleProcess\": null}");
    QOB::StrongRef<ZORV::Process> step = SampleStep::create ();
    step.to ().initialize (folder ());
    ConsoleLog log;
    step.to ().run ();
    std::vector<LogLine> expected = header ("SampleProcess", "scan07", mProject);
    expected.push_back ({"WARN", "skip SampleProcess"});
    for (const LogLine& i : footer ())
        expected.push_back (i);
    const std::vector<LogLine> lines = log.lines ();
    EXPECT_EQ (body_of (lines), expected);
    // Four header lines, the skip line and three footer lines. This has to be an ASSERT, since
    // lines[5], the timing line, is read next; its value is checked there because body_of cut it
    // from the comparison above.
    ASSERT_EQ (lines.size (), 8u);
    EXPECT_TRUE (
        std::regex_match (lines[5].mMessage, std::regex ("total time costs : ([0-9]+h:)?[0-9]+m:[0-9]+\\.[0-9]{3}s")))
        << lines[5].mMessage;
    EXPECT_FALSE (fs::exists (mProject + "caches/images"));
}

TEST_F (ProcessFrame, RunWithoutInitializeSkips) {
    QOB::StrongRef<ZORV::Process> step = SampleStep::create ();
    ConsoleLog log;
    step.to ().run ();
    // No split-data file was written and initialize was not called, so the step is still in its
    // default, disabled state with no path or name.
    std::vector<LogLine> expected = header ("SampleProcess", "", "");
    expected.push_back ({"WARN", "skip SampleProcess"});
    for (const LogLine& i : footer ())
        expected.push_back (i);
    EXPECT_EQ (body_of (log.lines ()), expected);
}

TEST_F (ProcessFrame, EnabledStepRunsItsActionsInOrder) {
    split_data ("{\"SampleProcess\": {\"unused\": 1}}");
    write_file (mProject + "setting.xml",
                "<_Quorlane><SampleProcess><mThreadConcurrency v=\"3\"/><mFileWriterBufferSize "
                "v=\"4096\"/></SampleProcess></_Quorlane>");
    QOB::StrongRef<ZORV::Process> step = SampleStep::create ();
    step.to ().initialize (folder ());
    ConsoleLog log;
    step.to ().run ();
    std::vector<LogLine> expected = header ("SampleProcess", "scan07", mProject);
    // ACT_mWorkingPath appears once although both the action list and ACT_mSampleAction name it: a
    // node that has run is not run again. The two settings nodes run on demand, just before the
    // action that stacks them.
    const std::vector<LogLine> actions = {
        {"INFO", "ACT_mWorkingPath"},
        {"INFO", "CON_mSettingXml"},
        {"INFO", "CON_mSetting"},
        {"INFO", "ACT_mSampleAction"},
        {"INFO", "mThreadConcurrency = " + std::to_string (capped (3))},
        {"INFO", "mFileWriterBufferSize = 4096"},
    };
    expected.insert (expected.end (), actions.begin (), actions.end ());
    for (const LogLine& i : footer ())
        expected.push_back (i);
    EXPECT_EQ (body_of (log.lines ()), expected);
    EXPECT_TRUE (fs::is_directory (mProject + "caches/images"));
    EXPECT_TRUE (fs::is_directory (mProject + "results/images"));
}

TEST_F (ProcessFrame, MissingSettingsGiveDefaults) {
    // The project has no setting.xml, so both values must come from the defaults in SETTING_KEYS.
    split_data ("{\"SampleProcess\": true}");
    QOB::StrongRef<ZORV::Process> step = SampleStep::create ();
    step.to ().initialize (folder ());
    ConsoleLog log;
    step.to ().run ();
    const std::vector<std::string> messages = log.messages ();
    EXPECT_NE (std::find (messages.begin (), messages.end (), "mThreadConcurrency = " + std::to_string (capped (64))),
               messages.end ());
    EXPECT_NE (std::find (messages.begin (), messages.end (), "mFileWriterBufferSize = 268435456"), messages.end ());
}

TEST_F (ProcessFrame, StepsOwnStandardNodeIsUsed) {
    split_data ("{\"MeshLikeProcess\": {}}");
    write_file (mProject + "setting.xml",
                "<_Quorlane><MeshLikeProcess><mPointCloudSearchCount v=\"5\"/></MeshLikeProcess></_Quorlane>");
    QOB::StrongRef<ZORV::Process> step = MeshLikeProcess::Private::Implement::create ();
    step.to ().initialize (folder ());
    ConsoleLog log;
    step.to ().run ();
    const std::vector<std::string> messages = log.messages ();
    // Guards the iterators below: messages 0 to 3 are the header, 4 to 7 the lines of the actions.
    ASSERT_GE (messages.size (), 8u);
    const std::vector<std::string> actions (messages.begin () + 4, messages.begin () + 8);
    EXPECT_EQ (actions, (std::vector<std::string>{"ACT_mWorkingPath", "CON_mSettingXml", "CON_mSetting",
                                                  "mPointCloudSearchCount = 5"}));
    EXPECT_TRUE (fs::is_directory (mProject + "caches/mesh"));
}

// A settings conflict that the merge refuses ends the run in CON_mSettingXml.
TEST_F (ProcessFrame, SettingsConflictEndsTheRun) {
    split_data ("{\"SampleProcess\": {}}");
    write_file (mProject + "setting.xml", "<_Quorlane type=\"object\"/>");
    write_file (mRoot.folder () + "setting.xml", "<_Quorlane type=\"array\"/>");
    // Makes the folder with the second setting.xml the current directory, so that the merge meets
    // both copies and their differing type attributes.
    CurrentDirectory cwd (mRoot.path ());
    QOB::StrongRef<ZORV::Process> step = SampleStep::create ();
    step.to ().initialize (folder ());
    ConsoleLog log;
    EXPECT_THROW (step.to ().run (), QOB::Exception);
    const std::vector<LogLine> lines = log.lines ();
    ASSERT_FALSE (lines.empty ());
    // The node prints its name before it merges, so its line is the last one when the merge
    // throws.
    EXPECT_EQ (lines.back (), (LogLine{"INFO", "CON_mSettingXml"}));
}

// The output ends with the failing actor's last line: no total time, no
// "all done", and the later action never runs.
TEST_F (ProcessFrame, FailingActionEndsTheRun) {
    split_data ("{\"FailingProcess\": {}}");
    QOB::StrongRef<ZORV::Process> step = FailingProcess::Private::Implement::create ();
    step.to ().initialize (folder ());
    ConsoleLog log;
    EXPECT_EQ (failed_condition ([&] () { step.to ().run (); }), "false");
    std::vector<LogLine> expected = header ("FailingProcess", "scan07", mProject);
    const std::vector<LogLine> actions = {
        {"INFO", "ACT_mWorkingPath"},
        {"INFO", "ACT_mFailingAction"},
        {"PRINT", ""},
        {"ERROR", "missing file : /nonexistent/input.json"},
    };
    expected.insert (expected.end (), actions.begin (), actions.end ());
    // Compared without body_of, since a failed run prints no timing line that would vary.
    EXPECT_EQ (log.lines (), expected);
    // The folder made by the first action stays after the failure; nothing is rolled back.
    EXPECT_TRUE (fs::is_directory (mProject + "caches/calibration"));
}

} // namespace
} // namespace frame_test
