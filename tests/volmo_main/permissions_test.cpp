// The files a run makes over another user's files are the run's user's:
// an own copy of a program with a set-ID bit, and a save that replaces
// such a file, keep its read, write and execute bits but never the set-ID
// bit, which would hand the run's rights to whoever made the program. They
// carry the access ACL of the file they replace, so that no owner, group
// or named user gains or loses a right; a file that replaces none gets
// what the system gives a new file in its folder. Every temporary is its
// maker's alone from the instant it is created.

#include "volmo_run.hpp"

#include "support/access_lists.hpp"
#include "support/child_run.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>
#include <sys/wait.h>

namespace volmo_test {
namespace {

struct stat status_of (const fs::path& path) {
    struct stat ret {};
    EXPECT_EQ (::lstat (path.c_str (), &ret), 0) << path;
    return ret;
}

// A file of the unprivileged user with the given mode.
void write_owned_by_other (const fs::path& path, const std::string& text, const mode_t& mode) {
    write_file (path, text);
    ASSERT_EQ (::chown (path.c_str (), UNPRIVILEGED_ID, UNPRIVILEGED_ID), 0);
    ASSERT_EQ (::chmod (path.c_str (), mode), 0);
}

// Every file below root that the run made (the run's user owns it) has no
// set-ID bit.
void expect_no_set_id_bits_made (const fs::path& root) {
    for (const fs::directory_entry& i : fs::recursive_directory_iterator (root)) {
        const struct stat status = status_of (i.path ());
        if (status.st_uid == ::geteuid ()) {
            EXPECT_EQ (status.st_mode & (S_ISUID | S_ISGID | S_ISVTX), 0u) << i.path ();
        }
    }
}

TEST (VOLMOMainPermissions, FilesMadeOverAnotherUsersSetIdFilesKeepNoSetIdBit) {
    if (::geteuid () != 0)
        GTEST_SKIP () << "needs root, to run over another user's files";
    struct Case {
        const char* mWhat;
        mode_t mMode;
    };
    for (const Case& i : {Case{"set-user-ID", 04755}, Case{"set-group-ID", 02755}, Case{"both, and sticky", 07750}}) {
        SCOPED_TRACE (i.mWhat);
        const ProjectFolder project;
        project.enable ("full");
        // The author's program under two names in a folder the library
        // writes (as a project copied with its hard links has it), and the
        // project state that the run replaces.
        const fs::path program = project.project () / "caches/updown/tool";
        write_owned_by_other (program, "the author's program\n", i.mMode);
        fs::create_hard_link (program, project.project () / "caches/updown/tool.bak");
        write_owned_by_other (project.project () / "project.json", "{\"protocol\":\"1\"}", i.mMode);

        const RunResult run = run_step (project.project ());
        ASSERT_EQ (run.mExitCode, 0) << run.mStdout << run.mStderr;

        const struct stat copy = status_of (program);
        const struct stat other_name = status_of (project.project () / "caches/updown/tool.bak");
        // One name kept the author's file; the other got a copy of its own.
        EXPECT_NE (copy.st_ino, other_name.st_ino);
        const struct stat& made = copy.st_uid == ::geteuid () ? copy : other_name;
        EXPECT_EQ (made.st_uid, ::geteuid ());
        EXPECT_EQ (made.st_mode & 07777, i.mMode & 0777);
        EXPECT_EQ (read_file (program), "the author's program\n");
        const struct stat state = status_of (project.project () / "project.json");
        EXPECT_EQ (state.st_uid, ::geteuid ());
        EXPECT_EQ (state.st_mode & 07777, i.mMode & 0777);
        expect_no_set_id_bits_made (project.project ());
    }
}

// The user whom the ACLs below name, who may run the step too.
constexpr uid_t NAMED_USER = 4242;

using Tag = AclEntry::Tag;

// The list that keeps the owning group out and lets the named user in:
// "user::rw-, user:4242:rw-, group::<group>, mask::rw-, other::---".
std::string named_user_acl (const std::uint16_t& group) {
    return raw_acl ({{Tag::OWNER, 6},
                     {Tag::NAMED_USER, 6, NAMED_USER},
                     {Tag::OWNING_GROUP, group},
                     {Tag::MASK, 6},
                     {Tag::OTHERS, 0}});
}

// Gives path mode 0660 and the access list acl, whose mask the group bits
// of the mode then show.
void give_acl (const fs::path& path, const std::string& acl) {
    ASSERT_EQ (::chmod (path.c_str (), 0660), 0);
    ASSERT_TRUE (write_acl (path, ACCESS_ACL, acl)) << path << ": " << std::strerror (errno);
}

// A project whose library's folder holds caches/updown/a.jpg with a second
// name in results/updown (as a delivered copy has it), and whose state
// "project.json" stands: both given acl, everything else open to every
// user. The run gives a.jpg a copy of its own and replaces the state.
void prepare_files_with_acl (const ProjectFolder& project, const std::string& acl) {
    project.enable ("full");
    project.write ("caches/updown/a.jpg", "a");
    project.write ("project.json", "{\"protocol\":\"1\"}");
    fs::create_directories (project.project () / "results/updown");
    fs::create_hard_link (project.project () / "caches/updown/a.jpg", project.project () / "results/updown/a.jpg");
    open_to_everyone (project.root ());
    give_acl (project.project () / "caches/updown/a.jpg", acl);
    give_acl (project.project () / "project.json", acl);
}

TEST (VOLMOMainPermissions, AnOwnCopyAndASaveCarryTheAccessAclOfTheFileTheyReplace) {
    if (::geteuid () != 0)
        GTEST_SKIP () << "needs root, to name another user in an ACL and to run as that user";
    const std::string acl = named_user_acl (0);
    for (const bool as_named_user : {false, true}) {
        SCOPED_TRACE (as_named_user ? "run by the named user" : "run by root");
        if (as_named_user && !unprivileged_run_blocked ().empty ())
            GTEST_SKIP () << unprivileged_run_blocked ();
        const ProjectFolder project;
        prepare_files_with_acl (project, acl);
        RunOptions options;
        options.mUnprivileged = as_named_user;
        options.mUserId = NAMED_USER;
        const RunResult run = test_support::run_step ("VOLMOMainProcess", project.project (), options);
        ASSERT_EQ (run.mExitCode, 0) << run.mStdout << run.mStderr;

        EXPECT_FALSE (
            same_inode (project.project () / "caches/updown/a.jpg", project.project () / "results/updown/a.jpg"));
        for (const std::string& made : {std::string ("caches/updown/a.jpg"), std::string ("project.json")}) {
            const struct stat status = status_of (project.project () / made);
            EXPECT_EQ (status.st_uid, as_named_user ? NAMED_USER : 0u) << made;
            EXPECT_EQ (status.st_mode & 07777, 0660u) << made;
            EXPECT_EQ (read_acl (project.project () / made), acl) << made;
        }
        EXPECT_EQ (read_acl (project.project () / "results/updown/a.jpg"), acl);
    }
}

// Where the new file can be given no ACL (as on a file system that keeps
// none), its group bits are the owning group's own, never the mask's,
// which stood for the named user too.
TEST (VOLMOMainPermissions, WhereNoAclCanBeSetTheGroupKeepsItsOwnEntrysBitsNotTheMasks) {
    if (::geteuid () != 0)
        GTEST_SKIP () << "needs root, to name another user in an ACL";
    struct Case {
        const char* mWhat;
        std::uint16_t mGroup;
        mode_t mMode;
    };
    for (const Case& i : {Case{"group::---", 0, 0600}, Case{"group::r--", 4, 0640}}) {
        SCOPED_TRACE (i.mWhat);
        const ProjectFolder project;
        prepare_files_with_acl (project, named_user_acl (i.mGroup));
        RunOptions options;
        options.mRefusedCalls = acl_setting_refused ();
        const RunResult run = test_support::run_step ("VOLMOMainProcess", project.project (), options);
        ASSERT_EQ (run.mExitCode, 0) << run.mStdout << run.mStderr;

        for (const std::string& made : {std::string ("caches/updown/a.jpg"), std::string ("project.json")}) {
            EXPECT_EQ (status_of (project.project () / made).st_mode & 07777, i.mMode) << made;
            EXPECT_EQ (read_acl (project.project () / made), "") << made;
        }
    }
}

// A file created in folder with mode 0666 under umask, as a program that
// knows nothing of the module makes one: what the system gives a new file
// there.
fs::path reference_new_file (const fs::path& folder, const mode_t& umask) {
    const fs::path ret = folder / "reference.txt";
    const pid_t maker = ::fork ();
    if (maker == 0) {
        ::umask (umask);
        ::_exit (::open (ret.c_str (), O_WRONLY | O_CREAT | O_EXCL, 0666) >= 0 ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ (::waitpid (maker, &status, 0), maker);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << ret;
    return ret;
}

// A folder's default ACL that names a user and lets the owner and the
// named user run what they make: "user::rwx, user:4242:rwx, group::r-x,
// mask::rwx, other::r-x".
std::string default_with_named_user () {
    return raw_acl (
        {{Tag::OWNER, 7}, {Tag::NAMED_USER, 7, NAMED_USER}, {Tag::OWNING_GROUP, 5}, {Tag::MASK, 7}, {Tag::OTHERS, 5}});
}

// A default ACL of the three entries a mode has, which the system applies
// in place of the umask: "user::rw-, group::---, other::---".
std::string default_of_owner_alone () {
    return raw_acl ({{Tag::OWNER, 6}, {Tag::OWNING_GROUP, 0}, {Tag::OTHERS, 0}});
}

// Every temporary the run makes (its saves' and its own copies') is
// created readable and writable by the run's user alone, with or without
// files that have no name: a run that creates one wider for an instant
// fails. A file that replaces nothing ("project.json" here) then gets
// what the system gives a new file in its folder: the umask's bits, or the
// folder's default ACL; and an own copy of a file without an ACL gets
// none, even in a folder with a default ACL.
TEST (VOLMOMainPermissions, TemporariesAreTheirMakersAloneFromTheirCreationAndNewFilesGetWhatTheSystemGives) {
    struct Case {
        const char* mWhat;
        mode_t mUmask;
        std::string mDefaultAcl;
    };
    const std::vector<Case> cases = {
        {"umask 0", 0, ""},
        {"umask 022", 022, ""},
        {"umask 077", 077, ""},
        {"a default ACL that names a user", 022, default_with_named_user ()},
        {"a default ACL of three entries, umask 0", 0, default_of_owner_alone ()},
    };
    for (const Case& i : cases) {
        for (const bool unnamed_refused : {false, true}) {
            SCOPED_TRACE (std::string (i.mWhat) + (unnamed_refused ? ", no files without a name" : ""));
            const ProjectFolder project;
            project.enable ("full");
            const fs::path image = project.project () / "caches/updown/a.jpg";
            project.write ("caches/updown/a.jpg", "a");
            ASSERT_EQ (::chmod (image.c_str (), 0640), 0);
            fs::create_directories (project.project () / "results/updown");
            fs::create_hard_link (image, project.project () / "results/updown/a.jpg");
            for (const fs::path& folder : {project.project (), project.project () / "caches/updown"}) {
                if (!i.mDefaultAcl.empty ()) {
                    ASSERT_TRUE (write_acl (folder, DEFAULT_ACL, i.mDefaultAcl)) << std::strerror (errno);
                }
            }
            RunOptions options;
            options.mUmask = int (i.mUmask);
            options.mRefusedCalls = wide_creations_refused ();
            if (unnamed_refused) {
                const std::vector<CallRule> unnamed = unnamed_files_refused ();
                options.mRefusedCalls.insert (options.mRefusedCalls.begin (), unnamed.begin (), unnamed.end ());
            }
            const RunResult run = test_support::run_step ("VOLMOMainProcess", project.project (), options);
            ASSERT_EQ (run.mExitCode, 0) << run.mStdout << run.mStderr;

            const fs::path reference = reference_new_file (project.project (), i.mUmask);
            const fs::path state = project.project () / "project.json";
            EXPECT_EQ (status_of (state).st_mode & 07777, status_of (reference).st_mode & 07777);
            EXPECT_EQ (read_acl (state), read_acl (reference));
            EXPECT_FALSE (same_inode (image, project.project () / "results/updown/a.jpg"));
            EXPECT_EQ (status_of (image).st_mode & 07777, 0640u);
            EXPECT_EQ (read_acl (image), "");
        }
    }
}

// Where /proc is missing, the umask is learnt by a probe, a file without a
// name that is never written; where the system has no such files either,
// a new file is its maker's alone rather than wider than the umask allows.
TEST (VOLMOMainPermissions, WithoutProcANewFileGetsTheUmasksBitsOrItsMakersAlone) {
    if (const std::string& refused = proc_hiding_refused (); !refused.empty ())
        GTEST_SKIP () << refused;
    struct Case {
        const char* mWhat;
        mode_t mUmask;
        bool mUnnamedRefused;
        mode_t mMode;
    };
    for (const Case& i : {Case{"the probe", 027, false, 0640}, Case{"no probe", 022, true, 0600}}) {
        SCOPED_TRACE (i.mWhat);
        const ProjectFolder project;
        project.enable ("full");
        RunOptions options;
        options.mUmask = int (i.mUmask);
        options.mWithoutProc = true;
        if (i.mUnnamedRefused)
            options.mRefusedCalls = unnamed_files_refused ();
        const RunResult run = test_support::run_step ("VOLMOMainProcess", project.project (), options);
        ASSERT_EQ (run.mExitCode, 0) << run.mStdout << run.mStderr;
        EXPECT_EQ (status_of (project.project () / "project.json").st_mode & 07777, i.mMode);
    }
}

} // namespace
} // namespace volmo_test
