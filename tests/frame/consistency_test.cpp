// The consistency helpers: required files, the distortion table, id lists
// read into bit sets, the platform path, and names from project files.

#include "executable_probe.hpp"
#include "frame_support.hpp"

#include "ConsistencyProc.hpp"

#include <gtest/gtest.h>

namespace frame_test {
namespace {

using ZORV::ConsistencyProc;

// The parser gets a view of value's bytes with their exact count, so the length comes from the
// string and not from a terminating zero.
QOB::JsonParser json (const std::string& value) {
    return QOB::JsonParser::make (QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> (
        QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const QOB::uint8 (*)[]> (value.data ()), QOB::int64 (value.size ())));
}

TEST (CheckFileExistance, ReturnsForAFile) {
    TempFolder folder;
    write_file (folder.path () / "input.json", "{}");
    // Capturing starts before the call, so the check below also covers whatever the call itself
    // prints: success must be silent, not merely free of failure.
    ConsoleLog log;
    EXPECT_EQ (failure_of ([&] () { ConsistencyProc::check_file_existance (text (folder.folder () + "input.json")); }),
               "");
    EXPECT_TRUE (log.lines ().empty ());
}

// A folder counts as missing; the log names the path before the failure.
TEST (CheckFileExistance, MissingFileOrFolderIsLoggedThenFails) {
    TempFolder folder;
    fs::create_directories (folder.path () / "caches");
    for (const std::string name : {"absent.json", "caches"}) {
        // A new log for each name, so the second comparison does not see the lines of the first.
        ConsoleLog log;
        const std::string path = folder.folder () + name;
        EXPECT_EQ (failed_condition ([&] () { ConsistencyProc::check_file_existance (text (path)); }), "false");
        // The whole list is compared: the empty PRINT line has to come first, and an extra line
        // would fail the test too.
        EXPECT_EQ (log.lines (), (std::vector<LogLine>{{"PRINT", ""}, {"ERROR", "missing file : " + path}}));
    }
}

TEST (DistortTable, CurrentDirectoryCopyIsFound) {
    TempFolder folder;
    write_file (folder.path () / "asset/distortion.txt", "1 2 3\n");
    // Declared after folder and so destroyed before it: the temporary folder outlives the object
    // that refers to it.
    CurrentDirectory cwd (folder.path ());
    EXPECT_EQ (text_of (ConsistencyProc::asset_file_distort_table_txt ()), folder.folder () + "asset/distortion.txt");
}

// Neither the current directory (here: a folder, not a file) nor the
// executable's folder holds it: fails silently.
TEST (DistortTable, NoCopyFailsWithoutPrinting) {
    TempFolder exe;
    TempFolder cwd;
    // The folder is made at the file's own name, so a lookup that asked only whether the name
    // exists would answer this path instead of failing.
    fs::create_directories (cwd.path () / "asset/distortion.txt");
    EXPECT_EQ (run_probe (exe.path (), cwd.path (), "distort", ""), "failed: !ret.empty ()");
}

TEST (DistortTable, ExecutableFolderIsSecond) {
    TempFolder exe;
    TempFolder cwd;
    write_file (exe.path () / "asset/distortion.txt", "exe\n");
    EXPECT_EQ (run_probe (exe.path (), cwd.path (), "distort", ""), exe.folder () + "asset/distortion.txt");
    // The executable's copy stays in place, so the changed answer shows that the current directory
    // is asked first, not just that either place works.
    write_file (cwd.path () / "asset/distortion.txt", "cwd\n");
    EXPECT_EQ (run_probe (exe.path (), cwd.path (), "distort", ""), cwd.folder () + "asset/distortion.txt");
}

// One call and its result: mMap pairs an id with its bit index, mBits lists the set bits in
// ascending order, and mFailure is the text of the failed condition, empty for success.
struct IdListCase {
    std::string mList;
    std::vector<std::pair<QOB::int64, QOB::int64>> mMap;
    std::vector<QOB::int64> mBits;
    std::string mFailure;
};

// In the first case id 3 sets bit 0, id 7 sets bit 2, and the repeated 3 sets bit 0 again, which
// leaves {0, 2}.
TEST (ComputeReadArrayFromJson, SetsTheMappedBits) {
    const std::vector<IdListCase> cases = {
        {"[3, 7, 3]", {{3, 0}, {7, 2}}, {0, 2}, ""},
        {"[]", {{3, 0}}, {}, ""},
        // Unknown ids and ids mapped to -1 are skipped.
        {"[3, 9, 7]", {{3, -1}, {7, 1}}, {1}, ""},
        // Text that is no integer reads as -1, which may itself be a key.
        {"[\"x\", 7]", {{7, 1}}, {1}, ""},
        {"[\"x\", {}, null]", {{-1, 3}}, {3}, ""},
        {"[\"12\"]", {{12, 0}}, {0}, ""},
        // An index beyond the width fails, keeping the bits set before it.
        {"[7, 3]", {{7, 1}, {3, 5}}, {1}, "ix >= 0 && ix < group.size ()"},
    };
    for (const IdListCase& i : cases) {
        QOB::Set<QOB::int64> index;
        for (const auto& [id, ix] : i.mMap)
            index.add (id, ix);
        // Four bits make 0 to 3 the valid indexes, so the last case, which maps id 3 to 5, fails
        // after id 7 has set bit 1.
        QOB::BitSet<> group (4);
        const QOB::JsonParser list = json (i.mList);
        // The failure is caught as text, so the bits can still be inspected after a call that
        // stopped halfway.
        const std::string failure = failed_condition (
            [&] () { ConsistencyProc::compute_read_array_from_json (list.child_list (), index, group); });
        EXPECT_EQ (failure, i.mFailure) << i.mList;
        std::vector<QOB::int64> bits;
        for (QOB::int64 j = 0; j < group.size (); j++) {
            if (group.get (j))
                bits.push_back (j);
        }
        EXPECT_EQ (bits, i.mBits) << i.mList;
    }
}

// Index 0 passes the lower bound, so it is the upper bound that fails: a group built without a
// width has no valid index.
TEST (ComputeReadArrayFromJson, UnsizedGroupFailsOnTheFirstMappedId) {
    QOB::Set<QOB::int64> index;
    index.add (3, 0);
    QOB::BitSet<> group;
    const QOB::JsonParser list = json ("[3]");
    EXPECT_EQ (
        failed_condition ([&] () { ConsistencyProc::compute_read_array_from_json (list.child_list (), index, group); }),
        "ix >= 0 && ix < group.size ()");
}

TEST (ChoosePlatformPath, LinuxFormIsUsed) {
    EXPECT_EQ (text_of (ZORV::choose_platform_path (text ("/opt/bin/Calib.dll"), text ("/opt/bin/libCalib.so"))),
               "/opt/bin/libCalib.so");
}

// The flags are the expected verdicts of two separate checks: "updown/image.jpg" is refused as a
// plain name but accepted as a relative path.
struct NameCase {
    std::string mValue;
    bool mPlainName;
    bool mRelativePath;
};

// Values from project files that become paths never leave their folder.
TEST (CheckRelativeName, RefusesWhatLeavesTheFolder) {
    // Dots count only as a whole component: "a..b" and "..." pass both checks, ".." passes
    // neither. A backslash separates like a slash, and "updown\.." is refused although it would
    // lead only back to the folder itself.
    const std::vector<NameCase> cases = {
        {"image.jpg", true, true},
        {"..image.jpg", true, true},
        {"a..b", true, true},
        {"...", true, true},
        {"updown/image.jpg", false, true},
        {"updown\\image.jpg", false, true},
        {"a/./b", false, true},
        {"", false, false},
        {".", false, true},
        {"..", false, false},
        {"/etc/passwd", false, false},
        {"\\etc", false, false},
        {"../x", false, false},
        {"updown/../../x", false, false},
        {"updown\\..", false, false},
        {"updown/", false, true},
    };
    for (const NameCase& i : cases) {
        // One log spans both checks, so the order of the two calls fixes the order of the expected
        // lines.
        ConsoleLog log;
        const std::string name = failed_condition (
            [&] () { ConsistencyProc::check_relative_name (text ("caches/upload.part3.json"), text (i.mValue)); });
        EXPECT_EQ (name, i.mPlainName ? "" : "plain_name") << i.mValue;
        const std::string path = failed_condition (
            [&] () { ConsistencyProc::check_relative_path (text ("caches/upload.part3.json"), text (i.mValue)); });
        EXPECT_EQ (path, i.mRelativePath ? "" : "relative_path") << i.mValue;
        // Each refusal adds an empty PRINT and an ERROR line: "image.jpg" expects none,
        // "updown/image.jpg" two, and ".." four, those of the name first.
        std::vector<LogLine> expected;
        if (!i.mPlainName) {
            expected.push_back ({"PRINT", ""});
            expected.push_back ({"ERROR", "refused file name : " + i.mValue + " in caches/upload.part3.json"});
        }
        if (!i.mRelativePath) {
            expected.push_back ({"PRINT", ""});
            expected.push_back ({"ERROR", "refused path : " + i.mValue + " in caches/upload.part3.json"});
        }
        EXPECT_EQ (log.lines (), expected) << i.mValue;
    }
}

} // namespace
} // namespace frame_test
