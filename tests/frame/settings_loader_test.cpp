// The merged "setting.xml": the working folder's copy first, then the current
// directory's, then the executable folder's; broken copies are left out, and
// the settings keys read as whole decimal integers or their defaults.

#include "executable_probe.hpp"
#include "frame_support.hpp"
#include "support/child_run.hpp"

#include "ConsistencyProc.hpp"
#include "frame/SettingKey.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <sys/stat.h>

namespace frame_test {
namespace {

QOB::int64 hardware_threads () {
    return QOB::int64 (std::thread::hardware_concurrency ());
}

// What "mThreadConcurrency" becomes for a value read.
QOB::int64 capped (const QOB::int64& value) {
    return hardware_threads () > 0 ? std::min (value, hardware_threads ()) : value;
}

std::string settings (const QOB::int64& threads, const QOB::int64& buffer) {
    return "mThreadConcurrency=" + std::to_string (threads) + " mFileWriterBufferSize=" + std::to_string (buffer);
}

const std::string DEFAULTS = settings (capped (64), 268435456);

// A settings file with the SampleProcess element holding keys; type is the
// "type" attribute of "_Quorlane" (none when empty).
std::string setting_xml (const std::string& keys, const std::string& type = "") {
    const std::string type_attribute = type.empty () ? "" : " type=\"" + type + "\"";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<_Quorlane" + type_attribute + ">\n  <SampleProcess" +
           type_attribute + ">\n" + keys + "  </SampleProcess>\n</_Quorlane>\n";
}

std::string key (const std::string& name, const std::string& value) {
    return "    <" + name + " value=\"" + value + "\"/>\n";
}

// A working folder, a current directory and an executable folder, each
// empty until a test writes a copy there.
class SettingsLoader : public testing::Test {
protected:
    void put (const TempFolder& folder, const std::string& text_) {
        write_file (folder.path () / "setting.xml", text_);
    }

    std::string merged () {
        CurrentDirectory current (mCwd.path ());
        return describe_settings (mWork.folder ());
    }

    std::string merged_with_executable () {
        return run_probe (mExe.path (), mCwd.path (), "settings", mWork.folder ());
    }

    TempFolder mWork;
    TempFolder mCwd;
    TempFolder mExe;
};

TEST_F (SettingsLoader, NoCopyGivesDefaults) {
    EXPECT_EQ (merged (), DEFAULTS);
    EXPECT_EQ (merged_with_executable (), DEFAULTS);
}

TEST_F (SettingsLoader, EachPlaceAloneIsUsed) {
    put (mExe, setting_xml (key ("mThreadConcurrency", "1") + key ("mFileWriterBufferSize", "3")));
    EXPECT_EQ (merged_with_executable (), settings (1, 3));
    put (mCwd, setting_xml (key ("mFileWriterBufferSize", "2")));
    EXPECT_EQ (merged (), settings (capped (64), 2));
    put (mWork, setting_xml (key ("mFileWriterBufferSize", "1")));
    EXPECT_EQ (merged (), settings (capped (64), 1));
}

// Without "type" the earliest step element wins as a whole; with "object"
// every key comes from the earliest copy that has it.
TEST_F (SettingsLoader, PrecedenceOfTheCopies) {
    put (mWork, setting_xml (key ("mThreadConcurrency", "8")));
    put (mExe, setting_xml (key ("mThreadConcurrency", "16") + key ("mFileWriterBufferSize", "1048576")));
    EXPECT_EQ (merged_with_executable (), settings (capped (8), 268435456));
    put (mWork, setting_xml (key ("mThreadConcurrency", "8"), "object"));
    put (mExe, setting_xml (key ("mThreadConcurrency", "16") + key ("mFileWriterBufferSize", "1048576"), "object"));
    EXPECT_EQ (merged_with_executable (), settings (capped (8), 1048576));
    put (mCwd, setting_xml (key ("mFileWriterBufferSize", "4096"), "object"));
    EXPECT_EQ (merged_with_executable (), settings (capped (8), 4096));
}

// The copy that a key comes from, as the refusal of its value names it: the
// copy that the merge takes it from, else the working folder's own, where
// it would be set.
TEST_F (SettingsLoader, CopyThatAKeyComesFrom) {
    const auto source = [&] () { return run_probe (mExe.path (), mCwd.path (), "source", mWork.folder ()); };
    const std::string work = mWork.folder () + "setting.xml";
    const std::string exe = (mExe.path () / "setting.xml").string ();
    EXPECT_EQ (source (), work);
    put (mExe, setting_xml (key ("mFileWriterBufferSize", "3")));
    EXPECT_EQ (source (), exe);
    // Without "type" the working folder's step element wins as a whole.
    put (mWork, setting_xml (key ("mThreadConcurrency", "8")));
    EXPECT_EQ (source (), work);
    // With "object" each key comes from the earliest copy that has it.
    put (mWork, setting_xml (key ("mThreadConcurrency", "8"), "object"));
    put (mExe, setting_xml (key ("mFileWriterBufferSize", "3"), "object"));
    EXPECT_EQ (source (), exe);
    put (mCwd, setting_xml (key ("mFileWriterBufferSize", "2"), "object"));
    EXPECT_EQ (source (), (mCwd.path () / "setting.xml").string ());
}

TEST_F (SettingsLoader, DisagreeingTypesFailTheMerge) {
    put (mWork, setting_xml (key ("mThreadConcurrency", "8"), "object"));
    put (mCwd, setting_xml (key ("mThreadConcurrency", "16")));
    EXPECT_EQ (merged ().rfind ("failed: ", 0), 0u) << merged ();
}

// Were the one file read twice, its "final" element would occur in two
// copies and fail the merge.
TEST_F (SettingsLoader, WorkingFolderThatIsTheCurrentDirectoryIsReadOnce) {
    const std::string final_copy = "<_Quorlane type=\"object\"><SampleProcess type=\"final\">" +
                                   key ("mFileWriterBufferSize", "77") + "</SampleProcess></_Quorlane>";
    put (mWork, final_copy);
    CurrentDirectory current (mWork.path ());
    EXPECT_EQ (describe_settings (mWork.folder ()), settings (capped (64), 77));
    EXPECT_EQ (run_probe (mExe.path (), mWork.path (), "settings", mWork.folder ()), settings (capped (64), 77));
    // The same file reached as the executable's folder too.
    EXPECT_EQ (run_probe (mWork.path (), mCwd.path (), "settings", mWork.folder ()), settings (capped (64), 77));
}

TEST_F (SettingsLoader, BrokenOrForeignCopiesAreLeftOut) {
    put (mCwd, setting_xml (key ("mFileWriterBufferSize", "2")));
    const std::vector<std::string> broken = {
        "<_Quorlane><SampleProcess>",
        "<_Quorlane>text</_Quorlane>",
        "<?xml version=\"1.1\"?><_Quorlane/>",
        "",
    };
    for (const std::string& i : broken) {
        put (mWork, i);
        EXPECT_EQ (merged (), settings (capped (64), 2)) << i;
    }
    // A copy whose top-level element is another one contributes nothing, so
    // the current directory's step element is the earliest.
    put (mWork, "<Quorlane><SampleProcess><mFileWriterBufferSize value=\"1\"/></SampleProcess></Quorlane>");
    EXPECT_EQ (merged (), settings (capped (64), 2));
    // A folder in place of the file is no copy either.
    fs::remove (mWork.path () / "setting.xml");
    fs::create_directories (mWork.path () / "setting.xml");
    EXPECT_EQ (merged (), settings (capped (64), 2));
}

// A copy that is not a regular file, or the project's copy leading out of
// the project, counts as missing, silently; nothing waits on a named pipe
// (no writer ever opens one, so a read that waited would end the child or
// the probe by its time limit).
TEST_F (SettingsLoader, CopiesThatAreNoFilesOfTheirPlaceCountAsMissing) {
    const auto pipe_in = [] (const TempFolder& folder) {
        fs::remove (folder.path () / "setting.xml");
        EXPECT_EQ (::mkfifo ((folder.path () / "setting.xml").c_str (), 0666), 0);
    };
    const auto merged_in_child = [&] () {
        return test_support::run_in_child ([&] () {
            ConsoleLog log;
            const std::string described = merged ();
            return log.lines ().empty () ? described : "logged: " + described;
        });
    };
    put (mCwd, setting_xml (key ("mFileWriterBufferSize", "2")));
    pipe_in (mWork);
    EXPECT_EQ (merged_in_child (), settings (capped (64), 2));
    // A link to a file outside the project is left out; one inside is used.
    TempFolder outside;
    put (outside, setting_xml (key ("mFileWriterBufferSize", "1")));
    fs::remove (mWork.path () / "setting.xml");
    fs::create_symlink (outside.path () / "setting.xml", mWork.path () / "setting.xml");
    EXPECT_EQ (merged_in_child (), settings (capped (64), 2));
    fs::remove (mWork.path () / "setting.xml");
    write_file (mWork.path () / "inner/copy.xml", setting_xml (key ("mFileWriterBufferSize", "5")));
    fs::create_symlink ("inner/copy.xml", mWork.path () / "setting.xml");
    EXPECT_EQ (merged_in_child (), settings (capped (64), 5));
    // Pipes in the current directory and the executable's folder.
    fs::remove (mWork.path () / "setting.xml");
    pipe_in (mCwd);
    EXPECT_EQ (merged_in_child (), DEFAULTS);
    fs::remove (mCwd.path () / "setting.xml");
    put (mCwd, setting_xml (key ("mFileWriterBufferSize", "2")));
    pipe_in (mExe);
    EXPECT_EQ (merged_with_executable (), settings (capped (64), 2));
}

// A current directory at the project or inside it holds project files: its
// copy is read beneath the project, so one that leads out of it is left out
// as the project's own is, and one that stays inside is used.
TEST_F (SettingsLoader, ACurrentDirectoryInsideTheProjectReadsItsCopyAsAProjectFile) {
    TempFolder outside;
    put (outside, setting_xml (key ("mFileWriterBufferSize", "16")));
    put (mExe, setting_xml (key ("mFileWriterBufferSize", "3")));
    fs::create_symlink (outside.path () / "setting.xml", mWork.path () / "setting.xml");
    write_file (mWork.path () / "caches/inner.xml", setting_xml (key ("mFileWriterBufferSize", "5")));
    fs::create_directories (mWork.path () / "extras");
    fs::create_symlink ("../caches/inner.xml", mWork.path () / "extras/setting.xml");
    fs::create_symlink (outside.path () / "setting.xml", mWork.path () / "caches/setting.xml");
    const struct {
        fs::path mCurrent;
        std::string mMerged;
    } cases[] = {
        {mWork.path (), settings (capped (64), 3)},
        {mWork.path () / "caches", settings (capped (64), 3)},
        {mWork.path () / "extras", settings (capped (64), 5)},
    };
    for (const auto& i : cases) {
        SCOPED_TRACE (i.mCurrent.string ());
        EXPECT_EQ (run_probe (mExe.path (), i.mCurrent, "settings", mWork.folder ()), i.mMerged);
    }
}

TEST_F (SettingsLoader, MissingStepElementGivesDefaultsSilently) {
    put (mWork, "<_Quorlane><OtherProcess><mFileWriterBufferSize value=\"1\"/></OtherProcess></_Quorlane>");
    ConsoleLog log;
    EXPECT_EQ (merged (), DEFAULTS);
    EXPECT_TRUE (log.lines ().empty ());
}

// The element named name of a document.
QOB::XmlParser element_of (const std::string& document, const std::string& name) {
    const QOB::XmlParser parsed = QOB::XmlParser::make (QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> (
        QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const QOB::uint8 (*)[]> (document.data ()),
        QOB::int64 (document.size ())));
    QOB::String<QOB::uint8> utf8_name (QOB::int64 (name.size ()));
    for (size_t i = 0; i < name.size (); i++)
        utf8_name.get (QOB::int64 (i)) = QOB::uint8 (name[i]);
    return parsed.child (utf8_name);
}

struct KeyCase {
    std::string mElement;
    QOB::int64 mValue;
};

TEST (SettingKey, ValueFormsAndDefault) {
    const std::vector<KeyCase> cases = {
        {"<mFileWriterBufferSize value=\"4096\"/>", 4096},
        {"<mFileWriterBufferSize any=\"4096\"/>", 4096},
        {"<mFileWriterBufferSize value=\"+12\"/>", 12},
        {"<mFileWriterBufferSize value=\"-5\"/>", -5},
        {"<mFileWriterBufferSize value=\" 4096\"/>", 7},
        {"<mFileWriterBufferSize value=\"4096 \"/>", 7},
        {"<mFileWriterBufferSize value=\"4096x\"/>", 7},
        {"<mFileWriterBufferSize value=\"4k\"/>", 7},
        {"<mFileWriterBufferSize value=\"\"/>", 7},
        {"<mFileWriterBufferSize value=\"1.5\"/>", 7},
        {"<mFileWriterBufferSize value=\"99999999999999999999\"/>", 7},
        {"<mFileWriterBufferSize value=\"9223372036854775807\"/>", 9223372036854775807},
        {"<mFileWriterBufferSize/>", 7},
        {"<mFileWriterBufferSize value=\"1\" type=\"final\"/>", 7},
        {"<mFileWriterBufferSize value=\"1\"><x v=\"2\"/></mFileWriterBufferSize>", 7},
        {"<mfilewriterbuffersize value=\"1\"/>", 7},
    };
    for (const KeyCase& i : cases) {
        const QOB::XmlParser element =
            element_of ("<SampleProcess>" + i.mElement + "</SampleProcess>", "SampleProcess");
        EXPECT_EQ (ZORV::read_setting_value (element, "mFileWriterBufferSize", 7), i.mValue) << i.mElement;
    }
    EXPECT_EQ (ZORV::read_setting_value (QOB::XmlParser (), "mFileWriterBufferSize", 7), 7);
}

// Only "mThreadConcurrency" is limited to the hardware threads; a value of 0
// or below stays as read.
TEST (SettingKey, ThreadConcurrencyIsCapped) {
    const std::vector<std::pair<std::string, QOB::int64>> cases = {
        {"1000", capped (1000)}, {"1", 1}, {"0", 0}, {"-3", -3}};
    for (const auto& [value, expected] : cases) {
        const QOB::XmlParser element = element_of (
            "<S><mThreadConcurrency v=\"" + value + "\"/><mPointCloudSearchCount v=\"" + value + "\"/></S>", "S");
        EXPECT_EQ (ZORV::read_setting_value (element, "mThreadConcurrency", 64), expected) << value;
        EXPECT_EQ (ZORV::read_setting_value (element, "mPointCloudSearchCount", 8), std::stoll (value)) << value;
    }
    EXPECT_EQ (ZORV::read_setting_value (QOB::XmlParser (), "mThreadConcurrency", 64), capped (64));
}

} // namespace
} // namespace frame_test
