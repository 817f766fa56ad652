#pragma once

// What the step benchmarks share: a temporary folder, the build's bin folder
// (zorv-run, the stand-ins, the conversion script), a child process with its
// own current directory whose wall time and peak resident memory are taken,
// and descriptor 1 sent to /dev/null for in-process work that prints.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace step_bench {

namespace fs = std::filesystem;

class TempFolder {
public:
    TempFolder () {
        std::string pattern = (fs::temp_directory_path () / "zorv-bench-XXXXXX").string ();
        mPath = ::mkdtemp (pattern.data ());
    }

    ~TempFolder () {
        std::error_code ignored;
        fs::remove_all (mPath, ignored);
    }

    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    const fs::path& path () const { return mPath; }

private:
    fs::path mPath;
};

inline void write_text (const fs::path& path, const std::string& text) {
    fs::create_directories (path.parent_path ());
    std::ofstream (path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string read_text (const fs::path& path) {
    std::ifstream file (path, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char> ());
}

// The benchmarks lie in build/<preset>/bench, the programs in build/<preset>/bin.
inline fs::path bin_dir () {
    return fs::read_symlink ("/proc/self/exe").parent_path ().parent_path () / "bin";
}

struct ChildRun {
    int mExitCode = -1;
    double mSeconds = 0;
    // ru_maxrss of the child, in KiB.
    long mPeakKib = 0;
};

// Waits for child and fills what a run reports.
inline ChildRun wait_child (const pid_t& child, const std::chrono::steady_clock::time_point& start) {
    ChildRun ret;
    int status = 0;
    struct rusage usage {};
    if (::wait4 (child, &status, 0, &usage) != child)
        return ret;
    ret.mSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();
    ret.mExitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    ret.mPeakKib = usage.ru_maxrss;
    return ret;
}

inline void silence_child () {
    const int null_device = ::open ("/dev/null", O_WRONLY);
    ::dup2 (null_device, 1);
    ::dup2 (null_device, 2);
}

// zorv-run <step> <project>, started in current, its output discarded.
inline ChildRun run_step (const std::string& step, const fs::path& project, const fs::path& current) {
    const std::string program = (bin_dir () / "zorv-run").string ();
    const auto start = std::chrono::steady_clock::now ();
    const pid_t child = ::fork ();
    if (child == 0) {
        silence_child ();
        if (::chdir (current.c_str ()) != 0)
            ::_exit (126);
        ::execl (program.c_str (), "zorv-run", step.c_str (), project.c_str (), static_cast<char*> (nullptr));
        ::_exit (127);
    }
    return wait_child (child, start);
}

// fn in a child of this process, which then ends without clean-up.
template <class F>
ChildRun run_in_child (const F& fn) {
    const auto start = std::chrono::steady_clock::now ();
    const pid_t child = ::fork ();
    if (child == 0) {
        silence_child ();
        fn ();
        ::_exit (0);
    }
    return wait_child (child, start);
}

// Descriptor 1 goes to /dev/null while the object lives.
class SilentOutput {
public:
    SilentOutput () {
        mSaved = ::dup (1);
        const int null_device = ::open ("/dev/null", O_WRONLY);
        ::dup2 (null_device, 1);
        ::close (null_device);
    }

    ~SilentOutput () {
        ::dup2 (mSaved, 1);
        ::close (mSaved);
    }

    SilentOutput (const SilentOutput&) = delete;
    SilentOutput& operator= (const SilentOutput&) = delete;

private:
    int mSaved;
};

} // namespace step_bench
