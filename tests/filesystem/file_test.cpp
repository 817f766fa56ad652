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

// Reads through the library and hands the bytes back as a std::string, so that tests can compare
// them with EXPECT_EQ.
std::string load (const std::string& path) {
    const QOB::Buffer<QOB::uint8> loaded = FileSystemProc::load_file (text (path));
    // An empty buffer has no element 0 to take the address of, so it is answered before the line
    // below.
    if (loaded.size () == 0)
        return std::string ();
    // The length is passed explicitly: a zero byte inside the data does not end the string.
    return std::string (reinterpret_cast<const char*> (&loaded.get (0)), std::size_t (loaded.size ()));
}

// The buffer is built over content's own characters from a pointer and a length, so content has to
// stay alive and unchanged until save_file returns. Going by length also lets zero bytes through.
void save (const std::string& path, const std::string& content) {
    const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> view (QOB::BUFFER_VIEW_TAG (),
                                                       reinterpret_cast<const QOB::uint8 (*)[]> (content.data ()),
                                                       QOB::int64 (content.size ()));
    FileSystemProc::save_file (text (path), view);
}

// The names in the folder, so that a test sees any temporary file left over.
std::size_t entries_of (const std::string& folder) {
    std::size_t ret = 0;
    // The iterator does not descend and skips "." and "..", so a subfolder counts as one entry
    // whatever it holds.
    for (const auto& i : std::filesystem::directory_iterator (folder)) {
        (void)i;
        ret++;
    }
    return ret;
}

// GoogleTest builds a new fixture object for each test, so each one starts in an empty folder of
// its own. The exact entry counts below rely on that.
class FileTest : public ::testing::Test {
protected:
    filesystem_test::TempFolder mFolder;
};

} // namespace

TEST_F (FileTest, SaveThenLoadKeepsEveryByte) {
    const std::string file = mFolder / "data.bin";
    std::string content;
    // 7 shares no factor with 256, so the low byte of i * 7 runs through all 256 values before
    // repeating, zero included. 70000 bytes also go past 65536, so a length cut to 16 bits would
    // show.
    for (int i = 0; i < 70000; i++)
        content.push_back (char (i * 7));
    save (file, content);
    EXPECT_EQ (load (file), content);
    // The file is read a second time without the library, since a fault that save and load share
    // would cancel out in the round trip above.
    EXPECT_EQ (read_file (file), content);
}

TEST_F (FileTest, EmptyFileAndEmptyBuffer) {
    const std::string file = mFolder / "empty";
    // Zero bytes still have to make a file, and loading it gives a buffer of size 0 rather than a
    // failure.
    save (file, "");
    EXPECT_TRUE (std::filesystem::exists (file));
    EXPECT_EQ (std::filesystem::file_size (file), 0u);
    EXPECT_EQ (FileSystemProc::load_file (text (file)).size (), 0);
}

TEST_F (FileTest, SaveReplacesTheWholeFileAndKeepsItsPermissions) {
    const std::string file = mFolder / "out.json";
    // The old content, 18 characters, is longer than the new, so a save that overwrote in place
    // without truncating would leave a visible tail.
    write_file (file, "a long old content");
    ::chmod (file.c_str (), 0640);
    save (file, "new");
    EXPECT_EQ (read_file (file), "new");
    struct stat status {};
    ASSERT_EQ (::stat (file.c_str (), &status), 0);
    // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky
    // bits.
    EXPECT_EQ (status.st_mode & 07777, 0640u);
    // Nothing but the file itself: the temporary file was renamed over it.
    EXPECT_EQ (entries_of (mFolder.path ()), 1u);
}

// A link in the file's place may lead anywhere: the save replaces the link
// itself and never writes through it, dangling or not.
TEST_F (FileTest, SaveReplacesASymbolicLinkAndLeavesItsTarget) {
    std::filesystem::create_directory (mFolder / "real");
    write_file (mFolder / "real/file", "old");
    std::filesystem::create_symlink (mFolder / "real/file", mFolder / "link");
    // Nothing ever creates real/none, so this link has no target from the start.
    std::filesystem::create_symlink (mFolder / "real/none", mFolder / "dangling");
    save (mFolder / "link", "new");
    save (mFolder / "dangling", "made");
    // is_symlink looks at the name itself, while read_file would follow a link; only both checks
    // together show that a regular file now stands here.
    EXPECT_FALSE (std::filesystem::is_symlink (mFolder / "link"));
    EXPECT_EQ (read_file (mFolder / "link"), "new");
    EXPECT_EQ (read_file (mFolder / "real/file"), "old");
    EXPECT_EQ (read_file (mFolder / "dangling"), "made");
    // Writing through the dangling link would have created this file.
    EXPECT_FALSE (std::filesystem::exists (mFolder / "real/none"));
    // Only real/file is there: no temporary file was left in the folder the links lead to either.
    EXPECT_EQ (entries_of (mFolder / "real"), 1u);
}

TEST_F (FileTest, SaveTakesEveryNameTheFolderTakes) {
    // 255 bytes is the longest single name the usual Linux file systems accept. A temporary name
    // made by adding to the file's own name would be too long here, though the file itself is
    // allowed.
    const std::string file = mFolder / std::string (255, 'n');
    save (file, "long");
    EXPECT_EQ (read_file (file), "long");
}

TEST_F (FileTest, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
    const std::string target = mFolder / "target";
    // A regular file cannot be renamed over a folder, so this save can only fail at its end, when
    // a temporary file could already exist.
    std::filesystem::create_directory (target);
    write_file (target + "/inside", "kept");
    EXPECT_EQ (failed_condition ([&] () { save (target, "data"); }), "file_saved");
    EXPECT_TRUE (std::filesystem::is_directory (target));
    EXPECT_EQ (read_file (target + "/inside"), "kept");
    // The one entry is target itself; a temporary file left beside it would make two.
    EXPECT_EQ (entries_of (mFolder.path ()), 1u);
}

TEST_F (FileTest, MissingFilesAndFoldersFailToOpen) {
    // The expected strings are the text of the library's own checks, so rewording a condition or
    // renaming its variable there breaks these tests.
    EXPECT_EQ (failed_condition ([&] () { load (mFolder / "missing"); }), "me != nullptr");
    // A save does not create missing parent folders; the next check confirms that not even the
    // first level appeared.
    EXPECT_EQ (failed_condition ([&] () { save (mFolder / "no/such/folder.txt", "x"); }), "me != nullptr");
    EXPECT_FALSE (std::filesystem::exists (mFolder / "no"));
    // A string without a buffer fails on the string's own check, not on the one for opening the
    // file.
    EXPECT_EQ (failed_condition ([] () { FileSystemProc::load_file (QOB::String<char> ()); }), "mString.size () > 0");
}

TEST_F (FileTest, DataAtTheSizeBoundFailsBeforeTheFileIsTouched) {
    const std::string file = mFolder / "huge";
    // One real byte stands behind a view that claims load_file_size () of them, so no huge
    // allocation is needed.
    const char byte = 0;
    // Only the length is looked at before the check fails.
    const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> oversized (
        QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const QOB::uint8 (*)[]> (&byte), FileSystemProc::load_file_size ());
    // The comparison is strict: a size equal to the bound already fails, and the largest size that
    // passes is one less.
    EXPECT_EQ (failed_condition ([&] () { FileSystemProc::save_file (text (file), oversized); }),
               "data.size () < load_file_size ()");
    EXPECT_FALSE (std::filesystem::exists (file));
}

TEST_F (FileTest, FindFileSeesFilesOnly) {
    write_file (mFolder / "file", "x");
    EXPECT_TRUE (FileSystemProc::find_file (text (mFolder / "file")));
    // An existing folder gives the same answer as a missing name, so false does not mean that the
    // name is free.
    EXPECT_FALSE (FileSystemProc::find_file (text (mFolder.path ())));
    EXPECT_FALSE (FileSystemProc::find_file (text (mFolder / "missing")));
}

TEST_F (FileTest, EraseFileRemovesFilesAndReportsNothingElse) {
    write_file (mFolder / "file", "x");
    FileSystemProc::erase_file (text (mFolder / "file"));
    EXPECT_FALSE (std::filesystem::exists (mFolder / "file"));
    // The file is already gone: erasing a missing name passes without a failure.
    FileSystemProc::erase_file (text (mFolder / "file"));
    std::filesystem::create_directory (mFolder / "folder");
    // A folder is neither removed nor reported, so a caller who needs to know has to look
    // afterwards.
    FileSystemProc::erase_file (text (mFolder / "folder"));
    EXPECT_TRUE (std::filesystem::is_directory (mFolder / "folder"));
}

TEST_F (FileTest, MoveFileReplacesTheDestination) {
    write_file (mFolder / "new", "new");
    write_file (mFolder / "old", "old");
    // The destination comes first and the source second, the reverse of std::filesystem::rename.
    FileSystemProc::move_file (text (mFolder / "old"), text (mFolder / "new"));
    EXPECT_EQ (read_file (mFolder / "old"), "new");
    EXPECT_FALSE (std::filesystem::exists (mFolder / "new"));
}

TEST_F (FileTest, MoveFileWithoutSourceKeepsTheDestination) {
    write_file (mFolder / "old", "old");
    // The missing source raises no failure, and the destination must not be removed ahead of the
    // move, or its content would be lost here.
    FileSystemProc::move_file (text (mFolder / "old"), text (mFolder / "missing"));
    EXPECT_EQ (read_file (mFolder / "old"), "old");
}

TEST_F (FileTest, LinkFileMakesASecondNameOfTheSameFile) {
    write_file (mFolder / "cache", "result");
    // The new name comes first, the existing file second.
    FileSystemProc::link_file (text (mFolder / "link"), text (mFolder / "cache"));
    EXPECT_EQ (read_file (mFolder / "link"), "result");
    EXPECT_TRUE (FileSystemProc::identical_file (text (mFolder / "link"), text (mFolder / "cache")));
    // A copy would pass the content check but leave the count at 1; two names of one file give 2.
    EXPECT_EQ (std::filesystem::hard_link_count (mFolder / "cache"), 2u);
}

TEST_F (FileTest, LinkFileFailsOntoAFileAndWhenNoLinkIsMade) {
    write_file (mFolder / "cache", "result");
    write_file (mFolder / "taken", "other");
    // The two failures differ in their condition: a name already taken is caught by one check, a
    // link that could not be made by the other.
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
    // Both files hold the same bytes, so a comparison of contents would wrongly call them
    // identical.
    write_file (mFolder / "a", "same");
    write_file (mFolder / "b", "same");
    EXPECT_TRUE (FileSystemProc::identical_file (text (mFolder / "a"), text (mFolder / "a")));
    // Another spelling of the same path still leads to the same file, so comparing the path
    // strings would not do.
    EXPECT_TRUE (FileSystemProc::identical_file (text (mFolder / "a"), text (mFolder.path () + "//./a")));
    EXPECT_FALSE (FileSystemProc::identical_file (text (mFolder / "a"), text (mFolder / "b")));
    // Either side missing, or a folder, is no file: false, not a failure.
    EXPECT_FALSE (FileSystemProc::identical_file (text (mFolder / "a"), text (mFolder / "missing")));
    EXPECT_FALSE (FileSystemProc::identical_file (text (mFolder / "missing"), text (mFolder / "a")));
    // Even a folder compared with itself is false.
    EXPECT_FALSE (FileSystemProc::identical_file (text (mFolder.path ()), text (mFolder.path ())));
}

TEST_F (FileTest, BuildDirectoryCreatesEveryMissingLevel) {
    FileSystemProc::build_directory (text (mFolder / "a/b/c"));
    EXPECT_TRUE (std::filesystem::is_directory (mFolder / "a/b/c"));
    write_file (mFolder / "a/b/c/kept", "x");
    // The same folders again, with mixed separators and a trailing one: existing levels are
    // accepted and their contents stay.
    FileSystemProc::build_directory (text (mFolder / "a\\b/c/"));
    EXPECT_EQ (read_file (mFolder / "a/b/c/kept"), "x");
    // ".." cancels y before anything is created, so only x and z are made. Creating level by level
    // as written would leave x/y behind.
    FileSystemProc::build_directory (text (mFolder.path () + "/x/./y/../z"));
    EXPECT_TRUE (std::filesystem::is_directory (mFolder / "x/z"));
    EXPECT_FALSE (std::filesystem::exists (mFolder / "x/y"));
}

TEST_F (FileTest, BuildDirectoryOfARelativePathWorksFromTheCurrentDirectory) {
    // Declared in the test body, it is destroyed before the fixture, so the previous directory is
    // restored before the temporary folder is removed.
    const filesystem_test::WorkingDirectory inside (mFolder.path ());
    FileSystemProc::build_directory (text ("rel/one"));
    FileSystemProc::build_directory (text ("./dot/two"));
    EXPECT_TRUE (std::filesystem::is_directory (mFolder / "rel/one"));
    EXPECT_TRUE (std::filesystem::is_directory (mFolder / "dot/two"));
}

TEST_F (FileTest, BuildDirectoryFailsWhenTheFolderCannotBeMade) {
    // A regular file stands where a parent folder is needed, so sub cannot be created under it.
    write_file (mFolder / "file", "x");
    EXPECT_EQ (failed_condition ([&] () { FileSystemProc::build_directory (text (mFolder / "file/sub")); }), "folder_created");
    EXPECT_FALSE (std::filesystem::exists (mFolder / "file/sub"));
    EXPECT_EQ (read_file (mFolder / "file"), "x");
    // text ("") still allocates room for one character, while the next case has no buffer at all;
    // both have length 0 and fail the same check.
    EXPECT_EQ (failed_condition ([] () { FileSystemProc::build_directory (text ("")); }), "r2x.length () >= 1");
    EXPECT_EQ (failed_condition ([] () { FileSystemProc::build_directory (QOB::String<char> ()); }),
               "r2x.length () >= 1");
}
