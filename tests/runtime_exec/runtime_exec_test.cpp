/*
 * Starts real child processes through GlobalRuntime::system_exec and checks the returned code, the
 * arguments the child receives, its directory and that it has been waited for; two more tests read
 * the working set and the thread count of the machine. Commands go through run, which turns
 * standard strings into the library's argument array. The fixture gives each test a folder of its
 * own, where script writes shell files and children leave output to be read back. Descriptors 0
 * and 1 belong to the whole process, so code that redirects them puts them back before results are
 * checked.
 */
#include "support/files.hpp"
#include "runtime/global_runtime.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using QOB::Array;
using QOB::GlobalRuntime;
using QOB::int64;
using QOB::String;

// The array is made at its full length and then filled by index. Each argument passes as a C
// string, so a zero byte inside one would end it early.
Array<String<char>> args_of (const std::vector<std::string>& args) {
    Array<String<char>> ret (QOB::int64 (args.size ()));
    for (std::size_t i = 0; i < args.size (); i++)
        ret[int64 (i)] = String<char> (args[i].c_str ());
    return ret;
}

int64 run (const std::vector<std::string>& args) {
    return GlobalRuntime::system_exec (args_of (args));
}

using test_support::read_file;

// A scratch folder with scripts of its own, removed afterwards.
class RuntimeExecTest : public ::testing::Test {
protected:
    void SetUp () override {
        // mkdtemp writes the unique name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char folder[] = "/tmp/runtime_exec_XXXXXX";
        ASSERT_NE (mkdtemp (folder), nullptr);
        mFolder = folder;
    }

    void TearDown () override { std::system (("rm -rf '" + mFolder + "'").c_str ()); }

    std::string script (const std::string& name, const std::string& body) {
        const std::string ret = mFolder + "/" + name;
        // The temporary stream is closed at the end of this statement, so the script is fully
        // written before anyone runs it.
        std::ofstream (ret) << "#!/bin/sh\n" << body;
        // The execute bit lets the file be started by its path; ProgramThatCannotStart writes a
        // file without this step to get 126.
        chmod (ret.c_str (), 0755);
        return ret;
    }

    std::string mFolder;
};

// Runs body with descriptor 1 closed, as in a host without a console.
template <class BODY>
void without_standard_output (BODY&& body) {
    // Text still in the stdio buffer must leave while descriptor 1 is open; a later flush could
    // find it closed and lose the text.
    std::fflush (stdout);
    const int saved_output = dup (STDOUT_FILENO);
    close (STDOUT_FILENO);
    // Descriptor 1 is restored on both ways out. If an exception skipped that, the rest of the
    // test program would run without a standard output.
    try {
        body ();
    } catch (...) {
        dup2 (saved_output, STDOUT_FILENO);
        close (saved_output);
        throw;
    }
    dup2 (saved_output, STDOUT_FILENO);
    close (saved_output);
}

TEST_F (RuntimeExecTest, ExitCodeOfTheCommandIsReturned) {
    const std::string exit3 = script ("exit3.sh", "exit 3\n");
    EXPECT_EQ (run ({exit3}), 3);
    EXPECT_EQ (run ({"sh", "-c", "exit 0"}), 0);
    EXPECT_EQ (run ({"sh", "-c", "exit 255"}), 255);
    // The script cannot return -1, so the value shows whether run delivered a result. The check
    // waits until output is back, so its message can be seen.
    int64 hidden = -1;
    without_standard_output ([&] () { hidden = run ({exit3}); });
    EXPECT_EQ (hidden, 3);
}

TEST_F (RuntimeExecTest, CommandEndedBySignalGives128PlusItsNumber) {
    // $$ is the shell's own process number, so the direct child is what the signal ends: SIGTERM
    // is 15 and gives 143, SIGKILL is 9 and gives 137.
    EXPECT_EQ (run ({"sh", "-c", "kill -TERM $$"}), 128 + 15);
    EXPECT_EQ (run ({"sh", "-c", "kill -KILL $$"}), 128 + 9);
}

// No shell reads the arguments: each reaches the program whole and nothing
// in them runs.
TEST_F (RuntimeExecTest, ArgumentsArePassedWholeAndNeverRun) {
    const std::string out = mFolder + "/args.txt";
    const std::string marker = mFolder + "/ran";
    // The script takes its first argument as the output path, shifts it away and prints each
    // remaining one in brackets on its own line. The brackets make blanks and empty arguments
    // visible: "two words" gives [two words] and "" gives [].
    const std::string print =
        script ("print.sh", "out=\"$1\"; shift; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$out\"\n");
    const std::vector<std::string> values = {"two words",
                                             "it's \"quoted\"",
                                             "$(touch " + marker + ")",
                                             "`touch " + marker + "`",
                                             "; touch " + marker,
                                             "| cat > " + marker,
                                             "*",
                                             "$HOME",
                                             "",
                                             "back\\slash"};
    std::vector<std::string> args = {print, out};
    args.insert (args.end (), values.begin (), values.end ());
    EXPECT_EQ (run (args), 0);
    std::string expected;
    for (const std::string& i : values)
        expected += "[" + i + "]\n";
    EXPECT_EQ (read_file (out), expected);
    // The marker file would exist only if a shell had run one of the touch or cat texts above.
    EXPECT_NE (access (marker.c_str (), F_OK), 0);
}

TEST_F (RuntimeExecTest, CommandRunsInTheCallersDirectory) {
    const std::string out = mFolder + "/pwd.txt";
    // After the command text, sh -c takes the next argument as $0, so the second "sh" fills that
    // place and out becomes $1. pwd -P prints the path without symbolic links, which is why the
    // expected value goes through realpath.
    EXPECT_EQ (run ({"sh", "-c", "pwd -P > \"$1\"", "sh", out}), 0);
    char cwd[4096];
    ASSERT_NE (getcwd (cwd, sizeof (cwd)), nullptr);
    char resolved[4096];
    ASSERT_NE (realpath (cwd, resolved), nullptr);
    EXPECT_EQ (read_file (out), std::string (resolved) + "\n");
}

TEST_F (RuntimeExecTest, NoChildIsLeftBehind) {
    EXPECT_EQ (run ({"true"}), 0);
    without_standard_output ([] () { run ({"true"}); });
    int status = 0;
    // Failure with ECHILD means the process has no children at all; a child still running would
    // give 0, and one ended but not waited for would give its process number.
    EXPECT_EQ (waitpid (-1, &status, WNOHANG), -1);
    EXPECT_EQ (errno, ECHILD);
}

TEST_F (RuntimeExecTest, ProgramThatCannotStart) {
    const std::string missing = mFolder + "/missing";
    const std::string plain = mFolder + "/not_executable";
    // Written directly and not through script, so the file exists but has no execute bit: 126,
    // where a name that is not found gives 127.
    std::ofstream (plain) << "exit 0\n";
    // With a standard output: the codes a command processor gives.
    EXPECT_EQ (run ({missing}), 127);
    EXPECT_EQ (run ({"no-such-program-anywhere"}), 127);
    EXPECT_EQ (run ({plain}), 126);
    // Without one: a failure.
    bool failed = false;
    without_standard_output ([&] () {
        try {
            run ({missing});
        } catch (const QOB::Exception&) {
            failed = true;
        }
    });
    EXPECT_TRUE (failed);
}

TEST_F (RuntimeExecTest, EmptyArgumentListFails) {
    EXPECT_THROW (GlobalRuntime::system_exec (Array<String<char>> ()), QOB::Exception);
}

TEST_F (RuntimeExecTest, PauseAndClsActOnTheTerminal) {
    // With no key to read, pause returns at the end of its input.
    std::fflush (stdout);
    const int saved_input = dup (STDIN_FILENO);
    const int null_input = open ("/dev/null", O_RDONLY);
    dup2 (null_input, STDIN_FILENO);
    close (null_input);
    const int64 paused = run ({"pause"});
    dup2 (saved_input, STDIN_FILENO);
    close (saved_input);
    EXPECT_EQ (paused, 0);
    EXPECT_EQ (run ({"cls"}), 0);
}

TEST (RuntimeWorkingSetTest, GrowsWhenTouchedMemoryGrows) {
    const int64 before = GlobalRuntime::process_working_set ();
    EXPECT_GT (before, 0);
    constexpr std::size_t size = 64 << 20;
    char* const block = static_cast<char*> (std::malloc (size));
    ASSERT_NE (block, nullptr);
    // A large malloc may only reserve addresses. One write every 4096 bytes makes the system
    // supply the memory: 64 << 20 is 67108864 bytes, so 16384 writes.
    for (std::size_t i = 0; i < size; i += 4096)
        block[i] = char (i);
    const int64 after = GlobalRuntime::process_working_set ();
    // Half the block, 32 MiB, is enough to pass, which leaves room for other memory of the process
    // to shrink in the meantime.
    EXPECT_GE (after - before, int64 (size / 2));
    std::free (block);
}

TEST (RuntimeWorkingSetTest, HardwareConcurrencyIsThePlatformCount) {
    EXPECT_EQ (GlobalRuntime::hardware_concurrency (), int64 (std::thread::hardware_concurrency ()));
}

} // namespace
