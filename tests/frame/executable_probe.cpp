/*
 * Lets a test ask how the code under test behaves when its executable sits in a chosen folder. The
 * parent side copies the running binary, forks, and passes the question to the copy in environment
 * variables. In the copy, a static initialiser finds those variables, writes the answer to a file
 * and exits. The parent waits for that exit before it reads the file.
 */
#include "executable_probe.hpp"
#include "frame_support.hpp"

#include "ConsistencyProc.hpp"
#include "frame/SettingKey.hpp"

#include <cstdio>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

namespace frame_test {

namespace {

// PROBE_MODE alone decides whether a process acts as a probe, so an ordinary test run must not
// have it set.
constexpr const char* PROBE_MODE = "ZORV_FRAME_PROBE";
constexpr const char* PROBE_ARG = "ZORV_FRAME_PROBE_ARG";
constexpr const char* PROBE_OUT = "ZORV_FRAME_PROBE_OUT";

} // namespace

std::string describe_settings (const std::string& folder) {
    std::string ret;
    const std::string failure = failed_condition ([&] () {
        const QOB::XmlParser merged = ZORV::ConsistencyProc::load_Quorlane_setting_xml (text (folder));
        const QOB::XmlParser step_settings =
            merged.child (QOB::Plain<QOB::uint8> ("_Quorlane")).child (QOB::Plain<QOB::uint8> ("SampleProcess"));
        ret = "mThreadConcurrency=" +
              std::to_string (ZORV::read_setting_value (step_settings, "mThreadConcurrency", 64)) +
              " mFileWriterBufferSize=" +
              std::to_string (ZORV::read_setting_value (step_settings, "mFileWriterBufferSize", 268435456));
    });
    // The lambda assigns ret in its last statement, so a condition that fails earlier leaves ret
    // empty and only the failure text is returned.
    return failure.empty () ? ret : "failed: " + failure;
}

namespace {

std::string probe_distort () {
    std::string ret;
    const std::string failure =
        failed_condition ([&] () { ret = text_of (ZORV::ConsistencyProc::asset_file_distort_table_txt ()); });
    return failure.empty () ? ret : "failed: " + failure;
}

// Runs before main: a program started as a probe answers and exits.
bool answer_probe () {
    const char* const mode_value = std::getenv (PROBE_MODE);
    if (mode_value == nullptr)
        return false;
    const std::string mode = mode_value;
    const char* const arg_value = std::getenv (PROBE_ARG);
    // A std::string must not be built from a null pointer, so an unset argument becomes an empty
    // one.
    const std::string arg = arg_value == nullptr ? "" : arg_value;
    std::string answer;
    // Any mode other than "settings" and "source" gets the distortion table answer. An exception
    // in the "source" branch is not turned into text: it leaves the static initialiser and
    // terminates the probe, which run_probe sees as a bad status.
    if (mode == "settings")
        answer = describe_settings (arg);
    else if (mode == "source")
        answer = text_of (ZORV::ConsistencyProc::setting_file_of (ZORV::ProjectFolder (text (arg)),
                                                                  QOB::Plain<QOB::uint8> ("SampleProcess"),
                                                                  QOB::Plain<QOB::uint8> ("mFileWriterBufferSize")));
    else
        answer = probe_distort ();
    write_file (std::getenv (PROBE_OUT), answer);
    std::exit (0);
}

// Exists for its initialiser; in an ordinary run it is simply false.
[[maybe_unused]] const bool PROBE_ANSWERED = answer_probe ();

} // namespace

std::string run_probe (const fs::path& exe_folder, const fs::path& cwd, const std::string& mode,
                       const std::string& arg) {
    const fs::path probe = exe_folder / "frame_probe";
    // Needs a real copy: through a symbolic link, /proc/self/exe in the child would resolve to the
    // original program's folder.
    fs::copy_file ("/proc/self/exe", probe, fs::copy_options::overwrite_existing);
    fs::permissions (probe, fs::perms::owner_all);
    const fs::path out_file = exe_folder / "probe.out";
    std::fflush (nullptr);
    const pid_t child = ::fork ();
    if (child == 0) {
        // A probe that blocks (on a named pipe, say) ends by the alarm, which
        // outlives the exec, and fails the test instead of hanging it.
        ::alarm (60);
        // Both paths are used after the chdir, so exe_folder must be absolute unless cwd is the
        // current directory. The variables are set in the child only, leaving the parent's
        // environment unchanged.
        if (::chdir (cwd.c_str ()) == 0 && ::setenv (PROBE_MODE, mode.c_str (), 1) == 0 &&
            ::setenv (PROBE_ARG, arg.c_str (), 1) == 0 && ::setenv (PROBE_OUT, out_file.c_str (), 1) == 0)
            ::execl (probe.c_str (), probe.c_str (), static_cast<char*> (nullptr));
        ::_exit (127);
    }
    int status = 0;
    EXPECT_EQ (::waitpid (child, &status, 0), child);
    // Death by the alarm fails WIFEXITED, while a failed chdir, setenv or exec shows up as exit
    // status 127.
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "probe status " << status;
    return read_file (out_file);
}

} // namespace frame_test
