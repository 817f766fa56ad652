// Reading "project.json": which root members are carried over to the rewrite,
// and in what order, however many there are.

#include "qob_filesystem.hpp"
#include "frame_support.hpp"

#include "ProjectJson.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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
    const ZORV::ProjectRecord r1x =
        ZORV::read_project_json (QOB::FileSystemProc::parent_path (text (folder.folder () + "project.json")),
                                 text (folder.folder () + "project.json"), 0.5);
    std::vector<Member> ret;
    for (const ZORV::JsonMemberText& i : r1x.mOtherMembers)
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
    std::string r1x = "{";
    std::vector<Member> expected;
    for (int i = 0; i < kNames; i++) {
        add_member (r1x, member_name (i), std::to_string (i));
        expected.emplace_back (member_name (i), std::to_string (i));
    }
    // Every name again, last first, with other values.
    for (int i = kNames; i-- > 0;)
        add_member (r1x, member_name (i), "\"again\"");
    r1x += "\"protocol\":\"p\"}";
    EXPECT_EQ (carried_members (r1x), expected);
}

} // namespace
} // namespace frame_test
