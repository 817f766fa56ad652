// zorv-run started through a symbolic link in a folder of links: the
// executable's folder, where the host's "setting.xml" is read, is the folder
// of the executable itself, with /proc and without it; and so it is for a
// host started by a relative name that then changes its current directory.

#include "support/step_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace host_test {
namespace {

using namespace test_support;

// The host's settings of the reconstruction step with a file writer buffer
// of bytes, too small for the project state file that the step writes.
std::string buffer_setting (const int& bytes) {
    return "<?xml version=\"1.0\"?><_Quorlane><VOLMOMainProcess><mFileWriterBufferSize value=\"" +
           std::to_string (bytes) + "\"/></VOLMOMainProcess></_Quorlane>";
}

// A copy of zorv-run with the libraries that it loads from its own folder
// ("real"), a folder of links ("bin") whose "zorv-run" leads to that copy,
// each with a "setting.xml" of its own, and a project for the
// reconstruction step, which skips its library and writes "project.json".
class LinkedHost : public testing::Test {
protected:
    LinkedHost () : mHostRoot ("zorv-linked-host") {
        fs::create_directories (real_folder ());
        for (const char* i : {"zorv-run", "libZORV_VOLMO.so", "libZORV_Runtime.so"})
            fs::copy_file (BIN_DIR / i, real_folder () / i);
        write_file (real_folder () / "setting.xml", buffer_setting (REAL_BUFFER));
        fs::create_directories (link_folder ());
        fs::create_symlink ("../real/zorv-run", link_folder () / "zorv-run");
        write_file (link_folder () / "setting.xml", buffer_setting (REAL_BUFFER + 1));
        mProject.split_data ("\"Common\":{\"volmo_type\":\"full\"},\"VOLMOMainProcess\":{}");
        mProject.write ("caches/vision.json", "{}");
    }

    fs::path real_folder () const { return mHostRoot.path () / "real"; }

    fs::path link_folder () const { return mHostRoot.path () / "bin"; }

    // The step run by the link, started by an absolute name from an empty
    // current directory and by a relative one from the folder above the
    // links, so that only the executable's folder holds a "setting.xml";
    // each run fails naming the buffer size it applied.
    void expect_the_real_folders_settings (const bool& without_proc) const {
        const std::pair<fs::path, fs::path> starts[] = {
            {link_folder () / "zorv-run", mProject.current ()},
            {"bin/zorv-run", mHostRoot.path ()},
        };
        for (const auto& [host, current] : starts) {
            SCOPED_TRACE (host.string ());
            RunOptions options;
            options.mHost = host;
            options.mCurrent = current;
            options.mWithoutProc = without_proc;
            const RunResult result = run_step ("VOLMOMainProcess", mProject.project (), options);
            EXPECT_EQ (result.mExitCode, 1) << result.mStdout << result.mStderr;
            ASSERT_FALSE (result.mLog.empty ()) << result.mStdout << result.mStderr;
            EXPECT_EQ (result.mLog.back (), (LogLine{"ERROR", "file not saved : " + mProject.working_path () +
                                                                  "project.json : larger than mFileWriterBufferSize (" +
                                                                  std::to_string (REAL_BUFFER) + " bytes)"}));
            EXPECT_FALSE (mProject.exists ("project.json"));
        }
    }

    static constexpr int REAL_BUFFER = 16;

    TemporaryFolder mHostRoot;
    ProjectFolder mProject;
};

TEST_F (LinkedHost, WithProcTheSettingsBesideTheExecutableApply) {
    expect_the_real_folders_settings (false);
}

// Without /proc the folder comes from the name the host was started by,
// the link, which is followed to the executable.
TEST_F (LinkedHost, WithoutProcTheSettingsBesideTheExecutableApply) {
    if (const std::string& refused = proc_hiding_refused (); !refused.empty ())
        GTEST_SKIP () << refused;
    expect_the_real_folders_settings (true);
}

// Started from an open descriptor of the executable (fexecve), the host is
// named "/dev/fd/<n>", which leads nowhere without /proc: the run ends
// naming that name and the reason, instead of reading the settings of
// some other folder.
TEST_F (LinkedHost, WithoutProcANameThatLeadsNowhereIsNamed) {
    if (const std::string& refused = proc_hiding_refused (); !refused.empty ())
        GTEST_SKIP () << refused;
    // Close-on-exec: the system has opened the program by the time it
    // closes the descriptor.
    const int executable = ::open ((real_folder () / "zorv-run").c_str (), O_RDONLY | O_CLOEXEC);
    ASSERT_GE (executable, 0);
    const std::string output = (mProject.root () / "output.txt").string ();
    const std::string current = mProject.current ().string ();
    std::vector<std::string> arguments = {"zorv-run", "VOLMOMainProcess", mProject.project ().string ()};
    std::vector<char*> argument_texts;
    for (std::string& i : arguments)
        argument_texts.push_back (i.data ());
    argument_texts.push_back (nullptr);
    const pid_t child = ::fork ();
    if (child == 0) {
        const int output_file = ::open (output.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (output_file < 0 || ::chdir (current.c_str ()) != 0 || !hide_proc ())
            ::_exit (126);
        ::dup2 (output_file, 1);
        ::dup2 (output_file, 2);
        ::fexecve (executable, argument_texts.data (), environ);
        ::_exit (127);
    }
    ::close (executable);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status)) << status;
    EXPECT_EQ (WEXITSTATUS (status), 1) << read_file (output);
    const std::vector<LogLine> log = read_console_log (mProject.project () / "console.log");
    const LogLine refusal{"ERROR", "executable not found : /dev/fd/" + std::to_string (executable) +
                                       " : No such file or directory"};
    EXPECT_NE (std::find (log.begin (), log.end (), refusal), log.end ()) << read_file (output);
    EXPECT_FALSE (mProject.exists ("project.json"));
}

// The tests' own host, which changes its current directory before it loads
// the module, copied with the runtime and the module into a folder "real";
// a folder "decoy" that holds a file of the host's name and a "setting.xml"
// of its own; and a project for the reconstruction step.
class MovingHost : public testing::Test {
protected:
    MovingHost () : mHostRoot ("zorv-moving-host") {
        fs::create_directories (real_folder ());
        for (const fs::path& i : {MOVING_HOST, BIN_DIR / "libZORV_VOLMO.so", BIN_DIR / "libZORV_Runtime.so"})
            fs::copy_file (i, real_folder () / i.filename ());
        write_file (decoy_folder () / MOVING_HOST.filename (), "not the host");
        write_file (decoy_folder () / "setting.xml", buffer_setting (DECOY_BUFFER));
        mProject.split_data ("\"Common\":{\"volmo_type\":\"full\"},\"VOLMOMainProcess\":{}");
        mProject.write ("caches/vision.json", "{}");
    }

    fs::path real_folder () const { return mHostRoot.path () / "real"; }

    fs::path decoy_folder () const { return mHostRoot.path () / "decoy"; }

    static inline const fs::path MOVING_HOST = ZORV_MOVING_HOST;
    static constexpr int DECOY_BUFFER = 17;

    TemporaryFolder mHostRoot;
    ProjectFolder mProject;
};

// Started by a relative name in its own folder, the host changes into the
// project, where a link of the host's name may lead to the decoy, and then
// loads the module and plays the step: the settings beside the executable
// apply, whether they let the step save its state file or name the buffer
// too small for it.
TEST_F (MovingHost, WithoutProcTheStartedNameIsResolvedWhenTheProgramStarts) {
    if (const std::string& refused = proc_hiding_refused (); !refused.empty ())
        GTEST_SKIP () << refused;
    const fs::path link = mProject.project () / MOVING_HOST.filename ();
    const std::string module = (real_folder () / "libZORV_VOLMO.so").string ();
    for (const bool link_in_project : {false, true}) {
        if (link_in_project)
            fs::create_symlink (decoy_folder () / MOVING_HOST.filename (), link);
        for (const int real_buffer : {16, 1 << 20}) {
            SCOPED_TRACE (std::string (link_in_project ? "a link" : "nothing") +
                          " of the host's name in the project, " + std::to_string (real_buffer) +
                          " bytes beside the executable");
            write_file (real_folder () / "setting.xml", buffer_setting (real_buffer));
            RunOptions options;
            options.mHost = "./" + MOVING_HOST.filename ().string ();
            options.mCurrent = real_folder ();
            options.mWithoutProc = true;
            const RunResult result =
                run_host ({mProject.project ().string (), module, "VOLMOMainProcess", mProject.project ().string ()},
                          mProject.root (), options);
            const std::vector<LogLine> log = read_console_log (mProject.project () / "console.log");
            ASSERT_FALSE (log.empty ()) << result.mStdout << result.mStderr;
            if (real_buffer == 16) {
                EXPECT_EQ (result.mExitCode, 1) << result.mStdout << result.mStderr;
                EXPECT_EQ (log.back (),
                           (LogLine{"ERROR", "file not saved : " + mProject.working_path () +
                                                 "project.json : larger than mFileWriterBufferSize (16 bytes)"}));
                EXPECT_FALSE (mProject.exists ("project.json"));
            } else {
                EXPECT_EQ (result.mExitCode, 0) << result.mStdout << result.mStderr;
                EXPECT_TRUE (mProject.exists ("project.json"));
                fs::remove (mProject.project () / "project.json");
            }
        }
    }
}

} // namespace
} // namespace host_test
