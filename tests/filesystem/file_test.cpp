// Whole-file loads and saves, erasing, moving, hard links, folder creation
// and file identity.

#include "filesystem_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

using filesystem_test::failed_condition;
using filesystem_test::read_file;
using filesystem_test::text;
using filesystem_test::write_file;
using QOB::FileSystemProc;

namespace {

std::string load (const std::string& path) {
    const QOB::Buffer<QOB::uint8> r1x = FileSystemProc::load_file (text (path));
    if (r1x.size () == 0)
        return std::string ();
    return std::string (reinterpret_cast<const char*> (&r1x.get (0)), std::size_t (r1x.size ()));
}

void save (const std::string& path, const std::string& content) {
    const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> r1x (QOB::BUFFER_VIEW_TAG (),
                                                      reinterpret_cast<const QOB::uint8 (*)[]> (content.data ()),
                                                      QOB::int64 (content.size ()));
    FileSystemProc::save_file (text (path), r1x);
}

// The names in the folder, so that a test sees any temporary file left over.
std::size_t entries_of (const std::string& folder) {
    std::size_t ret = 0;
    for (const auto& i : std::filesystem::directory_iterator (folder)) {
        (void)i;
        ret++;
    }
    return ret;
}

class FileTest : public ::testing::Test {
protected:
    filesystem_test::TempFolder mFolder;
};

} // namespace

TEST_F (FileTest, SaveThenLoadKeepsEveryByte) {
    const std::string r1x = mFolder / "data.bin";
    std::string r2x;
    for (int i = 0; i < 70000; i++)
        r2x.push_back (char (i * 7));
    save (r1x, r2x);
    EXPECT_EQ (load (r1x), r2x);
    EXPECT_EQ (read_file (r1x), r2x);
}

TEST_F (FileTest, EmptyFileAndEmptyBuffer) {
    const std::string r1x = mFolder / "empty";
    save (r1x, "");
    EXPECT_TRUE (std::filesystem::exists (r1x));
    EXPECT_EQ (std::filesystem::file_size (r1x), 0u);
    EXPECT_EQ (FileSystemProc::load_file (text (r1x)).size (), 0);
}

TEST_F (FileTest, SaveReplacesTheWholeFileAndKeepsItsPermissions) {
    const std::string r1x = mFolder / "out.json";
    write_file (r1x, "a long old content");
    ::chmod (r1x.c_str (), 0640);
    save (r1x, "new");
    EXPECT_EQ (read_file (r1x), "new");
    struct stat r2x {};
    ASSERT_EQ (::stat (r1x.c_str (), &r2x), 0);
    EXPECT_EQ (r2x.st_mode & 07777, 0640u);
    // Nothing but the file itself: the temporary file was renamed over it.
    EXPECT_EQ (entries_of (mFolder.path ()), 1u);
}

// A link in the file's place may lead anywhere: the save replaces the link
// itself and never writes through it, dangling or not.
TEST_F (FileTest, SaveReplacesASymbolicLinkAndLeavesItsTarget) {
    std::filesystem::create_directory (mFolder / "real");
    write_file (mFolder / "real/file", "old");
    std::filesystem::create_symlink (mFolder / "real/file", mFolder / "link");
    std::filesystem::create_symlink (mFolder / "real/none", mFolder / "dangling");
    save (mFolder / "link", "new");
    save (mFolder / "dangling", "made");
    EXPECT_FALSE (std::filesystem::is_symlink (mFolder / "link"));
    EXPECT_EQ (read_file (mFolder / "link"), "new");
    EXPECT_EQ (read_file (mFolder / "real/file"), "old");
    EXPECT_EQ (read_file (mFolder / "dangling"), "made");
    EXPECT_FALSE (std::filesystem::exists (mFolder / "real/none"));
    EXPECT_EQ (entries_of (mFolder / "real"), 1u);
}

TEST_F (FileTest, SaveTakesEveryNameTheFolderTakes) {
    const std::string r1x = mFolder / std::string (255, 'n');
    save (r1x, "long");
    EXPECT_EQ (read_file (r1x), "long");
}

TEST_F (FileTest, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
    const std::string r1x = mFolder / "target";
    std::filesystem::create_directory (r1x);
    write_file (r1x + "/inside", "kept");
    EXPECT_EQ (failed_condition ([&] () { save (r1x, "data"); }), "file_saved");
    EXPECT_TRUE (std::filesystem::is_directory (r1x));
    EXPECT_EQ (read_file (r1x + "/inside"), "kept");
    EXPECT_EQ (entries_of (mFolder.path ()), 1u);
}

TEST_F (FileTest, MissingFilesAndFoldersFailToOpen) {
    EXPECT_EQ (failed_condition ([&] () { load (mFolder / "missing"); }), "me != nullptr");
    EXPECT_EQ (failed_condition ([&] () { save (mFolder / "no/such/folder.txt", "x"); }), "me != nullptr");
    EXPECT_FALSE (std::filesystem::exists (mFolder / "no"));
    EXPECT_EQ (failed_condition ([] () { FileSystemProc::load_file (QOB::String<char> ()); }), "mString.size () > 0");
}

TEST_F (FileTest, DataAtTheSizeBoundFailsBeforeTheFileIsTouched) {
    const std::string r1x = mFolder / "huge";
    const char r2x = 0;
    // Only the length is looked at before the check fails.
    const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> r3x (
        QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const QOB::uint8 (*)[]> (&r2x), FileSystemProc::load_file_size ());
    EXPECT_EQ (failed_condition ([&] () { FileSystemProc::save_file (text (r1x), r3x); }),
               "data.size () < load_file_size ()");
    EXPECT_FALSE (std::filesystem::exists (r1x));
}

TEST_F (FileTest, FindFileSeesFilesOnly) {
    write_file (mFolder / "file", "x");
    EXPECT_TRUE (FileSystemProc::find_file (text (mFolder / "file")));
    EXPECT_FALSE (FileSystemProc::find_file (text (mFolder.path ())));
    EXPECT_FALSE (FileSystemProc::find_file (text (mFolder / "missing")));
}

TEST_F (FileTest, EraseFileRemovesFilesAndReportsNothingElse) {
    write_file (mFolder / "file", "x");
    FileSystemProc::erase_file (text (mFolder / "file"));
    EXPECT_FALSE (std::filesystem::exists (mFolder / "file"));
    FileSystemProc::erase_file (text (mFolder / "file"));
    std::filesystem::create_directory (mFolder / "folder");
    FileSystemProc::erase_file (text (mFolder / "folder"));
    EXPECT_TRUE (std::filesystem::is_directory (mFolder / "folder"));
}

TEST_F (FileTest, MoveFileReplacesTheDestination) {
    write_file (mFolder / "new", "new");
    write_file (mFolder / "old", "old");
    FileSystemProc::move_file (text (mFolder / "old"), text (mFolder / "new"));
    EXPECT_EQ (read_file (mFolder / "old"), "new");
    EXPECT_FALSE (std::filesystem::exists (mFolder / "new"));
}

TEST_F (FileTest, MoveFileWithoutSourceKeepsTheDestination) {
    write_file (mFolder / "old", "old");
    FileSystemProc::move_file (text (mFolder / "old"), text (mFolder / "missing"));
    EXPECT_EQ (read_file (mFolder / "old"), "old");
}

TEST_F (FileTest, LinkFileMakesASecondNameOfTheSameFile) {
    write_file (mFolder / "cache", "result");
    FileSystemProc::link_file (text (mFolder / "link"), text (mFolder / "cache"));
    EXPECT_EQ (read_file (mFolder / "link"), "result");
    EXPECT_TRUE (FileSystemProc::identical_file (text (mFolder / "link"), text (mFolder / "cache")));
    EXPECT_EQ (std::filesystem::hard_link_count (mFolder / "cache"), 2u);
}

TEST_F (FileTest, LinkFileFailsOntoAFileAndWhenNoLinkIsMade) {
    write_file (mFolder / "cache", "result");
    write_file (mFolder / "taken", "other");
    EXPECT_EQ (
        failed_condition ([&] () { FileSystemProc::link_file (text (mFolder / "taken"), text (mFolder / "cache")); }),
        "!r1x");
    EXPECT_EQ (read_file (mFolder / "taken"), "other");
    EXPECT_EQ (
        failed_condition ([&] () { FileSystemProc::link_file (text (mFolder / "link"), text (mFolder / "missing")); }),
        "file_linked");
    EXPECT_FALSE (std::filesystem::exists (mFolder / "link"));
}

TEST_F (FileTest, IdenticalFileComparesFileIdentity) {
    write_file (mFolder / "a", "same");
    write_file (mFolder / "b", "same");
    EXPECT_TRUE (FileSystemProc::identical_file (text (mFolder / "a"), text (mFolder / "a")));
    EXPECT_TRUE (FileSystemProc::identical_file (text (mFolder / "a"), text (mFolder.path () + "//./a")));
    EXPECT_FALSE (FileSystemProc::identical_file (text (mFolder / "a"), text (mFolder / "b")));
    // Either side missing, or a folder, is no file: false, not a failure.
    EXPECT_FALSE (FileSystemProc::identical_file (text (mFolder / "a"), text (mFolder / "missing")));
    EXPECT_FALSE (FileSystemProc::identical_file (text (mFolder / "missing"), text (mFolder / "a")));
    EXPECT_FALSE (FileSystemProc::identical_file (text (mFolder.path ()), text (mFolder.path ())));
}

TEST_F (FileTest, BuildDirectoryCreatesEveryMissingLevel) {
    FileSystemProc::build_directory (text (mFolder / "a/b/c"));
    EXPECT_TRUE (std::filesystem::is_directory (mFolder / "a/b/c"));
    write_file (mFolder / "a/b/c/kept", "x");
    FileSystemProc::build_directory (text (mFolder / "a\\b/c/"));
    EXPECT_EQ (read_file (mFolder / "a/b/c/kept"), "x");
    FileSystemProc::build_directory (text (mFolder.path () + "/x/./y/../z"));
    EXPECT_TRUE (std::filesystem::is_directory (mFolder / "x/z"));
    EXPECT_FALSE (std::filesystem::exists (mFolder / "x/y"));
}

TEST_F (FileTest, BuildDirectoryOfARelativePathWorksFromTheCurrentDirectory) {
    const filesystem_test::WorkingDirectory r1x (mFolder.path ());
    FileSystemProc::build_directory (text ("rel/one"));
    FileSystemProc::build_directory (text ("./dot/two"));
    EXPECT_TRUE (std::filesystem::is_directory (mFolder / "rel/one"));
    EXPECT_TRUE (std::filesystem::is_directory (mFolder / "dot/two"));
}

TEST_F (FileTest, BuildDirectoryFailsWhenTheFolderCannotBeMade) {
    write_file (mFolder / "file", "x");
    EXPECT_EQ (failed_condition ([&] () { FileSystemProc::build_directory (text (mFolder / "file/sub")); }), "folder_created");
    EXPECT_FALSE (std::filesystem::exists (mFolder / "file/sub"));
    EXPECT_EQ (read_file (mFolder / "file"), "x");
    EXPECT_EQ (failed_condition ([] () { FileSystemProc::build_directory (text ("")); }), "r2x.length () >= 1");
    EXPECT_EQ (failed_condition ([] () { FileSystemProc::build_directory (QOB::String<char> ()); }),
               "r2x.length () >= 1");
}
