// bench-links: spdlog::spdlog
// Console lines per second into a log file: the process console (which also
// writes every line to descriptor 1, sent to /dev/null here) against spdlog's
// file sink, flushed after every line as the console is, and buffered.

#include "qob_debugger.hpp"

#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A fresh folder for the log, removed afterwards.
class LogFolder {
public:
    LogFolder () {
        std::string r1x = (std::filesystem::temp_directory_path () / "zorv-bench-XXXXXX").string ();
        mPath = ::mkdtemp (r1x.data ());
    }

    ~LogFolder () { std::filesystem::remove_all (mPath); }

    const std::string& path () const { return mPath; }

private:
    std::string mPath;
};

// Descriptor 1 goes to /dev/null while the object lives.
class SilentOutput {
public:
    SilentOutput () {
        std::fflush (stdout);
        mSaved = ::dup (1);
        const int r1x = ::open ("/dev/null", O_WRONLY);
        ::dup2 (r1x, 1);
        ::close (r1x);
    }

    ~SilentOutput () {
        std::fflush (stdout);
        ::dup2 (mSaved, 1);
        ::close (mSaved);
    }

private:
    int mSaved;
};

void set_console_log (const std::string& folder) {
    QOB::Singleton<QOB::ConsoleService>::THIS_PACK& r1x = QOB::Singleton<QOB::ConsoleService>::instance ();
    const QOB::ScopedGuard<QOB::RecursiveMutex> r2x (r1x.mMutex);
    QOB::String<char> r3x = QOB::String<char> (QOB::int64 (folder.size ()));
    for (std::size_t i = 0; i < folder.size (); i++)
        r3x.get (QOB::int64 (i)) = folder[i];
    r1x.mValue.set_log_directory (r3x);
}

void BM_ConsoleInfoLine (benchmark::State& state) {
    const LogFolder r1x;
    const QOB::String<char> r2x = QOB::String<char> ("caches/stitch_data.json");
    set_console_log (r1x.path ());
    {
        const SilentOutput r3x;
        QOB::int64 ix = 0;
        for (auto _ : state)
            QOB::console_info ("processing [", r2x, "] item ", ix++);
    }
    set_console_log ("");
    state.SetItemsProcessed (state.iterations ());
}
BENCHMARK (BM_ConsoleInfoLine);

// The same line layout: time of day, level, message, CR LF.
std::shared_ptr<spdlog::logger> make_file_logger (const std::string& folder, const bool& with_stdout) {
    auto r1x = std::make_shared<spdlog::sinks::basic_file_sink_st> (folder + "/console.log", true);
    spdlog::sinks_init_list r2x = {r1x};
    std::shared_ptr<spdlog::logger> ret;
    if (with_stdout) {
        auto r3x = std::make_shared<spdlog::sinks::stdout_sink_st> ();
        ret = std::make_shared<spdlog::logger> ("bench", spdlog::sinks_init_list{r1x, r3x});
    } else {
        ret = std::make_shared<spdlog::logger> ("bench", r2x);
    }
    ret->set_pattern ("[%H:%M:%S][%^%l%$] : %v", spdlog::pattern_time_type::local);
    return ret;
}

void spdlog_lines (benchmark::State& state, const bool& flush_every_line, const bool& with_stdout) {
    const LogFolder r1x;
    const std::string r2x = "caches/stitch_data.json";
    {
        const SilentOutput r3x;
        const auto r4x = make_file_logger (r1x.path (), with_stdout);
        if (flush_every_line)
            r4x->flush_on (spdlog::level::info);
        long ix = 0;
        for (auto _ : state)
            r4x->info ("processing [{}] item {}", r2x, ix++);
        r4x->flush ();
    }
    state.SetItemsProcessed (state.iterations ());
}

void BM_SpdlogFileFlushEveryLine (benchmark::State& state) {
    spdlog_lines (state, true, false);
}
BENCHMARK (BM_SpdlogFileFlushEveryLine);

void BM_SpdlogFileAndStdoutFlushEveryLine (benchmark::State& state) {
    spdlog_lines (state, true, true);
}
BENCHMARK (BM_SpdlogFileAndStdoutFlushEveryLine);

void BM_SpdlogFileBuffered (benchmark::State& state) {
    spdlog_lines (state, false, false);
}
BENCHMARK (BM_SpdlogFileBuffered);

} // namespace

BENCHMARK_MAIN ();
