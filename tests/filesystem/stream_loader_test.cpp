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
    StreamLoader r1x (text (mPath));
    EXPECT_TRUE (std::filesystem::exists (mPath));
    EXPECT_EQ (std::filesystem::file_size (mPath), 0u);
    EXPECT_EQ (take (r1x, 4), std::string (4, '\0'));
}

TEST_F (StreamLoaderTest, WritesAppendAfterTheExistingContent) {
    write_file (mPath, "old;");
    StreamLoader r1x (text (mPath));
    append (r1x, "one;");
    append (r1x, "");
    append (r1x, "two");
    r1x.flush ();
    EXPECT_EQ (read_file (mPath), "old;one;two");
}

TEST_F (StreamLoaderTest, ReadsStartAtTheBeginningAndEndInZeros) {
    write_file (mPath, "0123");
    StreamLoader r1x (text (mPath));
    append (r1x, "45");
    EXPECT_EQ (take (r1x, 3), "012");
    EXPECT_EQ (take (r1x, 5), std::string ("345") + std::string (2, '\0'));
    EXPECT_EQ (take (r1x, 4), std::string (4, '\0'));
    // A copy shares the open file and its positions.
    StreamLoader r2x = r1x;
    append (r2x, "6");
    EXPECT_EQ (take (r1x, 2), std::string ("6") + std::string (1, '\0'));
}

TEST_F (StreamLoaderTest, AFreshLoaderReadsWhatAnEarlierOneWrote) {
    {
        StreamLoader r1x (text (mPath));
        append (r1x, "kept");
    }
    StreamLoader r2x (text (mPath));
    EXPECT_EQ (take (r2x, 4), "kept");
}

TEST_F (StreamLoaderTest, FailuresOfOpeningAndOfTheSizeBound) {
    EXPECT_EQ (failed_condition ([&] () { StreamLoader (text (mFolder / "missing/stream.log")); }), "me != nullptr");
    StreamLoader r1x (text (mPath));
    const char r2x = 0;
    // Only the length is looked at before the check fails.
    const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> r3x (QOB::BUFFER_VIEW_TAG (),
                                                      reinterpret_cast<const QOB::uint8 (*)[]> (&r2x),
                                                      QOB::FileSystemProc::load_file_size ());
    EXPECT_EQ (failed_condition ([&] () { r1x.write (r3x); }), "data.size () < FileSystemProc::load_file_size ()");
    char r4x = 0;
    const QOB::Buffer<QOB::uint8, QOB::ARGC<-5>> r5x (
        QOB::BUFFER_VIEW_TAG (), reinterpret_cast<QOB::uint8 (*)[]> (&r4x), QOB::FileSystemProc::load_file_size () + 1);
    EXPECT_EQ (failed_condition ([&] () { r1x.read (r5x); }), "data.size () < FileSystemProc::load_file_size ()");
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
        const auto r1x = [&] () {
            return failed_condition ([&] () {
                StreamLoader r2x (text (mFolder / i));
                append (r2x, "line");
            });
        };
        EXPECT_EQ (test_support::run_in_child (r1x), "me != nullptr");
    }
    EXPECT_EQ (read_file (mFolder / "outside"), "kept");
    EXPECT_FALSE (std::filesystem::exists (mFolder / "none"));
}
