// The reconstruction step on systems that behave unlike this machine: a
// kernel that links no open file by its descriptor, without /proc. Each run
// files its results and ends "all done".

#include "support/child_run.hpp"
#include "volmo_run.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace volmo_test {
namespace {

// Long enough for any run here; a run that would wait for ever ends
// with SIGALRM (exit code 142) instead of hanging the test.
constexpr unsigned TIME_LIMIT = 30;

// What the stand-in library writes into caches/ and the step files under
// the same names in results/.
const std::vector<std::string> RESULTS = {"updown/top_view.jpg", "updown/top_view.json", "ar/ar_map.bin",
                                          "ar/ar_anchor.json"};

// Every result filed as its source's own file, and nothing else left in the
// result folders (no temporary name).
void expect_filed (const ProjectFolder& project) {
    for (const std::string& i : RESULTS)
        EXPECT_TRUE (same_inode (project.project () / "caches" / i, project.project () / "results" / i)) << i;
    EXPECT_EQ (folder_names (project.project () / "results/updown"),
               (std::vector<std::string>{"top_view.jpg", "top_view.json"}));
    EXPECT_EQ (folder_names (project.project () / "results/ar"),
               (std::vector<std::string>{"ar_anchor.json", "ar_map.bin"}));
}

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

} // namespace
} // namespace volmo_test
