// The bits of the files a save makes: its temporary is its maker's alone
// until it is whole and on the disk, whatever the bits of the file it
// replaces, so that a save cut short there leaves a temporary that a later
// sweep of its maker can open to take its lock, and so remove. The new file
// takes over the ACL of the file it replaces, even one its maker may not
// read.

#include "filesystem_support.hpp"
#include "support/access_lists.hpp"
#include "support/call_filter.hpp"
#include "support/child_run.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Where armed (a descriptor to announce on), the first sync of a regular
// file is announced and then waits to be killed: the state a save is in
// right before its bytes are on the disk.
std::atomic<int> gHoldAtFileSync{-1};

} // namespace

// Every sync of this test program comes here, the library's included.
extern "C" int fsync (int descriptor) {
    const int announce = gHoldAtFileSync.load ();
    struct stat status {};
    if (announce >= 0 && ::fstat (descriptor, &status) == 0 && S_ISREG (status.st_mode)) {
        const char mark = 's';
        if (::write (announce, &mark, 1) == 1) {
            for (;;)
                ::pause ();
        }
    }
    using FSYNC = int (*) (int);
    static const FSYNC NEXT = reinterpret_cast<FSYNC> (::dlsym (RTLD_NEXT, "fsync"));
    return NEXT (descriptor);
}

namespace filesystem_test {
namespace {

using test_support::UNPRIVILEGED_ID;

// The name in folder that has the form of a save's temporary; empty when none.
std::string save_temporary_in (const TempFolder& folder) {
    for (const std::filesystem::directory_entry& i : std::filesystem::directory_iterator (folder.path ())) {
        const std::string name = i.path ().filename ().string ();
        if (QOB::is_temporary_name (name))
            return name;
    }
    return std::string ();
}

TEST (SavePermissions, ACutShortTemporaryOfAFileNoOneMayReadIsSweptByALaterRunOfItsMaker) {
    if (::geteuid () != 0 || !test_support::modes_bite ())
        GTEST_SKIP () << "needs root, to save as another user whose modes are obeyed";
    const TempFolder folder;
    ASSERT_EQ (::chown (folder.path ().c_str (), UNPRIVILEGED_ID, UNPRIVILEGED_ID), 0);
    // A file of the maker's that no one may read or write.
    write_file (folder / "state.json", "old");
    ASSERT_EQ (::chown ((folder / "state.json").c_str (), UNPRIVILEGED_ID, UNPRIVILEGED_ID), 0);
    ASSERT_EQ (::chmod ((folder / "state.json").c_str (), 0), 0);

    int announce[2];
    ASSERT_EQ (::pipe (announce), 0);
    const pid_t maker = ::fork ();
    if (maker == 0) {
        ::close (announce[0]);
        ::alarm (60);
        // A temporary under a name from the start, as where the file system
        // has no files without a name.
        if (::setgroups (0, nullptr) != 0 || ::setgid (UNPRIVILEGED_ID) != 0 || ::setuid (UNPRIVILEGED_ID) != 0 ||
            !test_support::refuse_calls (test_support::unnamed_files_refused ()))
            ::_exit (125);
        gHoldAtFileSync = announce[1];
        const QOB::PathHandle handle = QOB::PathHandle::open_folder (folder.path ());
        QOB::FolderSweep sweep;
        QOB::FolderFileProc::save_file (sweep.enter (handle), "state.json", QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> ());
        ::_exit (0);
    }
    ::close (announce[1]);
    struct pollfd ready = {announce[0], POLLIN, 0};
    const bool held = ::poll (&ready, 1, 30000) == 1;
    const std::string temporary = save_temporary_in (folder);
    struct stat status {};
    const bool seen = !temporary.empty () && ::stat ((folder / temporary).c_str (), &status) == 0;
    ::kill (maker, SIGKILL);
    ::waitpid (maker, nullptr, 0);
    ::close (announce[0]);
    ASSERT_TRUE (held) << "the save never reached the sync of its bytes";
    ASSERT_TRUE (seen) << "no temporary name while the save is filled";
    EXPECT_EQ (status.st_mode & 07777, 0600u);

    const std::string swept = test_support::run_in_child (
        [&] () {
            const QOB::PathHandle handle = QOB::PathHandle::open_folder (folder.path ());
            return std::string (QOB::remove_unheld_temporary (handle, temporary) ? "removed" : "kept");
        },
        test_support::ChildOptions{30, true});
    EXPECT_EQ (swept, "removed");
    EXPECT_EQ (save_temporary_in (folder), "");
    ASSERT_EQ (::stat ((folder / "state.json").c_str (), &status), 0);
    EXPECT_EQ (status.st_mode & 07777, 0u);
}

// A file its maker may replace but not read: its ACL is read through the
// name /proc gives a handle on it, which needs no right on the file. Where
// /proc is missing the ACL cannot be learnt, and the group gets none of
// the mode's group bits, which may be a mask's.
TEST (SavePermissions, AFileItsMakerMayNotReadHandsOnItsAclOrElseNothingToTheGroup) {
    if (::geteuid () != 0 || !test_support::modes_bite ())
        GTEST_SKIP () << "needs root, to save as another user whose modes are obeyed";
    using Tag = test_support::AclEntry::Tag;
    // "user::-w-, user:4242:rw-, group::---, mask::rw-, other::---": mode 0260.
    const std::string acl = test_support::raw_acl (
        {{Tag::OWNER, 2}, {Tag::NAMED_USER, 6, 4242}, {Tag::OWNING_GROUP, 0}, {Tag::MASK, 6}, {Tag::OTHERS, 0}});
    struct Case {
        const char* mWhat;
        bool mWithoutProc;
        mode_t mMode;
        std::string mAcl;
    };
    for (const Case& i : {Case{"with /proc", false, 0260, acl}, Case{"without /proc", true, 0200, ""}}) {
        SCOPED_TRACE (i.mWhat);
        if (i.mWithoutProc && !test_support::proc_hiding_refused ().empty ())
            GTEST_SKIP () << test_support::proc_hiding_refused ();
        const TempFolder folder;
        write_file (folder / "state.json", "old");
        for (const std::string& path : {folder.path (), folder / "state.json"})
            ASSERT_EQ (::chown (path.c_str (), UNPRIVILEGED_ID, UNPRIVILEGED_ID), 0);
        ASSERT_TRUE (test_support::write_acl (folder / "state.json", test_support::ACCESS_ACL, acl));
        const std::string saved = test_support::run_in_child (
            [&] () {
                const QOB::PathHandle handle = QOB::PathHandle::open_folder (folder.path ());
                QOB::FolderSweep sweep;
                const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> data;
                return std::string (QOB::FolderFileProc::save_file (sweep.enter (handle), "state.json", data).done ()
                                        ? "saved"
                                        : "not saved");
            },
            test_support::ChildOptions{30, true, i.mWithoutProc});
        EXPECT_EQ (saved, "saved");
        struct stat status {};
        ASSERT_EQ (::stat ((folder / "state.json").c_str (), &status), 0);
        EXPECT_EQ (status.st_uid, UNPRIVILEGED_ID);
        EXPECT_EQ (status.st_mode & 07777, i.mMode);
        EXPECT_EQ (test_support::read_acl (folder / "state.json"), i.mAcl);
    }
}

} // namespace
} // namespace filesystem_test
