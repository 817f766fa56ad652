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
        // mkdtemp writes the generated name over the six X characters, so it needs a writable
        // string and not a temporary's c_str ().
        std::string pattern = (std::filesystem::temp_directory_path () / "zorv-bench-XXXXXX").string ();
        mPath = ::mkdtemp (pattern.data ());
    }

    // Whatever still writes into the folder has to be finished first. Both users declare the
    // folder before the objects that log, so it is destroyed after them.
    ~LogFolder () { std::filesystem::remove_all (mPath); }

    const std::string& path () const { return mPath; }

private:
    std::string mPath;
};

// Descriptor 1 goes to /dev/null while the object lives.
class SilentOutput {
public:
    SilentOutput () {
        // Text buffered before the switch is pushed out first, otherwise it would end up in
        // /dev/null.
        std::fflush (stdout);
        // The duplicate keeps the original output open while descriptor 1 is replaced, and the
        // destructor needs it to restore that output.
        mSaved = ::dup (1);
        const int null_descriptor = ::open ("/dev/null", O_WRONLY);
        ::dup2 (null_descriptor, 1);
        ::close (null_descriptor);
    }

    ~SilentOutput () {
        // Text still buffered from the silent period has to leave while descriptor 1 is /dev/null,
        // or it would appear on the restored output.
        std::fflush (stdout);
        ::dup2 (mSaved, 1);
        ::close (mSaved);
    }

private:
    int mSaved;
};

void set_console_log (const std::string& folder) {
    QOB::Singleton<QOB::ConsoleService>::THIS_PACK& console = QOB::Singleton<QOB::ConsoleService>::instance ();
    // The console is shared by the whole process, so its mutex is held until the function returns,
    // covering the change of directory.
    const QOB::ScopedGuard<QOB::RecursiveMutex> guard (console.mMutex);
    QOB::String<char> folder_text = QOB::String<char> (QOB::int64 (folder.size ()));
    for (std::size_t i = 0; i < folder.size (); i++)
        folder_text.get (QOB::int64 (i)) = folder[i];
    console.mValue.set_log_directory (folder_text);
}

void BM_ConsoleInfoLine (benchmark::State& state) {
    const LogFolder folder;
    const QOB::String<char> file = QOB::String<char> ("caches/stitch_data.json");
    set_console_log (folder.path ());
    {
        // The inner block restores descriptor 1 before the benchmark goes on to its clean-up and
        // returns to the library, which prints the results.
        const SilentOutput silent;
        QOB::int64 ix = 0;
        for (auto _ : state)
            QOB::console_info ("processing [", file, "] item ", ix++);
    }
    // The console's directory is changed while the temporary folder still exists, since the folder
    // is removed as soon as this function returns.
    set_console_log ("");
    // One iteration writes one line, so items per second reads as lines per second.
    state.SetItemsProcessed (state.iterations ());
}
BENCHMARK (BM_ConsoleInfoLine);

// The same line layout: time of day, level, message, CR LF.
std::shared_ptr<spdlog::logger> make_file_logger (const std::string& folder, const bool& with_stdout) {
    // The true argument truncates an existing file. The _st sinks take no lock, which suffices
    // because one thread does the logging here.
    auto file_sink = std::make_shared<spdlog::sinks::basic_file_sink_st> (folder + "/console.log", true);
    spdlog::sinks_init_list file_sinks = {file_sink};
    std::shared_ptr<spdlog::logger> ret;
    if (with_stdout) {
        auto stdout_sink = std::make_shared<spdlog::sinks::stdout_sink_st> ();
        ret = std::make_shared<spdlog::logger> ("bench", spdlog::sinks_init_list{file_sink, stdout_sink});
    } else {
        ret = std::make_shared<spdlog::logger> ("bench", file_sinks);
    }
    ret->set_pattern ("[%H:%M:%S][%^%l%$] : %v", spdlog::pattern_time_type::local);
    return ret;
}

void spdlog_lines (benchmark::State& state, const bool& flush_every_line, const bool& with_stdout) {
    const LogFolder folder;
    const std::string file = "caches/stitch_data.json";
    {
        const SilentOutput silent;
        // Declared after the silencing object, the logger is destroyed before it, so output
        // written during its destruction still goes to /dev/null.
        const auto logger = make_file_logger (folder.path (), with_stdout);
        // Every benchmark line is logged at info level, so this threshold flushes all sinks after
        // each line. Without it, lines collect in the stream buffer and are written in larger
        // blocks.
        if (flush_every_line)
            logger->flush_on (spdlog::level::info);
        long ix = 0;
        for (auto _ : state)
            logger->info ("processing [{}] item {}", file, ix++);
        // This flush comes after the timed loop, so the buffered variant does not pay for writing
        // out its last partial block.
        logger->flush ();
    }
    state.SetItemsProcessed (state.iterations ());
}

void BM_SpdlogFileFlushEveryLine (benchmark::State& state) {
    spdlog_lines (state, true, false);
}
BENCHMARK (BM_SpdlogFileFlushEveryLine);

void BM_SpdlogFileAndStdoutFlushEveryLine (benchmark::State& state) {
    // Writing to both the file and descriptor 1 with a flush per line makes this the closest match
    // to the work of the process console.
    spdlog_lines (state, true, true);
}
BENCHMARK (BM_SpdlogFileAndStdoutFlushEveryLine);

void BM_SpdlogFileBuffered (benchmark::State& state) {
    spdlog_lines (state, false, false);
}
BENCHMARK (BM_SpdlogFileBuffered);

} // namespace

BENCHMARK_MAIN ();
