// Paths resolved beneath an open folder, and the file operations at a name
// in it: the system's own resolution and the walk that stands in for it
// where the system lacks it answer alike, links inside are followed, what
// leads out is refused, and a save leaves no temporary name.

#include "filesystem_support.hpp"
#include "support/child_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <cstddef>
#include <cstdint>

#include <fcntl.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using filesystem_test::read_file;
using filesystem_test::text;
using filesystem_test::write_file;
using QOB::BeneathResolution;
using Outcome = QOB::BeneathResolution::Outcome;

std::string name_of (const Outcome& outcome) {
    switch (outcome) {
    case Outcome::FOUND:
        return "found";
    case Outcome::MISSING:
        return "missing";
    case Outcome::OUTSIDE:
        return "outside";
    case Outcome::FAILED:
        return "failed";
    }
    return "?";
}

// "found <inode>", "missing <first missing>", "outside", "failed <errno>".
std::string summary_of (const BeneathResolution& resolution) {
    std::string ret = name_of (resolution.mOutcome);
    struct stat r1x {};
    if (resolution.mOutcome == Outcome::FOUND && ::fstat (resolution.mEntry.descriptor (), &r1x) == 0)
        ret += " " + std::to_string (r1x.st_ino);
    if (resolution.mOutcome == Outcome::MISSING)
        ret += " " + resolution.mMissing.front ();
    if (resolution.mOutcome == Outcome::FAILED)
        ret += " " + std::to_string (resolution.mError);
    return ret;
}

std::string inode_of (const fs::path& path) {
    struct stat r1x {};
    return ::stat (path.c_str (), &r1x) == 0 ? std::to_string (r1x.st_ino) : "none";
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
        mRoot = QOB::PathHandle::open (project ());
    }

    fs::path project () const { return mFolder / "project"; }

    filesystem_test::TempFolder mFolder;
    QOB::PathHandle mRoot;
};

TEST_F (Beneath, TheSystemAndTheWalkAnswerAlike) {
    const std::string r1x = inode_of (project () / "inner/file.txt");
    const std::string r2x = inode_of (project () / "inner");
    const struct {
        std::string mPath;
        std::string mOutcome;
    } cases[] = {
        {"", "found " + inode_of (project ())},
        {"inner/file.txt", "found " + r1x},
        {"./inner//file.txt", "found " + r1x},
        {"in_link/file.txt", "found " + r1x},
        {"inner/up_and_back", "found " + r1x},
        {"inner/../inner", "found " + r2x},
        {"inner/new/deeper", "missing new"},
        {"dangling_in", "missing none"},
        {"..", "outside"},
        {"inner/../../outside/secret", "outside"},
        {"out_link/secret", "outside"},
        // A dangling link is judged by where it points, an absolute one
        // refused wherever it points.
        {"dangling_out/new", "outside"},
        {"absolute_in/file.txt", "outside"},
        {"inner/file.txt/more", "failed " + std::to_string (ENOTDIR)},
        {"loop_a", "failed " + std::to_string (ELOOP)},
    };
    for (const auto& i : cases) {
        SCOPED_TRACE (i.mPath);
        EXPECT_EQ (summary_of (QOB::walk_beneath (mRoot, i.mPath)), i.mOutcome);
        // The system tells only that something is missing: both walk then.
        EXPECT_EQ (summary_of (QOB::resolve_beneath (mRoot, i.mPath)), i.mOutcome);
    }
}

// The folder that was opened is the one used, whatever stands at its path
// afterwards.
TEST_F (Beneath, AnOpenFolderStaysTheFolderThatWasOpened) {
    const BeneathResolution r1x = QOB::resolve_beneath (mRoot, "inner");
    ASSERT_EQ (r1x.mOutcome, Outcome::FOUND);
    fs::rename (project () / "inner", mFolder / "outside/inner");
    fs::create_symlink (mFolder / "outside/elsewhere", project () / "inner");
    write_file (mFolder / "outside/elsewhere/file.txt", "elsewhere");
    EXPECT_TRUE (
        QOB::FolderFileProc::save_file (r1x.mEntry, "saved.txt", QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> ()).done ());
    EXPECT_TRUE (fs::exists (mFolder / "outside/inner/saved.txt"));
    EXPECT_FALSE (fs::exists (mFolder / "outside/elsewhere/saved.txt"));
    // Resolved anew, the swapped folder leads out.
    EXPECT_EQ (summary_of (QOB::resolve_beneath (mRoot, "inner/file.txt")), "outside");
}

// The bytes are named only once they are whole, and at once renamed over
// the target: no temporary name is left in the folder.
TEST_F (Beneath, ASaveLeavesOnlyItsFile) {
    const BeneathResolution r1x = QOB::resolve_beneath (mRoot, "inner");
    ASSERT_EQ (r1x.mOutcome, Outcome::FOUND);
    const std::string r2x = "new bytes";
    EXPECT_TRUE (QOB::FolderFileProc::save_file (
                     r1x.mEntry, "file.txt",
                     QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> (QOB::BUFFER_VIEW_TAG (),
                                                             reinterpret_cast<const QOB::uint8 (*)[]> (r2x.data ()),
                                                             QOB::int64 (r2x.size ())))
                     .done ());
    EXPECT_EQ (read_file (project () / "inner/file.txt"), r2x);
    EXPECT_EQ (test_support::folder_names (project () / "inner"),
               (std::vector<std::string>{"file.txt", "up_and_back"}));
}

// Where the system refuses the resolution for one path (a filter that
// forbids the call, say), the walk answers for that path alone: the next
// path is resolved by the system again. The walk tells where it found the
// entry; the system does not. A filter refuses openat2 beneath one of two
// handles of the folder.
TEST_F (Beneath, ARefusedResolutionWalksForThatPathAlone) {
    const QOB::PathHandle r1x = QOB::PathHandle::open (project ());
    const std::string r2x = test_support::run_in_child ([&] () {
        struct sock_filter rax[] = {
            BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (struct seccomp_data, nr)),
            BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 3),
            BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (struct seccomp_data, args[0])),
            BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t (r1x.descriptor ()), 0, 1),
            BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
            BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        struct sock_fprog rbx = {sizeof (rax) / sizeof (rax[0]), rax};
        if (::prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &rbx) != 0)
            return std::string ("no filter");
        std::string ret;
        for (const QOB::PathHandle* i : std::initializer_list<const QOB::PathHandle*>{&r1x, &mRoot, &r1x, &mRoot}) {
            const BeneathResolution r3x = QOB::resolve_beneath (*i, "in_link/file.txt");
            ret += summary_of (r3x) + (r3x.mName.empty () ? " by the system; " : " by the walk; ");
        }
        return ret;
    });
    const std::string r4x = "found " + inode_of (project () / "inner/file.txt");
    EXPECT_EQ (r2x,
               r4x + " by the walk; " + r4x + " by the system; " + r4x + " by the walk; " + r4x + " by the system; ");
}

// Where the system links an open file neither by its descriptor nor
// through /proc (an older kernel without the privilege, no /proc), a save
// writes its bytes to a named temporary instead, and a filing says why it
// cannot link. A filter refuses both kinds of link.
TEST_F (Beneath, WithoutLinksByHandleASaveStillSavesAndAFilingSaysWhy) {
    write_file (project () / "inner/old.txt", "old");
    const std::string r1x = test_support::run_in_child ([&] () {
        struct sock_filter rax[] = {
            BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (struct seccomp_data, nr)),
            BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_linkat, 0, 4),
            BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (struct seccomp_data, args[4])),
            BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, AT_EMPTY_PATH, 1, 0),
            BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, AT_SYMLINK_FOLLOW, 0, 1),
            BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOENT),
            BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        struct sock_fprog rbx = {sizeof (rax) / sizeof (rax[0]), rax};
        if (::prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &rbx) != 0)
            return std::string ("no filter");
        const BeneathResolution r2x = QOB::resolve_beneath (mRoot, "inner");
        const std::string r3x = "saved";
        const QOB::FileOutcome r4x = QOB::FolderFileProc::save_file (
            r2x.mEntry, "saved.txt",
            QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> (QOB::BUFFER_VIEW_TAG (),
                                                    reinterpret_cast<const QOB::uint8 (*)[]> (r3x.data ()),
                                                    QOB::int64 (r3x.size ())));
        const BeneathResolution r5x = QOB::resolve_beneath (mRoot, "inner/file.txt", QOB::BeneathOpen::READ);
        const QOB::FileOutcome r6x = QOB::FolderFileProc::relink_file (r2x.mEntry, "old.txt", r5x.mEntry);
        return std::string (r4x.done () ? "saved" : "not saved") + "; " + text (QOB::reason_of (r6x));
    });
    EXPECT_EQ (r1x, "saved; this system links an open file only through /proc or with a privilege");
    EXPECT_EQ (read_file (project () / "inner/saved.txt"), "saved");
    EXPECT_EQ (read_file (project () / "inner/old.txt"), "old");
    EXPECT_EQ (test_support::folder_names (project () / "inner"),
               (std::vector<std::string>{"file.txt", "old.txt", "saved.txt", "up_and_back"}));
}

// A new level is opened without following a link: one that stands at its
// name, however it came there after the level was made, is no folder.
TEST_F (Beneath, ANewFolderThatBecameALinkIsRefused) {
    const QOB::PathHandle r1x = QOB::FolderFileProc::make_folder (mRoot, "new");
    EXPECT_TRUE (r1x.exist ());
    for (const std::string i : {"in_link", "out_link", "dangling_in"}) {
        SCOPED_TRACE (i);
        const QOB::PathHandle r2x = QOB::FolderFileProc::make_folder (mRoot, i);
        EXPECT_FALSE (r2x.exist ());
        EXPECT_TRUE (errno == ELOOP || errno == ENOTDIR) << errno;
    }
    EXPECT_FALSE (fs::exists (mFolder / "outside/none"));
}

} // namespace
