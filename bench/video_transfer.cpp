// bench-links: ZORV_VOLMO ZORV_Common
//
// The video transfer step, in-process, on generated projects of 64 and 1024
// requested videos (HDR records, four sources each), with the stitching
// library's stand-in made instant (exec_sleep_ms=0; it still writes its
// three small files). Console output goes to /dev/null and no log folder is
// set. Reported: the time per video at one worker and at the hardware
// thread count, and the fixed cost of a run with no requests (library load,
// parses, both writers at the default 256 MiB buffer).
//
// The floor does per video only what cannot be left out: compose the same
// seven texts, print the one DEBUG line, call the entry directly and file
// the two results crash-safely over those of the round before (a hard link
// under a temporary name, then a rename); at the hardware count the same
// loop runs on a std::thread pool that hands out videos through one atomic
// index. After the last video it syncs what the step syncs before its
// manifest: the project's file system once, then results/videos. Step and
// floor each have projects and a current directory of their own.

#include "ZORV_VOLMO/VideoTransferProcess.hpp"
#include "exit_removed_folder.hpp"
#include "stand-ins/Stitch/stitch_abi.h"

#include "qob_debugger.hpp"
#include "qob_string.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using QOB::int64;

void write_text (const fs::path& path, const std::string& text) {
    fs::create_directories (path.parent_path ());
    std::ofstream (path, std::ios::binary | std::ios::trunc) << text;
}

// A folder for the program, removed at exit, with a copy of the stand-in
// library in "library".
const fs::path& work_folder () {
    static const fs::path folder = [] () {
        const fs::path made = bench_folder::exit_removed_folder ("zorv-bench-transfer");
        const fs::path built = fs::canonical ("/proc/self/exe").parent_path ().parent_path () / "bin" / "libStitch.so";
        fs::create_directories (made / "library");
        fs::copy_file (built, made / "library/libStitch.so");
        return made;
    }();
    return folder;
}

// The stand-in, loaded once before either benchmark runs, so that both call
// the one library: the step finds it loaded by its name, as in a host that
// ran the step before, and no current directory needs a copy of it.
void* stand_in_library () {
    static void* const library = ::dlopen ((work_folder () / "library/libStitch.so").c_str (), RTLD_NOW | RTLD_LOCAL);
    return library;
}

// Each benchmark works in a folder of its own: its projects, and its
// current directory, where the stand-in reads its control file and appends
// its call log. Shared, what one benchmark leaves behind (earlier results,
// freed inodes, a folder of thousands of names) would change what the other
// measures.
fs::path benchmark_folder (const std::string& benchmark) {
    const fs::path folder = work_folder () / benchmark;
    if (!fs::exists (folder / "current")) {
        fs::create_directories (folder / "current");
        write_text (folder / "current/stitch-standin.conf", "exec_sleep_ms=0\n");
    }
    return folder;
}

// The benchmark's folder, its current directory made the process's: with
// random interleaving the benchmarks take turns, so each enters its own
// before it runs.
fs::path enter_benchmark_folder (const std::string& benchmark) {
    const fs::path folder = benchmark_folder (benchmark);
    fs::current_path (folder / "current");
    return folder;
}

std::string video_name (const int64& i) {
    std::string ret = "V";
    ret += std::to_string (i);
    return ret;
}

// An enabled project of n requested HDR videos, run with the given worker
// count, in the folder of one benchmark; made once per (benchmark, n,
// workers).
fs::path project (const fs::path& benchmark_folder, const int64& n, const int64& workers) {
    const fs::path ret = benchmark_folder / ("scan_" + std::to_string (n) + "_" + std::to_string (workers));
    if (fs::exists (ret))
        return ret;
    std::string video_files;
    std::string required_videos;
    std::string hdr_params;
    for (int64 i = 0; i < n; i++) {
        const std::string name = video_name (i);
        const std::string separator = i == 0 ? "" : ",";
        video_files += separator + "{\"name\":\"" + name + "\",\"hdr\":true,\"src1\":\"videos/" + name +
                       "_1.mp4\",\"src2\":\"videos/" + name + "_2.mp4\",\"src3\":\"videos/" + name +
                       "_3.mp4\",\"src4\":\"videos/" + name + "_4.mp4\"}";
        required_videos += separator + "{\"name\":\"" + name + "\",\"x\":0,\"y\":0,\"width\":1920,\"height\":1080}";
        hdr_params += separator + "{\"name\":\"" + name + "\",\"value\":1.5,\"fov\":90}";
    }
    write_text (ret / "caches/split_data.json", "{\"VideoTransferProcess\":{}}");
    write_text (ret / "caches/stitch_data.json", "{\"video_file\":[" + video_files + "]}");
    write_text (ret / "extras/required_videos.json", "{\"required_videos\":[" + required_videos + "]}");
    write_text (ret / "extras/videos_hdr_param.json", "{\"hdr_param\":[" + hdr_params + "]}");
    write_text (ret / "setting.xml", "<_Quorlane><VideoTransferProcess><mThreadConcurrency v=\"" +
                                         std::to_string (workers) + "\"/></VideoTransferProcess></_Quorlane>");
    fs::create_directories (ret / "caches/videos");
    fs::create_directories (ret / "results/videos");
    return ret;
}

int64 hardware_threads () {
    const int64 ret = int64 (std::thread::hardware_concurrency ());
    return ret > 0 ? ret : 1;
}

// Descriptor 1 goes to /dev/null while the object lives; the benchmark's
// own report is written after.
class QuietOutput {
public:
    QuietOutput () {
        std::fflush (stdout);
        mSaved = ::dup (1);
        const int null_device = ::open ("/dev/null", O_WRONLY);
        ::dup2 (null_device, 1);
        ::close (null_device);
    }

    ~QuietOutput () {
        ::dup2 (mSaved, 1);
        ::close (mSaved);
    }

    QuietOutput (const QuietOutput&) = delete;
    QuietOutput& operator= (const QuietOutput&) = delete;

private:
    int mSaved = -1;
};

// The stand-in's call log, in the current directory, grows by a line per
// call.
void remove_call_log () {
    std::error_code ignored;
    fs::remove ("stitch-standin.log", ignored);
}

// The log is emptied outside the timing.
void drop_call_log (benchmark::State& state) {
    state.PauseTiming ();
    remove_call_log ();
    state.ResumeTiming ();
}

void per_video (benchmark::State& state, const int64& n) {
    if (n > 0)
        state.counters["per_video"] = benchmark::Counter (double (n), benchmark::Counter::kIsIterationInvariantRate |
                                                                          benchmark::Counter::kInvert);
}

// The whole step: factory, initialize and run, on n videos.
void BM_TransferStep (benchmark::State& state) {
    const int64 n = state.range (0);
    const int64 workers = state.range (1) == 0 ? hardware_threads () : state.range (1);
    if (stand_in_library () == nullptr) {
        state.SkipWithError ("the stand-in library does not load");
        return;
    }
    const fs::path project_folder = project (enter_benchmark_folder ("step"), n, workers);
    const QuietOutput quiet;
    for (auto _ : state) {
        QOB::StrongRef<ZORV::Process> step = ZORV::create_VideoTransferProcess ();
        step.to ().initialize (QOB::String<char> (project_folder.c_str ()));
        step.to ().run ();
        drop_call_log (state);
    }
    per_video (state, n);
    state.counters["workers"] = double (workers);
}

using HDR_ENTRY = decltype (TROV_VideoTransferHDR);

HDR_ENTRY* hdr_entry () {
    static HDR_ENTRY* const entry = [] () {
        void* const library = stand_in_library ();
        return library == nullptr ? nullptr : reinterpret_cast<HDR_ENTRY*> (::dlsym (library, "TROV_VideoTransferHDR"));
    }();
    return entry;
}

// Files result at target crash-safely over the earlier round's result
// there: a hard link under the temporary name in the target's folder, then a
// rename over the target, so that the target holds the old result or the new
// one at every moment. Those two calls are what any such filing must make.
// The step's filing (FolderFileProc::relink_file, which
// FileSystemProc::relink_file ends in too) also opens the source and the
// folder as handles and looks at the target first; that is the step's own
// cost, which the ratio is to show, so the floor does not call it. The case
// that look guards, source and target one file (the rename would keep both
// names), cannot arise here: the source is a file the library has just
// written, and one check of the two folders would rule it out for every
// video.
void file_result (const QOB::String<char>& result, const QOB::String<char>& target,
                  const QOB::String<char>& temporary) {
    benchmark::DoNotOptimize (::link (&result.get (0), &temporary.get (0)));
    benchmark::DoNotOptimize (::rename (&temporary.get (0), &target.get (0)));
}

// What one video needs at the least.
void floor_video (const QOB::String<char>& working_path, const int64& i) {
    const QOB::String<char> name = QOB::String<char> (video_name (i).c_str ());
    const QOB::String<char> source3 = QOB::String<char>::make (working_path, "videos/", name, "_3.mp4");
    const QOB::String<char> source4 = QOB::String<char>::make (working_path, "videos/", name, "_4.mp4");
    const QOB::String<char> source1 = QOB::String<char>::make (working_path, "videos/", name, "_1.mp4");
    const QOB::String<char> source2 = QOB::String<char>::make (working_path, "videos/", name, "_2.mp4");
    const QOB::String<char> cached_mp4 = QOB::String<char>::make (working_path, "caches/videos/", name, ".mp4");
    const QOB::String<char> cached_flv = QOB::String<char>::make (working_path, "caches/videos/", name, ".flv");
    const QOB::String<char> cached_ios = QOB::String<char>::make (working_path, "caches/videos/", name, "-ios.mp4");
    QOB::console_debug ("processing [", name, "] with hdr");
    float value = 1.5f;
    float fov = 90.0f;
    hdr_entry () (&source3.get (0), &source4.get (0), &source1.get (0), &source2.get (0), &cached_mp4.get (0),
                  &cached_flv.get (0), &cached_ios.get (0), 0, 0, 1920, 1080, &value, &fov);
    const QOB::String<char> result_mp4 = QOB::String<char>::make (working_path, "results/videos/", name, ".mp4");
    const QOB::String<char> result_flv = QOB::String<char>::make (working_path, "results/videos/", name, ".flv");
    // Named after the target, so that no two workers share one.
    const QOB::String<char> temporary_mp4 =
        QOB::String<char>::make (working_path, "results/videos/.", name, ".mp4.tmp");
    const QOB::String<char> temporary_flv =
        QOB::String<char>::make (working_path, "results/videos/.", name, ".flv.tmp");
    file_result (cached_mp4, result_mp4, temporary_mp4);
    file_result (cached_flv, result_flv, temporary_flv);
}

// Syncs the folder at path, the whole file system it lies on where
// whole_file_system; the failure, naming the folder and the reason, or
// empty.
std::string sync_folder (const fs::path& path, const bool& whole_file_system) {
    const int folder = ::open (path.c_str (), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return path.string () + " : " + std::strerror (errno);
    const bool synced = (whole_file_system ? ::syncfs (folder) : ::fsync (folder)) == 0;
    const int error = errno;
    ::close (folder);
    return synced ? std::string () : path.string () + " : " + std::strerror (error);
}

// Puts what a round filed on the disk, as the step does once per run before
// its manifest lists the results: the library writes without a sync, so one
// sync of the file system takes the results' bytes (and whatever else is
// unwritten there), and one of results/videos its new names. The failure,
// or empty.
std::string sync_filings (const fs::path& project_folder) {
    const std::string file_system = sync_folder (project_folder, true);
    if (!file_system.empty ())
        return "file system not synced : " + file_system;
    const std::string results = sync_folder (project_folder / "results/videos", false);
    return results.empty () ? results : "folder not synced : " + results;
}

void BM_FloorLoop (benchmark::State& state) {
    const int64 n = state.range (0);
    const int64 workers = state.range (1) == 0 ? hardware_threads () : state.range (1);
    const fs::path project_folder = project (enter_benchmark_folder ("floor"), n, workers);
    const QOB::String<char> working_path = QOB::String<char> ((project_folder.string () + "/").c_str ());
    if (hdr_entry () == nullptr) {
        state.SkipWithError ("no TROV_VideoTransferHDR in the stand-in");
        return;
    }
    const QuietOutput quiet;
    const auto all_videos = [&] () {
        if (workers == 1) {
            for (int64 i = 0; i < n; i++)
                floor_video (working_path, i);
        } else {
            std::atomic<int64> next_video (0);
            std::vector<std::thread> pool;
            for (int64 k = 0; k < workers; k++)
                pool.emplace_back ([&] () {
                    for (int64 i = next_video++; i < n; i = next_video++)
                        floor_video (working_path, i);
                });
            for (std::thread& k : pool)
                k.join ();
        }
    };
    // The library writes new files, as in the step, which erases its
    // outputs before it writes them.
    const auto empty_cached_videos = [&project_folder] () {
        fs::remove_all (project_folder / "caches/videos");
        fs::create_directories (project_folder / "caches/videos");
    };
    // One round before the timing, so that every result stands from an
    // earlier round and each filing replaces one, as in the step's runs,
    // synced as the step's earlier runs were.
    empty_cached_videos ();
    all_videos ();
    if (const std::string failure = sync_filings (project_folder); !failure.empty ()) {
        state.SkipWithError (failure.c_str ());
        return;
    }
    remove_call_log ();
    for (auto _ : state) {
        state.PauseTiming ();
        empty_cached_videos ();
        state.ResumeTiming ();
        all_videos ();
        if (const std::string failure = sync_filings (project_folder); !failure.empty ()) {
            state.SkipWithError (failure.c_str ());
            break;
        }
        drop_call_log (state);
    }
    per_video (state, n);
    state.counters["workers"] = double (workers);
}

// range (1) 0 stands for the hardware thread count.
BENCHMARK (BM_TransferStep)->ArgsProduct ({{0, 64, 1024}, {1}})->Unit (benchmark::kMillisecond)->UseRealTime ();
BENCHMARK (BM_TransferStep)->ArgsProduct ({{64, 1024}, {0}})->Unit (benchmark::kMillisecond)->UseRealTime ();
BENCHMARK (BM_FloorLoop)->ArgsProduct ({{64, 1024}, {1, 0}})->Unit (benchmark::kMillisecond)->UseRealTime ();

} // namespace

BENCHMARK_MAIN ();
