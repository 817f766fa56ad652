// bench-links: ZORV_Common
// Inputs made of many small items, where a fixed room per item once cost far
// more than the input: a PLY header of 30,000 elements with one property each
// (about 1 MB), read by ZORV::PlyReader, and the merge of three copies of a
// settings section with 100,000 members (about 1 MB each). Each case runs once
// per iteration in a child process, which reports its peak resident memory.

#include "PlyReader.hpp"

#include "qob_serialization.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs work in a child process; returns the child's peak resident memory in
// MiB, or -1 when it failed.
double child_peak_mib (const std::function<void ()>& work) {
    const pid_t r1x = ::fork ();
    if (r1x == 0) {
        work ();
        ::_exit (0);
    }
    int r2x = 0;
    rusage r3x{};
    if (r1x < 0 || ::wait4 (r1x, &r2x, 0, &r3x) != r1x || !WIFEXITED (r2x) || WEXITSTATUS (r2x) != 0)
        return -1;
    return double (r3x.ru_maxrss) / 1024.0;
}

void run_cases (benchmark::State& state, const std::function<void ()>& work) {
    double r1x = 0;
    for (auto _ : state) {
        r1x = child_peak_mib (work);
        if (r1x < 0)
            state.SkipWithError ("the child failed");
    }
    state.counters["peak_MiB"] = r1x;
}

void BM_PlyHeaderOfManyElements (benchmark::State& state) {
    const std::filesystem::path r1x =
        std::filesystem::temp_directory_path () / ("zorv-bench-elements-" + std::to_string (::getpid ()) + ".ply");
    {
        std::ofstream r2x (r1x, std::ios::binary | std::ios::trunc);
        r2x << "ply\nformat ascii 1.0\n";
        for (int64_t i = 0; i < state.range (0); i++)
            r2x << "element e" << i << " 1\nproperty uchar a\n";
        r2x << "end_header\n";
        for (int64_t i = 0; i < state.range (0); i++)
            r2x << "1\n";
    }
    const QOB::String<char> r3x = QOB::String<char> (r1x.string ().c_str ());
    run_cases (state, [&] () { const ZORV::PlyReader r4x (r3x); });
    std::filesystem::remove (r1x);
}
BENCHMARK (BM_PlyHeaderOfManyElements)->Arg (30000)->Unit (benchmark::kMillisecond)->Iterations (3);

void BM_SettingsMergeOfManyMembers (benchmark::State& state) {
    std::string r1x = "<_Quorlane>";
    for (int64_t i = 0; i < state.range (0); i++)
        r1x += "<k v=\"1\"/>";
    r1x += "</_Quorlane>";
    run_cases (state, [&] () {
        const QOB::XmlParser r2x = QOB::XmlParser::make (QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> (
            QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const QOB::uint8 (*)[]> (r1x.data ()), QOB::int64 (r1x.size ())));
        QOB::Array<QOB::XmlParser> r3x (3);
        for (QOB::int64 i = 0; i < 3; i++)
            r3x[i] = r2x.child (QOB::Plain<QOB::uint8> ("_Quorlane"));
        const QOB::XmlParser r4x = QOB::XmlParser::make (r3x);
    });
}
BENCHMARK (BM_SettingsMergeOfManyMembers)->Arg (100000)->Unit (benchmark::kMillisecond)->Iterations (3);

} // namespace

BENCHMARK_MAIN ();
