// The temporary names of the file operations: the one scanner of their
// forms, the maker's lock that never waits, and the sweep that opens only
// a regular file it has looked at.

#include "filesystem_support.hpp"
#include "support/child_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace filesystem_test {
namespace {

TEST (TemporaryForms, MarksStandForNumbersAndLettersOrDigits) {
    struct Case {
        std::string mName;
        bool mMatches;
    };
    const std::string form = ".x-#-??.t";
    for (const Case& i : std::vector<Case>{
             {".x-12-aZ.t", true},
             {".x-0000000000000000001-09.t", true},
             // Twenty digits are more than a process id or a counter has.
             {".x-00000000000000000001-09.t", false},
             {".x--aZ.t", false},
             {".x-1a-aZ.t", false},
             {".x-1-a.t", false},
             {".x-1-aZZ.t", false},
             {".x-1-a-.t", false},
             {".x-1-a\xc3\xa9.t", false},
             {".x-1-aZ.t2", false},
             {".x-1-aZ.", false},
             {"x-1-aZ.t", false},
             {"", false},
         }) {
        SCOPED_TRACE (i.mName);
        EXPECT_EQ (QOB::has_temporary_form (i.mName, form), i.mMatches);
    }
}

// A maker never waits on another program: its shared lock is refused at
// once while another holds the file exclusively, and shared with other
// makers otherwise. In a child, so that a lock that waits fails the test
// instead of hanging it.
TEST (TemporaryHold, IsRefusedAtOnceWhileTheFileIsHeldExclusively) {
    const TempFolder folder;
    write_file (folder / ".save-1-1.tmp", "x");
    const std::string answer = test_support::run_in_child (
        [&] () {
            const int exclusive = ::open ((folder / ".save-1-1.tmp").c_str (), O_RDONLY | O_CLOEXEC);
            const int maker = ::open ((folder / ".save-1-1.tmp").c_str (), O_RDONLY | O_CLOEXEC);
            const int other_maker = ::open ((folder / ".save-1-1.tmp").c_str (), O_RDONLY | O_CLOEXEC);
            if (::flock (exclusive, LOCK_EX) != 0)
                return std::string ("no exclusive lock");
            errno = 0;
            const bool held_while_exclusive = QOB::hold_temporary (maker);
            const int refusal = errno;
            ::close (exclusive);
            const bool held = QOB::hold_temporary (maker);
            const bool shared = QOB::hold_temporary (other_maker);
            return std::string (held_while_exclusive ? "held" : std::strerror (refusal)) + ", then " +
                   (held ? "held" : "refused") + " and " + (shared ? "shared" : "not shared");
        },
        test_support::ChildOptions{10});
    EXPECT_EQ (answer, std::string (std::strerror (EWOULDBLOCK)) + ", then held and shared");
}

// Sweeps each name of folder and answers the names that were opened in
// it meanwhile, as inotify saw them.
std::set<std::string> opened_by_sweep (const TempFolder& folder, const std::vector<std::string>& names) {
    // Opened before the watch begins: only the sweep's opens are seen.
    const QOB::PathHandle handle = QOB::PathHandle::open_folder (folder.path ());
    const int watch = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE (watch, 0) << std::strerror (errno);
    EXPECT_GE (::inotify_add_watch (watch, folder.path ().c_str (), IN_OPEN), 0) << std::strerror (errno);
    for (const std::string& name : names)
        QOB::remove_unheld_temporary (handle, name);
    std::set<std::string> ret;
    alignas (inotify_event) char events[4096];
    for (ssize_t size; (size = ::read (watch, events, sizeof (events))) > 0;) {
        for (ssize_t at = 0; at < size;) {
            const auto* event = reinterpret_cast<const inotify_event*> (events + at);
            // A name-less event is of the folder itself.
            if (event->len > 0)
                ret.insert (event->name);
            at += ssize_t (sizeof (inotify_event) + event->len);
        }
    }
    ::close (watch);
    return ret;
}

std::vector<std::string> names_in (const TempFolder& folder) {
    std::vector<std::string> ret;
    for (const auto& entry : std::filesystem::directory_iterator (folder.path ()))
        ret.push_back (entry.path ().filename ().string ());
    std::sort (ret.begin (), ret.end ());
    return ret;
}

// What stands at a temporary's name is looked at before it is opened: a
// named pipe, a folder and a link are kept unopened, while an unheld
// regular temporary beside them goes.
TEST (TemporarySweep, OpensAndRemovesOnlyARegularFile) {
    const TempFolder folder;
    ASSERT_EQ (::mkfifo ((folder / ".save-1-1.tmp").c_str (), 0644), 0);
    ASSERT_EQ (::mkdir ((folder / ".link-1-2.tmp").c_str (), 0755), 0);
    write_file (folder / "target", "kept");
    ASSERT_EQ (::symlink ("target", (folder / ".save-1-3.tmp").c_str ()), 0);
    write_file (folder / ".save-1-4.tmp", "left");
    EXPECT_EQ (opened_by_sweep (folder, {".save-1-1.tmp", ".link-1-2.tmp", ".save-1-3.tmp", ".save-1-4.tmp"}),
               (std::set<std::string>{".save-1-4.tmp"}));
    EXPECT_EQ (names_in (folder),
               (std::vector<std::string>{".link-1-2.tmp", ".save-1-1.tmp", ".save-1-3.tmp", "target"}));
}

// A device at a temporary's name is never opened, so its driver never runs.
TEST (TemporarySweep, NeverOpensADevice) {
    if (::geteuid () != 0)
        GTEST_SKIP () << "making a device node needs root";
    const TempFolder folder;
    // The null device: harmless, should the sweep open it after all.
    if (::mknod ((folder / ".save-1-1.tmp").c_str (), S_IFCHR | 0666, makedev (1, 3)) != 0)
        GTEST_SKIP () << "no device node can be made in " << folder.path () << ": " << std::strerror (errno);
    write_file (folder / ".save-1-2.tmp", "left");
    EXPECT_EQ (opened_by_sweep (folder, {".save-1-1.tmp", ".save-1-2.tmp"}), (std::set<std::string>{".save-1-2.tmp"}));
    EXPECT_EQ (names_in (folder), (std::vector<std::string>{".save-1-1.tmp"}));
}

} // namespace
} // namespace filesystem_test
