// Reading "project.json": which root members are carried over to the rewrite,
// and in what order, however many there are.

#include "qob_filesystem.hpp"
#include "frame_support.hpp"
#include "support/child_run.hpp"

#include "project/ProjectJson.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace frame_test {
namespace {

using Member = std::pair<std::string, std::string>;

std::string text_of_units (const QOB::String<QOB::uint8>& value) {
    std::string ret;
    for (QOB::int64 i = 0; i < value.length (); i++)
        ret += char (value.get (i));
    return ret;
}

std::vector<Member> carried_members (const std::string& file_text) {
    TempFolder folder;
    write_file (folder.path () / "project.json", file_text);
    const ZORV::ProjectRecord record = ZORV::read_project_json (
        ZORV::ProjectFolder (QOB::FileSystemProc::parent_path (text (folder.folder () + "project.json"))),
        text (folder.folder () + "project.json"), 0.5);
    std::vector<Member> ret;
    for (const ZORV::JsonMemberText& i : record.mOtherMembers)
        ret.emplace_back (text_of_units (i.mName), i.mValue);
    return ret;
}

// The first member of a name is carried, where it first stood; the names that
// the writer writes itself are never carried, whichever time they come.
TEST (ProjectJsonRead, FirstMemberOfEachOtherNameIsCarriedInFileOrder) {
    const struct {
        std::string mText;
        std::vector<Member> mCarried;
    } cases[] = {
        {R"({"a":1,"b":2,"a":3})", {{"a", "1"}, {"b", "2"}}},
        {R"({"b":1,"a":[2],"b":3,"c":{},"a":5})", {{"b", "1"}, {"a", "[2]"}, {"c", "{}"}}},
        {R"({"uuid":"x","uuid":"y","c":true,"state":{},"state":1})", {{"c", "true"}}},
        {R"({"":1,"":2,"z":null})", {{"", "1"}, {"z", "null"}}},
        {R"({"a\u0062":1,"ab":2})", {{"ab", "1"}}},
        {R"({})", {}},
    };
    for (const auto& i : cases)
        EXPECT_EQ (carried_members (i.mText), i.mCarried) << i.mText;
}

std::string member_name (const int& number) {
    std::string ret = std::to_string (number);
    ret.insert (ret.begin (), 'n');
    return ret;
}

// "name": and the value's text, then a comma.
void add_member (std::string& text, const std::string& name, const std::string& value) {
    text += '"';
    text += name;
    text += "\":";
    text += value;
    text += ',';
}

TEST (ProjectJsonRead, ManyRepeatedNamesKeepTheirFirstOccurrence) {
    constexpr int kNames = 3000;
    std::string json = "{";
    std::vector<Member> expected;
    for (int i = 0; i < kNames; i++) {
        add_member (json, member_name (i), std::to_string (i));
        expected.emplace_back (member_name (i), std::to_string (i));
    }
    // Every name again, last first, with other values.
    for (int i = kNames; i-- > 0;)
        add_member (json, member_name (i), "\"again\"");
    json += "\"protocol\":\"p\"}";
    EXPECT_EQ (carried_members (json), expected);
}

// The old file is written back after the new state, so one whose text is
// not all UTF-8 is refused, naming the first byte at fault; a named pipe
// in its place is refused at once. Either way the file stays as it was.
TEST (ProjectJsonRead, RefusesAFileThatCannotBeCarriedOver) {
    TempFolder folder;
    const std::string wp = folder.folder ();
    const std::string path = wp + "project.json";
    const auto outcome = [&] () {
        return test_support::run_in_child ([&] () {
            ConsoleLog log;
            const std::string condition = failed_condition (
                [&] () { ZORV::read_project_json (ZORV::ProjectFolder (text (wp)), text (path), 0.5); });
            std::string ret;
            for (const LogLine& i : log.lines ())
                ret += i.mMessage + "; ";
            return ret + condition;
        });
    };
    const std::string invalid_bytes = "{\"uuid\":\"u\",\"description\":\"\xFF\xFE\"}";
    write_file (path, invalid_bytes);
    EXPECT_EQ (outcome (), "; refused text : not UTF-8 at offset 27 in " + path + "; valid_utf8");
    EXPECT_EQ (read_file (path), invalid_bytes);
    // Valid UTF-8 before the fault counts in bytes.
    const std::string surrogate_after_valid = "{\"description\":\"caf\xC3\xA9\xED\xA0\x80\"}";
    write_file (path, surrogate_after_valid);
    EXPECT_EQ (outcome (), "; refused text : not UTF-8 at offset 21 in " + path + "; valid_utf8");
    EXPECT_EQ (read_file (path), surrogate_after_valid);
    fs::remove (path);
    ASSERT_EQ (::mkfifo (path.c_str (), 0666), 0);
    EXPECT_EQ (outcome (), "; not a regular file : " + path + "; regular_file");
    EXPECT_TRUE (fs::is_fifo (path));
}

} // namespace
} // namespace frame_test
