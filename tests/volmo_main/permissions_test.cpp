// The files a run makes over another user's files are the run's user's:
// an own copy of a program with a set-ID bit, and a save that replaces
// such a file, keep its read, write and execute bits but never the set-ID
// bit, which would hand the run's rights to whoever made the program.

#include "volmo_run.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>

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

} // namespace
} // namespace volmo_test
