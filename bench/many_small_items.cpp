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
    const pid_t child = ::fork ();
    if (child == 0) {
        work ();
        ::_exit (0);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4 (child, &status, 0, &usage) != child || !WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return -1;
    return double (usage.ru_maxrss) / 1024.0;
}

void run_cases (benchmark::State& state, const std::function<void ()>& work) {
    double peak = 0;
    for (auto _ : state) {
        peak = child_peak_mib (work);
        if (peak < 0)
            state.SkipWithError ("the child failed");
    }
    state.counters["peak_MiB"] = peak;
}

void BM_PlyHeaderOfManyElements (benchmark::State& state) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path () / ("zorv-bench-elements-" + std::to_string (::getpid ()) + ".ply");
    {
        std::ofstream out (file, std::ios::binary | std::ios::trunc);
        out << "ply\nformat ascii 1.0\n";
        for (int64_t i = 0; i < state.range (0); i++)
            out << "element e" << i << " 1\nproperty uchar a\n";
        out << "end_header\n";
        for (int64_t i = 0; i < state.range (0); i++)
            out << "1\n";
    }
    const QOB::String<char> path = QOB::String<char> (file.string ().c_str ());
    run_cases (state, [&] () { const ZORV::PlyReader reader (path); });
    std::filesystem::remove (file);
}
BENCHMARK (BM_PlyHeaderOfManyElements)->Arg (30000)->Unit (benchmark::kMillisecond)->Iterations (3);

void BM_SettingsMergeOfManyMembers (benchmark::State& state) {
    std::string xml = "<_Quorlane>";
    for (int64_t i = 0; i < state.range (0); i++)
        xml += "<k v=\"1\"/>";
    xml += "</_Quorlane>";
    run_cases (state, [&] () {
        const QOB::XmlParser parsed = QOB::XmlParser::make (QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> (
            QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const QOB::uint8 (*)[]> (xml.data ()), QOB::int64 (xml.size ())));
        QOB::Array<QOB::XmlParser> sections (3);
        for (QOB::int64 i = 0; i < 3; i++)
            sections[i] = parsed.child (QOB::Plain<QOB::uint8> ("_Quorlane"));
        const QOB::XmlParser merged = QOB::XmlParser::make (sections);
    });
}
BENCHMARK (BM_SettingsMergeOfManyMembers)->Arg (100000)->Unit (benchmark::kMillisecond)->Iterations (3);

} // namespace

BENCHMARK_MAIN ();
