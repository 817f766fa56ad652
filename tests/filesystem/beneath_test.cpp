// Paths resolved beneath an open folder, and the file operations at a name
// in it: the system's own resolution and the walk that stands in for it
// where the system lacks it answer alike, links inside are followed, what
// leads out is refused, and a save leaves no temporary name.

#include "filesystem_support.hpp"
#include "support/call_filter.hpp"
#include "support/child_run.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using filesystem_test::read_file;
using filesystem_test::text;
using filesystem_test::write_file;
using QOB::Resolution;
using QOB::Standing;
using test_support::refuse_calls;

// "file <inode>" (or "folder", "special", "link"), "nothing <first
// missing>" (or "dangling"), "outside", "loop", "refused <errno>".
std::string summary_of (const Resolution& resolution) {
    switch (resolution.mStanding) {
    case Standing::FILE:
        return "file " + std::to_string (resolution.mStat.st_ino);
    case Standing::FOLDER:
        return "folder " + std::to_string (resolution.mStat.st_ino);
    case Standing::SPECIAL:
        return "special " + std::to_string (resolution.mStat.st_ino);
    case Standing::LINK:
        return "link " + std::to_string (resolution.mStat.st_ino);
    case Standing::NOTHING:
        return "nothing " +
               (resolution.mMissing.empty () ? std::to_string (resolution.mError) : resolution.mMissing.front ());
    case Standing::DANGLING_LINK:
        return "dangling " + resolution.mMissing.front ();
    case Standing::OUTSIDE:
        return "outside";
    case Standing::LOOP:
        return "loop";
    case Standing::REFUSED:
        return "refused " + std::to_string (resolution.mError);
    case Standing::HOLDER_REACHED:
        return "holder " + resolution.mName;
    }
    return "?";
}

QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> bytes_of (const std::string& text) {
    return QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> (
        QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const QOB::uint8 (*)[]> (text.data ()), QOB::int64 (text.size ()));
}

std::string inode_of (const fs::path& path) {
    struct stat status {};
    return ::stat (path.c_str (), &status) == 0 ? std::to_string (status.st_ino) : "none";
}

class Beneath : public testing::Test {
protected:
    // "project" with a few links, and "outside" beside it.
    Beneath () {
        write_file (project () / "inner/file.txt", "inside");
        write_file (mFolder / "outside/secret", "secret");
        fs::create_symlink ("inner", project () / "in_link");
        fs::create_symlink ("../inner/file.txt", project () / "inner/up_and_back");
        fs::create_symlink ("../outside", project () / "out_link");
        fs::create_symlink (project () / "inner", project () / "absolute_in");
        fs::create_symlink ("inner/none", project () / "dangling_in");
        fs::create_symlink ("../outside/none", project () / "dangling_out");
        fs::create_symlink ("loop_b", project () / "loop_a");
        fs::create_symlink ("loop_a", project () / "loop_b");
        mRoot = QOB::PathHandle::open_folder (project ());
    }

    fs::path project () const { return mFolder / "project"; }

    filesystem_test::TempFolder mFolder;
    QOB::PathHandle mRoot;
};

TEST_F (Beneath, TheSystemAndTheWalkAnswerAlike) {
    const std::string file_inode = inode_of (project () / "inner/file.txt");
    const std::string folder_inode = inode_of (project () / "inner");
    const struct {
        std::string mPath;
        std::string mOutcome;
    } cases[] = {
        {"", "folder " + inode_of (project ())},
        {"inner/file.txt", "file " + file_inode},
        {"./inner//file.txt", "file " + file_inode},
        {"in_link/file.txt", "file " + file_inode},
        {"inner/up_and_back", "file " + file_inode},
        {"inner/../inner", "folder " + folder_inode},
        {"inner/new/deeper", "nothing new"},
        {"dangling_in", "dangling none"},
        {"..", "outside"},
        {"inner/../../outside/secret", "outside"},
        {"out_link/secret", "outside"},
        // A dangling link is judged by where it points, an absolute one
        // refused wherever it points.
        {"dangling_out/new", "outside"},
        {"absolute_in/file.txt", "outside"},
        {"inner/file.txt/more", "nothing " + std::to_string (ENOTDIR)},
        {"loop_a", "loop"},
    };
    for (const auto& i : cases) {
        SCOPED_TRACE (i.mPath);
        for (const QOB::BeneathReach reach : {QOB::BeneathReach::LOOK, QOB::BeneathReach::LOCATE}) {
            EXPECT_EQ (summary_of (QOB::walk_beneath (mRoot, i.mPath, reach)), i.mOutcome);
            EXPECT_EQ (summary_of (QOB::resolve_beneath (mRoot, i.mPath, reach)), i.mOutcome);
        }
    }
}

// The folder that was opened is the one used, whatever stands at its path
// afterwards.
TEST_F (Beneath, AnOpenFolderStaysTheFolderThatWasOpened) {
    const Resolution inner = QOB::resolve_beneath (mRoot, "inner", QOB::BeneathReach::LOCATE);
    ASSERT_TRUE (inner.is (Standing::FOLDER));
    fs::rename (project () / "inner", mFolder / "outside/inner");
    fs::create_symlink (mFolder / "outside/elsewhere", project () / "inner");
    write_file (mFolder / "outside/elsewhere/file.txt", "elsewhere");
    QOB::FolderSweep sweep;
    EXPECT_TRUE (QOB::FolderFileProc::save_file (sweep.enter (inner.mEntry), "saved.txt",
                                                 QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> ())
                     .done ());
    EXPECT_TRUE (fs::exists (mFolder / "outside/inner/saved.txt"));
    EXPECT_FALSE (fs::exists (mFolder / "outside/elsewhere/saved.txt"));
    // Resolved anew, the swapped folder leads out.
    EXPECT_EQ (summary_of (QOB::resolve_beneath (mRoot, "inner/file.txt", QOB::BeneathReach::LOOK)), "outside");
}

// A path that starts at a folder below root, as a listed folder's names are
// judged beneath it: a ".." climbs the folders that hold it as the system
// knows them now, whatever its path's text leads to, and leads out above
// root, and above a folder that was moved out of root.
TEST_F (Beneath, APathFromAFolderBelowRootClimbsTheFoldersThatHoldIt) {
    write_file (project () / "sibling.txt", "beside inner");
    write_file (project () / "deeper/sibling.txt", "beside inner, moved");
    fs::create_symlink ("../sibling.txt", project () / "inner/to_sibling");
    const Resolution inner = QOB::resolve_beneath (mRoot, "inner", QOB::BeneathReach::LOCATE);
    ASSERT_TRUE (inner.is (Standing::FOLDER));
    const auto from_inner = [&] (const std::string& path) {
        return summary_of (QOB::resolve_beneath (mRoot, inner.mEntry, path, QOB::BeneathReach::LOOK));
    };
    EXPECT_EQ (from_inner ("to_sibling"), "file " + inode_of (project () / "sibling.txt"));
    EXPECT_EQ (from_inner ("file.txt"), "file " + inode_of (project () / "inner/file.txt"));
    EXPECT_EQ (from_inner ("../../outside/secret"), "outside");
    EXPECT_EQ (from_inner (".."), "folder " + inode_of (project ()));
    fs::rename (project () / "inner", project () / "deeper/inner");
    EXPECT_EQ (from_inner ("to_sibling"), "file " + inode_of (project () / "deeper/sibling.txt"));
    EXPECT_EQ (from_inner ("../../sibling.txt"), "file " + inode_of (project () / "sibling.txt"));
    fs::rename (project () / "deeper/inner", mFolder / "outside/inner");
    EXPECT_EQ (from_inner ("to_sibling"), "outside");
    EXPECT_EQ (from_inner ("../inner/file.txt"), "outside");
}

// However deep a path goes, it is read, followed or refused as it is near
// the top: a walk holds a few folders open at a time, never one per level,
// so under a limit of 1,024 descriptors a path 1,100 levels deep answers as
// one 10 levels deep does, links at its bottom that climb back up through
// every level included.
TEST_F (Beneath, ADeepPathAnswersAsAShallowOne) {
    for (const int depth : {10, 1100}) {
        SCOPED_TRACE (std::to_string (depth) + " levels");
        std::string place;
        std::string up;
        for (int i = 0; i < depth; i++) {
            place += "d/";
            up += "../";
        }
        fs::remove_all (project () / "d");
        // Level by level: a path this long is more than some calls take.
        fs::path level = project ();
        for (int i = 0; i < depth; i++) {
            level /= "d";
            ASSERT_EQ (::mkdir (level.c_str (), 0755), 0) << std::strerror (errno);
        }
        write_file (project () / place / "file.txt", "deep");
        fs::create_symlink (up + "inner/file.txt", project () / place / "up");
        fs::create_symlink (up + "../outside/secret", project () / place / "out");
        const std::string outcome = test_support::run_in_child ([&] () {
            const struct rlimit limit = {1024, 1024};
            if (::setrlimit (RLIMIT_NOFILE, &limit) != 0)
                return std::string ("no limit");
            const Resolution deepest = QOB::resolve_beneath (mRoot, place, QOB::BeneathReach::LOCATE);
            return summary_of (QOB::resolve_beneath (mRoot, place + "file.txt", QOB::BeneathReach::READ)) + "; " +
                   summary_of (QOB::walk_beneath (mRoot, place + "file.txt", QOB::BeneathReach::LOOK)) + "; " +
                   summary_of (QOB::resolve_beneath (mRoot, place + "up", QOB::BeneathReach::READ)) + "; " +
                   summary_of (QOB::resolve_beneath (mRoot, deepest.mEntry, "up", QOB::BeneathReach::LOOK)) + "; " +
                   summary_of (QOB::resolve_beneath (mRoot, place + "out", QOB::BeneathReach::LOOK));
        });
        const std::string deep = "file " + inode_of (project () / place / "file.txt");
        const std::string inner = "file " + inode_of (project () / "inner/file.txt");
        EXPECT_EQ (outcome, deep + "; " + deep + "; " + inner + "; " + inner + "; outside");
    }
}

// The bytes are named only once they are whole, and at once renamed over
// the target: no temporary name is left in the folder.
TEST_F (Beneath, ASaveLeavesOnlyItsFile) {
    const Resolution inner = QOB::resolve_beneath (mRoot, "inner", QOB::BeneathReach::LOCATE);
    ASSERT_TRUE (inner.is (Standing::FOLDER));
    const std::string content = "new bytes";
    QOB::FolderSweep sweep;
    EXPECT_TRUE (QOB::FolderFileProc::save_file (sweep.enter (inner.mEntry), "file.txt", bytes_of (content)).done ());
    EXPECT_EQ (read_file (project () / "inner/file.txt"), content);
    EXPECT_EQ (test_support::folder_names (project () / "inner"),
               (std::vector<std::string>{"file.txt", "up_and_back"}));
}

// Where the system refuses the resolution for one path (a filter that
// forbids the call, say), the walk answers for that path alone: the next
// path is resolved by the system again. A filter refuses openat2 beneath
// one of two handles of the folder, and the walk's own opens beneath the
// other, so each resolution succeeds only the way it is expected to.
TEST_F (Beneath, ARefusedResolutionWalksForThatPathAlone) {
    const QOB::PathHandle second_handle = QOB::PathHandle::open_folder (project ());
    const std::string outcome = test_support::run_in_child ([&] () {
        if (!refuse_calls (
                {{SYS_openat2, second_handle.descriptor (), -1, EPERM}, {SYS_openat, mRoot.descriptor (), -1, EACCES}}))
            return std::string ("no filter");
        std::string ret;
        for (const QOB::PathHandle* i :
             std::initializer_list<const QOB::PathHandle*>{&second_handle, &mRoot, &second_handle, &mRoot})
            ret += summary_of (QOB::resolve_beneath (*i, "in_link/file.txt", QOB::BeneathReach::LOCATE)) + "; ";
        return ret;
    });
    const std::string expected = "file " + inode_of (project () / "inner/file.txt") + "; ";
    EXPECT_EQ (outcome, expected + expected + expected + expected);
}

// Where the system links an open file neither by its descriptor nor
// through /proc (a kernel before 6.10 without the privilege, no /proc), a
// save writes its bytes to a named temporary instead, and a filing links
// the source by its name in the folder it was opened in, keeping the link
// only if it names the file that was opened. A filter refuses both kinds of
// link by handle.
TEST_F (Beneath, WithoutLinksByHandleSavesAndFilingsAreStillMade) {
    write_file (project () / "inner/old.txt", "old");
    write_file (project () / "inner/other.txt", "other");
    const std::string outcome = test_support::run_in_child ([&] () {
        if (!refuse_calls ({{SYS_linkat, -1, AT_EMPTY_PATH, ENOENT}, {SYS_linkat, -1, AT_SYMLINK_FOLLOW, ENOENT}}))
            return std::string ("no filter");
        const Resolution inner = QOB::resolve_beneath (mRoot, "inner", QOB::BeneathReach::LOCATE);
        QOB::FolderSweep sweep;
        const QOB::SweptFolder folder = sweep.enter (inner.mEntry);
        const QOB::FileOutcome saved = QOB::FolderFileProc::save_file (folder, "saved.txt", bytes_of ("saved"));
        const Resolution source = QOB::resolve_beneath (mRoot, "inner/file.txt", QOB::BeneathReach::READ);
        const QOB::FileOutcome linked =
            QOB::FolderFileProc::relink_file (folder, "old.txt", QOB::LinkSource::of (source));
        // A source whose name was given to another file after it was
        // opened is not linked.
        const Resolution replaced_source = QOB::resolve_beneath (mRoot, "inner/saved.txt", QOB::BeneathReach::READ);
        fs::rename (project () / "inner/other.txt", project () / "inner/saved.txt");
        const QOB::FileOutcome refused =
            QOB::FolderFileProc::relink_file (folder, "new.txt", QOB::LinkSource::of (replaced_source));
        return std::string (saved.done () ? "saved" : "not saved") + "; " + (linked.done () ? "linked" : "not linked") +
               "; " + text (QOB::reason_of (refused));
    });
    EXPECT_EQ (outcome, "saved; linked; the file was replaced after it was opened");
    EXPECT_EQ (read_file (project () / "inner/saved.txt"), "other");
    EXPECT_EQ (inode_of (project () / "inner/old.txt"), inode_of (project () / "inner/file.txt"));
    EXPECT_EQ (test_support::folder_names (project () / "inner"),
               (std::vector<std::string>{"file.txt", "old.txt", "saved.txt", "up_and_back"}));
}

// A new level is opened without following a link: one that stands at its
// name, however it came there after the level was made, is no folder.
TEST_F (Beneath, ANewFolderThatBecameALinkIsRefused) {
    QOB::FolderSweep sweep;
    const QOB::PathHandle made = QOB::FolderFileProc::make_folder (sweep.enter (mRoot), "new");
    EXPECT_TRUE (made.is_open ());
    for (const std::string i : {"in_link", "out_link", "dangling_in"}) {
        SCOPED_TRACE (i);
        const QOB::PathHandle refused = QOB::FolderFileProc::make_folder (sweep.enter (mRoot), i);
        EXPECT_FALSE (refused.is_open ());
        EXPECT_TRUE (errno == ELOOP || errno == ENOTDIR) << errno;
    }
    EXPECT_FALSE (fs::exists (mFolder / "outside/none"));
}

} // namespace
