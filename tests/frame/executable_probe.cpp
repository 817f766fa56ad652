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

constexpr const char* PROBE_MODE = "ZORV_FRAME_PROBE";
constexpr const char* PROBE_ARG = "ZORV_FRAME_PROBE_ARG";
constexpr const char* PROBE_OUT = "ZORV_FRAME_PROBE_OUT";

} // namespace

std::string describe_settings (const std::string& folder) {
    std::string ret;
    const std::string r1x = failed_condition ([&] () {
        const QOB::XmlParser r2x = ZORV::ConsistencyProc::load_Quorlane_setting_xml (text (folder));
        const QOB::XmlParser r3x =
            r2x.child (QOB::Plain<QOB::uint8> ("_Quorlane")).child (QOB::Plain<QOB::uint8> ("SampleProcess"));
        ret = "mThreadConcurrency=" + std::to_string (ZORV::read_setting_value (r3x, "mThreadConcurrency", 64)) +
              " mFileWriterBufferSize=" +
              std::to_string (ZORV::read_setting_value (r3x, "mFileWriterBufferSize", 268435456));
    });
    return r1x.empty () ? ret : "failed: " + r1x;
}

namespace {

std::string probe_distort () {
    std::string ret;
    const std::string r1x =
        failed_condition ([&] () { ret = text_of (ZORV::ConsistencyProc::asset_file_distort_table_txt ()); });
    return r1x.empty () ? ret : "failed: " + r1x;
}

// Runs before main: a program started as a probe answers and exits.
bool answer_probe () {
    const char* const r1x = std::getenv (PROBE_MODE);
    if (r1x == nullptr)
        return false;
    const std::string r2x = r1x;
    const char* const r3x = std::getenv (PROBE_ARG);
    const std::string r5x = r3x == nullptr ? "" : r3x;
    std::string r4x;
    if (r2x == "settings")
        r4x = describe_settings (r5x);
    else if (r2x == "source")
        r4x = text_of (ZORV::ConsistencyProc::setting_file_of (ZORV::ProjectFolder (text (r5x)),
                                                               QOB::Plain<QOB::uint8> ("SampleProcess"),
                                                               QOB::Plain<QOB::uint8> ("mFileWriterBufferSize")));
    else
        r4x = probe_distort ();
    write_file (std::getenv (PROBE_OUT), r4x);
    std::exit (0);
}

[[maybe_unused]] const bool PROBE_ANSWERED = answer_probe ();

} // namespace

std::string run_probe (const fs::path& exe_folder, const fs::path& cwd, const std::string& mode,
                       const std::string& arg) {
    const fs::path r1x = exe_folder / "frame_probe";
    fs::copy_file ("/proc/self/exe", r1x, fs::copy_options::overwrite_existing);
    fs::permissions (r1x, fs::perms::owner_all);
    const fs::path r2x = exe_folder / "probe.out";
    std::fflush (nullptr);
    const pid_t r3x = ::fork ();
    if (r3x == 0) {
        // A probe that blocks (on a named pipe, say) ends by the alarm, which
        // outlives the exec, and fails the test instead of hanging it.
        ::alarm (60);
        if (::chdir (cwd.c_str ()) == 0 && ::setenv (PROBE_MODE, mode.c_str (), 1) == 0 &&
            ::setenv (PROBE_ARG, arg.c_str (), 1) == 0 && ::setenv (PROBE_OUT, r2x.c_str (), 1) == 0)
            ::execl (r1x.c_str (), r1x.c_str (), static_cast<char*> (nullptr));
        ::_exit (127);
    }
    int r4x = 0;
    EXPECT_EQ (::waitpid (r3x, &r4x, 0), r3x);
    EXPECT_TRUE (WIFEXITED (r4x) && WEXITSTATUS (r4x) == 0) << "probe status " << r4x;
    return read_file (r2x);
}

} // namespace frame_test
