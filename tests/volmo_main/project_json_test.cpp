// The project state file as the step rewrites it: the fixed layout, what is
// read from the old file, what is carried over, and that the old file is
// replaced whole or not at all. The library is skipped ("caches/vision.json"
// is there).

#include "volmo_run.hpp"

#include <gtest/gtest.h>

namespace volmo_test {
namespace {

// Runs the step on projects holding different old "project.json" files and checks, byte for byte
// in nearly every case, what it leaves under that name. Each test makes its own project, calls
// prepare before the first run, and reads the file back once the step has ended. prepare has to
// come first, because the mark it writes is what keeps the library from being called; an empty
// object is enough for that. The expected text is put together by joined and state_block, so a
// change of the layout has to be made in them and in the lists passed to them.
void prepare (const ProjectFolder& project) {
    project.enable ("full");
    project.write ("caches/vision.json", "{}");
}

// The layout: CR LF between lines, none after the last brace.
std::string joined (const std::vector<std::string>& lines) {
    std::string ret;
    // The break goes in front of each line but the first: {"{", "}"} gives "{\r\n}", and an empty
    // list gives an empty string.
    for (std::size_t i = 0; i < lines.size (); i++)
        ret += (i == 0 ? "" : "\r\n") + lines[i];
    return ret;
}

// Both arguments are pasted in as finished JSON text, so a string has to bring its own quotes: 90
// is passed as "90", an empty string as "\"\"". The result has breaks only between its own lines,
// so it can stand as one element in an outer joined call.
std::string state_block (const std::string& expect_time, const std::string& expect_time_s) {
    return joined ({",\t\"state\":{", "\t\t\"done\":false", ",\t\t\"crashed\":true",
                    ",\t\t\"expect_time\":" + expect_time, ",\t\t\"expect_time_s\":" + expect_time_s,
                    ",\t\t\"progress\":0.6", "\t}"});
}

TEST (VOLMOMainProjectJson, MissingFileIsWrittenWithDefaults) {
    const ProjectFolder project;
    prepare (project);
    ASSERT_EQ (run_step (project.project ()).mExitCode, 0);
    EXPECT_EQ (project.read ("project.json"),
               joined ({"{", "\t\"protocol\":\"\"", ",\t\"version\":\"\"", ",\t\"uuid\":\"\"", ",\t\"sceneNum\":\"\"",
                        ",\t\"dataSource\":\"\"", ",\t\"create_time\":0", ",\t\"create_time_s\":\"\"",
                        state_block ("0", "\"\""), "}"}));
}

TEST (VOLMOMainProjectJson, RewriteKeepsTheFieldsAndCarriesTheOtherMembers) {
    const ProjectFolder project;
    prepare (project);
    // The input departs from the written form on purpose: a byte order mark, a needless escape of
    // the apostrophe, a plus sign, TRUE in capitals, numbers and strings swapped, and two names
    // given twice.
    project.write ("project.json",
                   "\xEF\xBB\xBF{ \"uuid\" : \"u-1\", \"description\":\"say \\\"hi\\\" it\\'s a\\\\b/c\\td\\ne\","
                   " \"protocol\":\"p\", \"sceneNum\":12, \"create_time\":\"1767225600\","
                   " \"version\":\"v\", \"state\":{\"done\":true,\"crashed\":false,\"progress\":0.4,"
                   "\"expect_time\":\"90\",\"expect_time_s\":\"1\xC3\xA9 min\",\"stage\":2},"
                   " \"category\":\"flat\", \"tags\":[\"a\",{\"k\":TRUE,\"z\":null}], \"empty\":{}, \"none\":[],"
                   " \"size\":+5, \"ratio\":1.5e3, \"uuid\":\"second\", \"dataSource\":[1], \"tags\":\"second\"}");
    ASSERT_EQ (run_step (project.project ()).mExitCode, 0);
    // Known fields come first in fixed order and type: sceneNum 12 becomes "12", create_time
    // "1767225600" loses its quotes, and the array in dataSource gives an empty string. In the
    // state only the two expected times survive; done, crashed and progress are set anew and stage
    // is dropped. Other members follow in their old order, and of a repeated name the first value
    // wins, so uuid stays "u-1".
    EXPECT_EQ (project.read ("project.json"), joined ({"{",
                                                       "\t\"protocol\":\"p\"",
                                                       ",\t\"version\":\"v\"",
                                                       ",\t\"uuid\":\"u-1\"",
                                                       ",\t\"sceneNum\":\"12\"",
                                                       ",\t\"dataSource\":\"\"",
                                                       ",\t\"create_time\":1767225600",
                                                       ",\t\"create_time_s\":\"\"",
                                                       state_block ("90", "\"1\xC3\xA9 min\""),
                                                       ",\t\"description\":\"say \\\"hi\\\" it's a\\\\b\\/c\\td\\ne\"",
                                                       ",\t\"category\":\"flat\"",
                                                       ",\t\"tags\":[",
                                                       "\t\t\"a\"",
                                                       ",\t\t{",
                                                       "\t\t\t\"k\":true",
                                                       ",\t\t\t\"z\":null",
                                                       "\t\t}",
                                                       "\t]",
                                                       ",\t\"empty\":{}",
                                                       ",\t\"none\":[]",
                                                       ",\t\"size\":5",
                                                       ",\t\"ratio\":1.5e3",
                                                       "}"}));
}

// Running again on the result changes nothing.
TEST (VOLMOMainProjectJson, SecondRunWritesTheSameBytes) {
    const ProjectFolder project;
    prepare (project);
    project.write ("project.json", "{\"protocol\":\"p\",\"extra\":{\"a\":[1,2]},\"state\":{\"expect_time\":5}}");
    ASSERT_EQ (run_step (project.project ()).mExitCode, 0);
    // The comparison is with the first run's output, not the input, since the first run already
    // reorders members and adds defaults.
    const std::string first_bytes = project.read ("project.json");
    ASSERT_EQ (run_step (project.project ()).mExitCode, 0);
    EXPECT_EQ (project.read ("project.json"), first_bytes);
}

// The new file is renamed over the old one: a second name of the old file
// still holds the old bytes, and no temporary file is left.
TEST (VOLMOMainProjectJson, OldFileIsReplacedWhole) {
    const ProjectFolder project;
    prepare (project);
    project.write ("project.json", "{\"uuid\":\"old\"}");
    // A write in place would show through both names, as they share one inode; a rename moves only
    // "project.json" to a new one.
    fs::create_hard_link (project.project () / "project.json", project.project () / "project.old.json");
    ASSERT_EQ (run_step (project.project ()).mExitCode, 0);
    EXPECT_EQ (project.read ("project.old.json"), "{\"uuid\":\"old\"}");
    EXPECT_NE (project.read ("project.json").find ("\"uuid\":\"old\""), std::string::npos);
    EXPECT_FALSE (same_inode (project.project () / "project.json", project.project () / "project.old.json"));
    // The list is exact, so a leftover temporary under whatever name fails the test.
    EXPECT_EQ (folder_names (project.project ()),
               (std::vector<std::string>{"caches", "console.log", "project.json", "project.old.json", "results"}));
}

// A failure while reading or building the text leaves the old file as it was.
TEST (VOLMOMainProjectJson, FailureLeavesTheOldFile) {
    struct CASE {
        std::string mProject;
        std::string mSetting;
    };
    // A text cut off after a colon, an empty file, which unlike a missing one is an error, and a
    // sound text where the setting alone makes the run fail.
    for (const CASE& i : {
             CASE{"{\"uuid\":", ""},
             CASE{"", ""},
             CASE{"{\"uuid\":\"u\"}", "<_Quorlane><VOLMOMainProcess><mFileWriterBufferSize value=\"16\"/>"
                                      "</VOLMOMainProcess></_Quorlane>"},
         }) {
        SCOPED_TRACE (i.mProject);
        const ProjectFolder project;
        prepare (project);
        project.write ("project.json", i.mProject);
        if (!i.mSetting.empty ())
            project.write ("setting.xml", i.mSetting);
        const RunResult run = run_step (project.project ());
        EXPECT_EQ (run.mExitCode, 1);
        EXPECT_NE (run.mStderr.find ("dynamic_assert failed : "), std::string::npos);
        EXPECT_EQ (project.read ("project.json"), i.mProject);
        std::vector<std::string> expected_names = {"caches", "console.log", "project.json", "results"};
        // Appending keeps the list in name order, as "setting.xml" sorts after "results".
        if (!i.mSetting.empty ())
            expected_names.push_back ("setting.xml");
        EXPECT_EQ (folder_names (project.project ()), expected_names);
    }
}

} // namespace
} // namespace volmo_test
