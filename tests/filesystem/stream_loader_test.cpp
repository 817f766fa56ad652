// The stream loader: appending at the end, reading from the start, zeros past
// the end.

#include "filesystem_support.hpp"
#include "support/child_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

using filesystem_test::failed_condition;
using filesystem_test::read_file;
using filesystem_test::text;
using filesystem_test::write_file;
using QOB::StreamLoader;

namespace {

void append (StreamLoader& loader, const std::string& bytes) {
    loader.write (QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> (
        QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const QOB::uint8 (*)[]> (bytes.data ()), QOB::int64 (bytes.size ())));
}

std::string take (StreamLoader& loader, const std::size_t& size) {
    std::string ret (size, 'X');
    loader.read (QOB::Buffer<QOB::uint8, QOB::ARGC<-5>> (
        QOB::BUFFER_VIEW_TAG (), reinterpret_cast<QOB::uint8 (*)[]> (ret.data ()), QOB::int64 (size)));
    return ret;
}

class StreamLoaderTest : public ::testing::Test {
protected:
    filesystem_test::TempFolder mFolder;
    std::string mPath = mFolder / "stream.log";
};

} // namespace

TEST_F (StreamLoaderTest, AMissingFileIsCreatedEmpty) {
    StreamLoader loader (text (mPath));
    EXPECT_TRUE (std::filesystem::exists (mPath));
    EXPECT_EQ (std::filesystem::file_size (mPath), 0u);
    EXPECT_EQ (take (loader, 4), std::string (4, '\0'));
}

TEST_F (StreamLoaderTest, WritesAppendAfterTheExistingContent) {
    write_file (mPath, "old;");
    StreamLoader loader (text (mPath));
    append (loader, "one;");
    append (loader, "");
    append (loader, "two");
    loader.flush ();
    EXPECT_EQ (read_file (mPath), "old;one;two");
}

TEST_F (StreamLoaderTest, ReadsStartAtTheBeginningAndEndInZeros) {
    write_file (mPath, "0123");
    StreamLoader loader (text (mPath));
    append (loader, "45");
    EXPECT_EQ (take (loader, 3), "012");
    EXPECT_EQ (take (loader, 5), std::string ("345") + std::string (2, '\0'));
    EXPECT_EQ (take (loader, 4), std::string (4, '\0'));
    // A copy shares the open file and its positions.
    StreamLoader copy = loader;
    append (copy, "6");
    EXPECT_EQ (take (loader, 2), std::string ("6") + std::string (1, '\0'));
}

TEST_F (StreamLoaderTest, AFreshLoaderReadsWhatAnEarlierOneWrote) {
    {
        StreamLoader writer (text (mPath));
        append (writer, "kept");
    }
    StreamLoader reader (text (mPath));
    EXPECT_EQ (take (reader, 4), "kept");
}

TEST_F (StreamLoaderTest, FailuresOfOpeningAndOfTheSizeBound) {
    EXPECT_EQ (failed_condition ([&] () { StreamLoader (text (mFolder / "missing/stream.log")); }), "me != nullptr");
    StreamLoader loader (text (mPath));
    const char source_byte = 0;
    // Only the length is looked at before the check fails.
    const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> oversized_write (
        QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const QOB::uint8 (*)[]> (&source_byte),
        QOB::FileSystemProc::load_file_size ());
    EXPECT_EQ (failed_condition ([&] () { loader.write (oversized_write); }),
               "data.size () < FileSystemProc::load_file_size ()");
    char target_byte = 0;
    const QOB::Buffer<QOB::uint8, QOB::ARGC<-5>> oversized_read (QOB::BUFFER_VIEW_TAG (),
                                                                 reinterpret_cast<QOB::uint8 (*)[]> (&target_byte),
                                                                 QOB::FileSystemProc::load_file_size () + 1);
    EXPECT_EQ (failed_condition ([&] () { loader.read (oversized_read); }),
               "data.size () < FileSystemProc::load_file_size ()");
    EXPECT_EQ (std::filesystem::file_size (mPath), 0u);
}

// The console keeps its log in a project folder, which comes from outside:
// a link there is not followed out of it, and a named pipe or a device
// fails at once instead of blocking the open (no reader ever opens the
// pipe, so an open that waited would end the child by its time limit).
TEST_F (StreamLoaderTest, OnlyARegularFileAtThePathIsOpened) {
    write_file (mFolder / "outside", "kept");
    std::filesystem::create_symlink (mFolder / "outside", mFolder / "link.log");
    std::filesystem::create_symlink (mFolder / "none", mFolder / "dangling.log");
    std::filesystem::create_symlink ("/dev/null", mFolder / "device.log");
    ASSERT_EQ (::mkfifo ((mFolder / "pipe.log").c_str (), 0666), 0);
    for (const std::string i : {"link.log", "dangling.log", "device.log", "pipe.log"}) {
        SCOPED_TRACE (i);
        const auto open_and_append = [&] () {
            return failed_condition ([&] () {
                StreamLoader loader (text (mFolder / i));
                append (loader, "line");
            });
        };
        EXPECT_EQ (test_support::run_in_child (open_and_append), "me != nullptr");
    }
    EXPECT_EQ (read_file (mFolder / "outside"), "kept");
    EXPECT_FALSE (std::filesystem::exists (mFolder / "none"));
}
