// The reconstruction step on systems that behave unlike this machine, and
// beside programs that hold the project's files: a kernel that links no open
// file by its descriptor, without /proc; another program holding a result's
// source under an exclusive lock; a file server's lease on an input, given
// up a moment after it is asked. Each run files its results and ends "all
// done", without waiting on a holder beyond what it takes.

#include "support/child_run.hpp"
#include "volmo_run.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace volmo_test {
namespace {

// Long enough for any run here; a run that would wait for ever ends
// with SIGALRM (exit code 142) instead of hanging the test.
constexpr unsigned TIME_LIMIT = 30;

// What the stand-in library writes into caches/ and the step files under
// the same names in results/, with its bytes.
struct Result {
    std::string mName;
    std::string mBytes;
};

const std::vector<Result> RESULTS = {
    {"updown/top_view.jpg", "top view of every floor\n"},
    {"updown/top_view.json", "{\"floors\":1}"},
    {"ar/ar_map.bin", "map of the scanned space\n"},
    {"ar/ar_anchor.json", "{\"anchors\":[]}"},
};

// A project whose library part is done, copied as a plain copy does,
// without its hard links: each filed result is an independent earlier copy
// of its source, which the filing replaces.
void copy_of_done_project (const ProjectFolder& project) {
    project.enable ("full");
    project.write ("caches/vision.json", "{\"reconstruction\":\"done\"}");
    project.write ("caches/upload.part3.json",
                   "{\"upload\":[{\"file\":\"updown/top_view.jpg\"},{\"file\":\"updown/top_view.json\"}]}");
    project.write ("caches/upload.part9.json",
                   "{\"upload\":[{\"file\":\"ar/ar_map.bin\"},{\"file\":\"ar/ar_anchor.json\"}]}");
    for (const Result& i : RESULTS) {
        project.write ("caches/" + i.mName, i.mBytes);
        project.write ("results/" + i.mName, i.mBytes);
    }
}

// Every result filed as its source's own file, and nothing else left in the
// result folders (no temporary name).
void expect_filed (const ProjectFolder& project) {
    for (const Result& i : RESULTS) {
        EXPECT_TRUE (same_inode (project.project () / "caches" / i.mName, project.project () / "results" / i.mName))
            << i.mName;
    }
    EXPECT_EQ (folder_names (project.project () / "results/updown"),
               (std::vector<std::string>{"top_view.jpg", "top_view.json"}));
    EXPECT_EQ (folder_names (project.project () / "results/ar"),
               (std::vector<std::string>{"ar_anchor.json", "ar_map.bin"}));
}

// Another program holding something on a project file while a run goes on
// (a lock, a lease): a child process that says what it did, a line at a
// time, and keeps what it holds until the test ends it.
class OtherProgram {
public:
    using Say = std::function<void (const std::string&)>;

    explicit OtherProgram (const std::function<void (const Say&)>& body) {
        int ends[2];
        // Closed on exec, so that no step run started meanwhile keeps it.
        if (::pipe2 (ends, O_CLOEXEC) != 0) {
            ADD_FAILURE () << "no pipe: " << std::strerror (errno);
            return;
        }
        mProcess = ::fork ();
        if (mProcess == 0) {
            ::close (ends[0]);
            // Ended in any case, should the test not end it.
            ::alarm (4 * TIME_LIMIT);
            body ([&ends] (const std::string& line) {
                const std::string text = line + "\n";
                static_cast<void> (::write (ends[1], text.data (), text.size ()));
            });
            for (;;)
                ::pause ();
        }
        ::close (ends[1]);
        mOutput = ends[0];
        if (mProcess < 0)
            ADD_FAILURE () << "no child: " << std::strerror (errno);
    }

    OtherProgram (const OtherProgram&) = delete;
    OtherProgram& operator= (const OtherProgram&) = delete;

    ~OtherProgram () { end (); }

    // The next line it said, waiting for it; empty when it ended first.
    std::string next_line () {
        std::string ret;
        char character = 0;
        while (mOutput >= 0 && ::read (mOutput, &character, 1) == 1 && character != '\n')
            ret += character;
        return ret;
    }

    // Whether it still runs: it holds what it held.
    bool running () {
        if (mProcess > 0 && ::waitpid (mProcess, nullptr, WNOHANG) == mProcess)
            mProcess = -1;
        return mProcess > 0;
    }

    // Ends it, if it still runs; the lines it said that were not read yet.
    std::string end () {
        if (running ()) {
            ::kill (mProcess, SIGKILL);
            ::waitpid (mProcess, nullptr, 0);
            mProcess = -1;
        }
        std::string ret;
        char buffer[256];
        for (ssize_t count = 0; mOutput >= 0 && (count = ::read (mOutput, buffer, sizeof (buffer))) > 0;)
            ret.append (buffer, std::size_t (count));
        if (mOutput >= 0)
            ::close (mOutput);
        mOutput = -1;
        return ret;
    }

private:
    pid_t mProcess = -1;
    int mOutput = -1;
};

// What a link of an open file by its descriptor gets in a child under the
// rules: "linked", or the error.
std::string descriptor_link_under (const std::vector<CallRule>& rules, const fs::path& folder) {
    write_file (folder / "probe.txt", "probe");
    ChildOptions options;
    options.mRefusedCalls = rules;
    return run_in_child (
        [&folder] () {
            const int file = ::open ((folder / "probe.txt").c_str (), O_RDONLY | O_CLOEXEC);
            if (::linkat (file, "", AT_FDCWD, (folder / "probe-link.txt").c_str (), AT_EMPTY_PATH) == 0)
                return std::string ("linked");
            return std::string (std::strerror (errno));
        },
        options);
}

// Where the kernel links an open file neither by its descriptor (before
// 6.10, for a caller without the privilege) nor through /proc (not mounted,
// as in a minimal container), the step links each source by its name beneath
// the folder it was opened in: new results and one that replaces an earlier
// copy are filed, as root and as a user.
TEST (VOLMOMainKernels, FilesWhereTheKernelLinksNoOpenFile) {
    if (const std::string& refused = proc_hiding_refused (); !refused.empty ())
        GTEST_SKIP () << refused;
    // The filter must refuse what this kernel allows, or the runs show nothing.
    const TemporaryFolder probe_folder;
    ASSERT_EQ (descriptor_link_under (descriptor_links_refused (), probe_folder.path ()), std::strerror (ENOENT));
    for (const bool unprivileged : {false, true}) {
        SCOPED_TRACE (unprivileged ? "as nobody" : "as root");
        if (unprivileged && !unprivileged_run_blocked ().empty ())
            GTEST_SKIP () << unprivileged_run_blocked ();
        const ProjectFolder project;
        project.enable ("full");
        // An earlier result, which the filing replaces through a temporary.
        project.write ("results/updown/top_view.jpg", "earlier");
        if (unprivileged)
            open_to_everyone (project.root ());
        RunOptions options;
        options.mWithoutProc = true;
        options.mUnprivileged = unprivileged;
        options.mRefusedCalls = descriptor_links_refused ();
        options.mTimeLimit = TIME_LIMIT;
        const RunResult run = test_support::run_step ("VOLMOMainProcess", project.project (), options);
        ASSERT_EQ (run.mExitCode, 0) << run.mStdout << run.mStderr;
        EXPECT_TRUE (run.logged ({"INFO", "all done"}));
        expect_filed (project);
        EXPECT_TRUE (project.exists ("project.json"));
    }
}

// A filing that replaces an earlier result does not wait for the lock that
// another program (a backup tool, a reader of the project) holds on the
// source for the whole run.
TEST (VOLMOMainKernels, FilingDoesNotWaitForAnotherProgramsLock) {
    const ProjectFolder project;
    copy_of_done_project (project);
    const fs::path source = project.project () / "caches/updown/top_view.jpg";
    OtherProgram holder ([&source] (const OtherProgram::Say& say) {
        const int file = ::open (source.c_str (), O_RDONLY | O_CLOEXEC);
        say (file >= 0 && ::flock (file, LOCK_EX) == 0 ? "locked" : std::strerror (errno));
    });
    ASSERT_EQ (holder.next_line (), "locked");
    RunOptions options;
    options.mTimeLimit = TIME_LIMIT;
    const RunResult run = test_support::run_step ("VOLMOMainProcess", project.project (), options);
    EXPECT_TRUE (holder.running ());
    ASSERT_EQ (run.mExitCode, 0) << run.mStdout << run.mStderr;
    EXPECT_TRUE (run.logged ({"INFO", "all done"}));
    expect_filed (project);
}

// The step run on a done project whose input another program holds under a
// write lease (a file server's oplock, an NFS delegation) until the run asks
// for it, and then as once_asked does with the lease's descriptor.
struct LeasedRun {
    // Why no lease could be taken; then nothing was run.
    std::string mSkipped;
    RunResult mRun;
    // What the holder said after it took the lease.
    std::string mSaid;
};

LeasedRun run_with_leased_input (const ProjectFolder& project,
                                 const std::function<void (const int&, const OtherProgram::Say&)>& once_asked,
                                 const unsigned& time_limit) {
    const fs::path input = project.project () / "caches/split_data.json";
    OtherProgram holder ([&input, &once_asked] (const OtherProgram::Say& say) {
        // The break is noticed by asking, not by the signal.
        ::signal (SIGIO, SIG_IGN);
        const int file = ::open (input.c_str (), O_WRONLY | O_CLOEXEC);
        if (file < 0 || ::fcntl (file, F_SETLEASE, F_WRLCK) != 0) {
            say (std::strerror (errno));
            return;
        }
        say ("leased");
        int lease = F_WRLCK;
        while ((lease = ::fcntl (file, F_GETLEASE)) == F_WRLCK)
            ::usleep (1000);
        if (lease < 0) {
            say (std::strerror (errno));
            return;
        }
        say ("asked");
        once_asked (file, say);
    });
    LeasedRun ret;
    if (const std::string said = holder.next_line (); said != "leased") {
        ret.mSkipped = "no write lease on " + input.string () + " : " + said;
        return ret;
    }
    RunOptions options;
    options.mTimeLimit = time_limit;
    ret.mRun = test_support::run_step ("VOLMOMainProcess", project.project (), options);
    ret.mSaid = holder.end ();
    return ret;
}

// The run read its leased input and filed every result, and the holder said
// said after it took the lease.
void expect_read_through_lease (const LeasedRun& leased, const ProjectFolder& project, const std::string& said) {
    EXPECT_EQ (leased.mSaid, said);
    ASSERT_EQ (leased.mRun.mExitCode, 0) << leased.mRun.mStdout << leased.mRun.mStderr;
    EXPECT_TRUE (leased.mRun.logged ({"INFO", "all done"}));
    expect_filed (project);
}

// An input under a lease is read once its holder gives the lease up, a
// fifth of a second after it is asked to: the refused opens are tried
// again meanwhile.
TEST (VOLMOMainKernels, ReadsWaitForALeaseToBeGivenUp) {
    const ProjectFolder project;
    copy_of_done_project (project);
    const LeasedRun leased = run_with_leased_input (
        project,
        [] (const int& file, const OtherProgram::Say& say) {
            ::usleep (200000);
            say (::fcntl (file, F_SETLEASE, F_UNLCK) == 0 ? "given up" : std::strerror (errno));
        },
        TIME_LIMIT);
    if (!leased.mSkipped.empty ())
        GTEST_SKIP () << leased.mSkipped;
    expect_read_through_lease (leased, project, "asked\ngiven up\n");
}

// The time the kernel gives a lease holder before it breaks the lease by
// force, in seconds, as this system has it; 0 when it cannot be told.
long kernel_lease_break_time () {
    std::ifstream setting ("/proc/sys/fs/lease-break-time");
    long ret = 0;
    return setting >> ret ? ret : 0;
}

// A lease whose holder never gives it up is broken by the kernel once the
// holder's time is over; the read waits that long, as an ordinary open
// would, and then reads the file.
TEST (VOLMOMainKernels, ReadsALeaseThatTheKernelBreaksByForce) {
    const long break_time = kernel_lease_break_time ();
    if (break_time <= 0 || break_time > 45)
        GTEST_SKIP () << "the kernel breaks a lease after " << break_time << " s, not within a read's wait";
    const ProjectFolder project;
    copy_of_done_project (project);
    const LeasedRun leased = run_with_leased_input (
        project, [] (const int&, const OtherProgram::Say&) {}, unsigned (break_time) + TIME_LIMIT);
    if (!leased.mSkipped.empty ())
        GTEST_SKIP () << leased.mSkipped;
    expect_read_through_lease (leased, project, "asked\n");
}

} // namespace
} // namespace volmo_test
