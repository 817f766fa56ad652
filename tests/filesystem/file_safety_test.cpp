// The file operations on folders that come from outside: a save that cannot
// be made says why, a load never blocks on a special file, filing a result
// never loses the only copy, and a folder that cannot be made names the
// reason of the level that failed.

#include "filesystem_support.hpp"
#include "support/child_run.hpp"
#include "support/console_log.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

using filesystem_test::failed_condition;
using filesystem_test::read_file;
using filesystem_test::text;
using filesystem_test::write_file;
using QOB::FileSystemProc;
using test_support::ChildOptions;
using test_support::ConsoleLog;
using test_support::folder_names;
using test_support::run_in_child;
using test_support::same_inode;

void save (const std::string& path, const std::string& content) {
    const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> view (QOB::BUFFER_VIEW_TAG (),
                                                       reinterpret_cast<const QOB::uint8 (*)[]> (content.data ()),
                                                       QOB::int64 (content.size ()));
    FileSystemProc::save_file (text (path), view);
}

std::string load (const std::string& path) {
    const QOB::Buffer<QOB::uint8> loaded = FileSystemProc::load_file (text (path));
    if (loaded.size () == 0)
        return std::string ();
    return std::string (reinterpret_cast<const char*> (&loaded.get (0)), std::size_t (loaded.size ()));
}

// What a call left in the console log, then the condition it failed ("" when
// it did not fail).
std::string logged_outcome (const std::function<void ()>& call) {
    const ConsoleLog console;
    const std::string condition = failed_condition (call);
    return console.text () + "failed: " + condition;
}

// The same in a child bounded in time, as the unprivileged user if asked.
std::string child_outcome (const std::function<void ()>& call, const bool& unprivileged = false) {
    return run_in_child ([&] () { return logged_outcome (call); }, ChildOptions{30, unprivileged});
}

class FileSafety : public ::testing::Test {
protected:
    // An unprivileged child must reach the folder.
    void open_folder () { test_support::open_to_everyone (mFolder.path ()); }

    filesystem_test::TempFolder mFolder;
};

// Each step that fails names the path and the system's reason, and leaves
// no temporary file behind.
TEST_F (FileSafety, AFailedSaveSaysWhy) {
    const struct {
        std::string mName;
        std::string mReason;
        std::string mCondition;
        bool mUnprivileged;
    } cases[] = {
        // The temporary file cannot be made: no folder, or no right to it.
        {"missing/out.json", "No such file or directory", "me != nullptr", false},
        {"locked/out.json", "Permission denied", "me != nullptr", true},
        // The rename fails: a folder in the file's place.
        {"folder", "Is a directory", "file_saved", false},
    };
    const bool modes_bind = test_support::modes_bite ();
    fs::create_directories (mFolder / "locked");
    fs::create_directories (mFolder / "folder/inside");
    open_folder ();
    fs::permissions (mFolder / "locked", fs::perms (0555));
    for (const auto& i : cases) {
        SCOPED_TRACE (i.mName);
        // Where modes do not bite for this user, a read-only folder proves
        // nothing.
        if (i.mUnprivileged && !modes_bind)
            continue;
        const std::string path = mFolder / i.mName;
        const std::string expected =
            "[ERROR] file not saved : " + path + " : " + i.mReason + "\nfailed: " + i.mCondition;
        EXPECT_EQ (child_outcome ([&] () { save (path, "data"); }, i.mUnprivileged), expected);
    }
    EXPECT_EQ (folder_names (mFolder.path ()), (std::vector<std::string>{"folder", "locked"}));
    EXPECT_TRUE (folder_names (mFolder / "locked").empty ());
    EXPECT_EQ (folder_names (mFolder / "folder"), std::vector<std::string>{"inside"});
}

// Only a regular file is read, through a link too; a named pipe, a device
// and a folder fail at once (no writer ever opens the pipe).
TEST_F (FileSafety, LoadReadsOnlyARegularFile) {
    write_file (mFolder / "file", "content");
    fs::create_symlink (mFolder / "file", mFolder / "link");
    ASSERT_EQ (::mkfifo ((mFolder / "pipe").c_str (), 0666), 0);
    fs::create_symlink ("/dev/null", mFolder / "device");
    fs::create_directories (mFolder / "folder");
    EXPECT_EQ (load (mFolder / "link"), "content");
    for (const std::string i : {"pipe", "device", "folder"}) {
        SCOPED_TRACE (i);
        EXPECT_EQ (run_in_child ([&] () { return failed_condition ([&] () { load (mFolder / i); }); }), "regular_file");
    }
}

// The settings loader compares its copies by identity: a pipe among them
// must not stop the comparison.
TEST_F (FileSafety, IdentityOfANamedPipeNeverBlocks) {
    write_file (mFolder / "file", "x");
    ASSERT_EQ (::mkfifo ((mFolder / "pipe").c_str (), 0666), 0);
    const auto identity_of_pipe = [&] () {
        return std::to_string (FileSystemProc::identical_file (text (mFolder / "pipe"), text (mFolder / "file")));
    };
    EXPECT_EQ (run_in_child (identity_of_pipe), "0");
}

class Relink : public FileSafety {
protected:
    Relink () {
        write_file (mFolder / "caches/videos/a.mp4", "video");
        fs::create_directories (mFolder / "results/videos");
    }

    void relink (const std::string& link, const std::string& existing) {
        FileSystemProc::relink_file (text (mFolder / link), text (mFolder / existing));
    }
};

TEST_F (Relink, MakesTheLinkAndReplacesAnotherFileInOneRename) {
    relink ("results/videos/a.mp4", "caches/videos/a.mp4");
    EXPECT_TRUE (same_inode (mFolder / "results/videos/a.mp4", mFolder / "caches/videos/a.mp4"));
    // An earlier result, a link leading out, a dangling link: each is
    // replaced by the new result, and what a link led to is left alone.
    write_file (mFolder / "outside/kept", "kept");
    const struct {
        std::string mName;
        std::function<void (const fs::path&)> mMake;
    } cases[] = {
        {"old.mp4", [] (const fs::path& path) { write_file (path, "old"); }},
        {"out.mp4", [&] (const fs::path& path) { fs::create_symlink (mFolder / "outside/kept", path); }},
        {"none.mp4", [&] (const fs::path& path) { fs::create_symlink (mFolder / "outside/none", path); }},
    };
    for (const auto& i : cases) {
        SCOPED_TRACE (i.mName);
        const std::string name = "results/videos/" + i.mName;
        i.mMake (mFolder / name);
        relink (name, "caches/videos/a.mp4");
        EXPECT_FALSE (fs::is_symlink (mFolder / name));
        EXPECT_TRUE (same_inode (mFolder / name, mFolder / "caches/videos/a.mp4"));
    }
    EXPECT_EQ (read_file (mFolder / "outside/kept"), "kept");
    EXPECT_EQ (folder_names (mFolder / "outside"), std::vector<std::string>{"kept"});
    EXPECT_EQ (folder_names (mFolder / "results/videos"),
               (std::vector<std::string>{"a.mp4", "none.mp4", "old.mp4", "out.mp4"}));
    EXPECT_EQ (fs::hard_link_count (mFolder / "caches/videos/a.mp4"), 5u);
}

// Both names already lead to one file, by a hard link or because the
// target folder is a link to the source's: nothing is removed, nothing left.
TEST_F (Relink, OneFileUnderBothNamesStaysAsItIs) {
    fs::create_hard_link (mFolder / "caches/videos/a.mp4", mFolder / "results/videos/a.mp4");
    relink ("results/videos/a.mp4", "caches/videos/a.mp4");
    EXPECT_EQ (fs::hard_link_count (mFolder / "caches/videos/a.mp4"), 2u);
    EXPECT_EQ (folder_names (mFolder / "results/videos"), std::vector<std::string>{"a.mp4"});
    fs::create_directory_symlink ("../caches/videos", mFolder / "results/linked");
    relink ("results/linked/a.mp4", "caches/videos/a.mp4");
    EXPECT_EQ (read_file (mFolder / "caches/videos/a.mp4"), "video");
    EXPECT_EQ (fs::hard_link_count (mFolder / "caches/videos/a.mp4"), 2u);
    EXPECT_EQ (folder_names (mFolder / "caches/videos"), std::vector<std::string>{"a.mp4"});
}

TEST_F (Relink, AFailureSaysWhyAndLeavesTheTarget) {
    write_file (mFolder / "results/videos/a.mp4/inside", "kept");
    const struct {
        std::string mLink;
        std::string mExisting;
        std::string mReason;
    } cases[] = {
        {"results/videos/b.mp4", "caches/videos/missing.mp4", "No such file or directory"},
        {"results/videos/a.mp4", "caches/videos/a.mp4", "Is a directory"},
    };
    for (const auto& i : cases) {
        SCOPED_TRACE (i.mLink);
        const std::string expected = "[ERROR] hard link failed : " + (mFolder / i.mLink) + " -> " +
                                     (mFolder / i.mExisting) + " : " + i.mReason + "\nfailed: file_linked";
        EXPECT_EQ (logged_outcome ([&] () { relink (i.mLink, i.mExisting); }), expected);
    }
    EXPECT_EQ (folder_names (mFolder / "results/videos"), std::vector<std::string>{"a.mp4"});
    EXPECT_EQ (read_file (mFolder / "results/videos/a.mp4/inside"), "kept");
    EXPECT_EQ (fs::hard_link_count (mFolder / "caches/videos/a.mp4"), 1u);
}

// The reason is that of the first level that could not be made, not of the
// last.
TEST_F (FileSafety, AFolderThatCannotBeMadeNamesTheReason) {
    const bool modes_bind = test_support::modes_bite ();
    write_file (mFolder / "file", "x");
    fs::create_directories (mFolder / "locked");
    open_folder ();
    fs::permissions (mFolder / "locked", fs::perms (0555));
    const struct {
        std::string mName;
        std::string mReason;
        bool mUnprivileged;
    } cases[] = {
        {"file/sub/deeper", "Not a directory", false},
        {"file", "File exists", false},
        {"locked/sub/deeper", "Permission denied", true},
    };
    for (const auto& i : cases) {
        SCOPED_TRACE (i.mName);
        if (i.mUnprivileged && !modes_bind)
            continue;
        const std::string path = mFolder / i.mName;
        EXPECT_EQ (child_outcome ([&] () { FileSystemProc::build_directory (text (path)); }, i.mUnprivileged),
                   "[ERROR] folder not created : " + path + " : " + i.mReason + "\nfailed: folder_created");
    }
    EXPECT_TRUE (folder_names (mFolder / "locked").empty ());
    EXPECT_EQ (read_file (mFolder / "file"), "x");
}

} // namespace
