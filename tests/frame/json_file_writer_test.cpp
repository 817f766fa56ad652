// A JSON output larger than the writer's buffer: the file and the setting
// are named before the writer's own check fails, whatever piece of the
// layout the buffer runs out in, and the old file stays as it was.

#include "frame_support.hpp"

#include "project/JsonFileWriter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace frame_test {
namespace {

void write_sample (ZORV::JsonFileWriter& writer) {
    writer.open ('{');
    writer.member ("name", QOB::String<QOB::uint8> (QOB::Plain<QOB::uint8> ("a.jpg")));
    writer.member ("count", QOB::int64 (12));
    writer.name ("list");
    writer.open ('[');
    writer.element ();
    writer.writer ().write (true);
    writer.close (']');
    writer.close ('}');
}

TEST (JsonFileWriter, ATextLargerThanTheBufferNamesTheFileAndTheSetting) {
    TempFolder folder;
    const std::string wp = folder.folder ();
    const std::string path = wp + "caches/images.json";
    write_file (path, "old");
    const QOB::int64 big = 4096;
    write_json_file (ZORV::ProjectFolder (text (wp)), text (path), big, write_sample);
    const std::string whole = read_file (path);
    ASSERT_GT (whole.size (), 10u);
    write_file (path, "old");
    // Every size short of the text: the writer runs out inside a member,
    // at a line end or at a closing bracket.
    for (QOB::int64 size = 0; size < QOB::int64 (whole.size ()); size++) {
        SCOPED_TRACE (size);
        ConsoleLog log;
        const std::string condition = failed_condition (
            [&] () { write_json_file (ZORV::ProjectFolder (text (wp)), text (path), size, write_sample); });
        EXPECT_TRUE (condition == "mWrite < mStream.size ()" || condition == "rax.length () + 2 < rax.size ()")
            << condition;
        EXPECT_EQ (log.lines (), (std::vector<LogLine>{{"ERROR", "file not saved : " + path +
                                                                     " : larger than mFileWriterBufferSize (" +
                                                                     std::to_string (size) + " bytes)"}}));
        EXPECT_EQ (read_file (path), "old");
    }
    // A buffer of exactly the text's size holds it.
    ConsoleLog log;
    write_json_file (ZORV::ProjectFolder (text (wp)), text (path), QOB::int64 (whole.size ()), write_sample);
    EXPECT_EQ (read_file (path), whole);
    EXPECT_TRUE (log.lines ().empty ());
}

} // namespace
} // namespace frame_test
