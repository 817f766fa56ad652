// bench-links: ZORV_Common
// Binary PLY reading by ZORV::PlyReader and by the happly layer against a
// plain read and copy of the same file, on a generated mesh of 1M vertices
// (float x, y, z) and 2M triangles (uchar count, int indices). The plain copy
// is the memory-bandwidth limit of the read. The peak resident memory of each
// read is measured in a child process of its own.

#include "PlyReader.hpp"
#include "happly/happly.hpp"
#include "peak_memory.hpp"
#include "qob_filesystem.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

constexpr std::int64_t VERTICES = 1000000;
constexpr std::int64_t FACES = 2000000;

template <class T>
void put (std::string& out, const T& value) {
    char raw[sizeof (T)];
    std::memcpy (raw, &value, sizeof (T));
    out.append (raw, sizeof (T));
}

// Written once per run into the temporary folder; removed again at exit.
struct MeshFile {
    std::string mPath;

    MeshFile () {
        mPath = (std::filesystem::temp_directory_path () / ("bench_ply_read_" + std::to_string (::getpid ()) + ".ply"))
                    .string ();
        std::string data = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string (VERTICES) +
                           "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                           std::to_string (FACES) + "\nproperty list uchar int vertex_indices\nend_header\n";
        data.reserve (data.size () + VERTICES * 12 + FACES * 13);
        for (std::int64_t i = 0; i < VERTICES; i++) {
            put (data, float (i % 1000));
            put (data, float (i / 1000));
            put (data, float (i % 7));
        }
        for (std::int64_t i = 0; i < FACES; i++) {
            put (data, std::uint8_t (3));
            put (data, std::int32_t (i % VERTICES));
            put (data, std::int32_t ((i + 1) % VERTICES));
            put (data, std::int32_t ((i + 1000) % VERTICES));
        }
        std::ofstream (mPath, std::ios::binary).write (data.data (), std::streamsize (data.size ()));
    }

    ~MeshFile () {
        std::error_code ignored;
        std::filesystem::remove (mPath, ignored);
    }
};

const std::string& mesh_path () {
    static const MeshFile file;
    return file.mPath;
}

std::int64_t mesh_bytes () {
    return std::int64_t (std::filesystem::file_size (mesh_path ()));
}

// Construction only: the reader is released with the clock stopped.
void BM_PlyReadBinaryMesh (benchmark::State& state) {
    const QOB::String<char> path = QOB::String<char> (mesh_path ().c_str ());
    for (auto _ : state) {
        auto reader = std::make_unique<ZORV::PlyReader> (path);
        benchmark::DoNotOptimize (reader->get_index_list (1, FACES - 1, 0)[2]);
        state.PauseTiming ();
        reader.reset ();
        state.ResumeTiming ();
    }
    state.SetBytesProcessed (state.iterations () * mesh_bytes ());
}

// Construction and release, as a caller that reads one mesh pays for it.
void BM_PlyReadAndReleaseBinaryMesh (benchmark::State& state) {
    const QOB::String<char> path = QOB::String<char> (mesh_path ().c_str ());
    for (auto _ : state) {
        ZORV::PlyReader reader (path);
        benchmark::DoNotOptimize (reader.get_index_list (1, FACES - 1, 0)[2]);
    }
    state.SetBytesProcessed (state.iterations () * mesh_bytes ());
}

// The happly layer's read of the same file, with its release.
void BM_HapplyReadAndReleaseBinaryMesh (benchmark::State& state) {
    for (auto _ : state) {
        happly::PlyFile file (mesh_path ());
        benchmark::DoNotOptimize (file.getElement ("vertex").properties[2].values.back ());
    }
    state.SetBytesProcessed (state.iterations () * mesh_bytes ());
}

void plain_read_and_copy (const QOB::String<char>& path) {
    const QOB::Buffer<QOB::uint8> loaded = QOB::FileSystemProc::load_file (path);
    std::vector<QOB::uint8> copy (std::size_t (loaded.size ()));
    std::memcpy (copy.data (), &loaded.get (0), copy.size ());
    benchmark::DoNotOptimize (copy.data ());
    benchmark::ClobberMemory ();
}

// The same file loaded whole and copied once into memory of its own.
void BM_PlainReadAndCopy (benchmark::State& state) {
    const QOB::String<char> path = QOB::String<char> (mesh_path ().c_str ());
    for (auto _ : state)
        plain_read_and_copy (path);
    state.SetBytesProcessed (state.iterations () * mesh_bytes ());
}

// One read in a child process of its own; counters in MB and as a multiple of
// the file size. "idle" is the child doing nothing, the cost of the process.
void BM_PeakMemory (benchmark::State& state, const std::string& work) {
    std::int64_t peak = 0;
    for (auto _ : state)
        peak = bench_peak::peak_of_child (work, mesh_path ());
    if (peak < 0)
        state.SkipWithError ("the child process failed");
    state.counters["peak_MB"] = double (peak) / 1e6;
    state.counters["file_MB"] = double (mesh_bytes ()) / 1e6;
    state.counters["peak_per_file"] = double (peak) / double (mesh_bytes ());
}

int run_child (const std::string& work, const std::string& path) {
    if (work == "ply") {
        const ZORV::PlyReader reader (QOB::String<char> (path.c_str ()));
        benchmark::DoNotOptimize (reader.get_index_list (1, FACES - 1, 0)[2]);
    } else if (work == "happly") {
        happly::PlyFile reader (path);
        benchmark::DoNotOptimize (reader.getElement ("vertex").properties[2].values.back ());
    } else if (work == "copy") {
        plain_read_and_copy (QOB::String<char> (path.c_str ()));
    } else if (work != "idle") {
        return 2;
    }
    return bench_peak::report_peak ();
}

BENCHMARK (BM_PlyReadBinaryMesh)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PlyReadAndReleaseBinaryMesh)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_HapplyReadAndReleaseBinaryMesh)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PlainReadAndCopy)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_PeakMemory, ply, std::string ("ply"))->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_PeakMemory, happly, std::string ("happly"))->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_PeakMemory, copy, std::string ("copy"))->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_PeakMemory, idle, std::string ("idle"))->Iterations (1)->Unit (benchmark::kMillisecond);

} // namespace

int main (int argc, char** argv) {
    std::string work, arg1, arg2;
    if (bench_peak::is_child (argc, argv, work, arg1, arg2))
        return run_child (work, arg1);
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks ();
    benchmark::Shutdown ();
    return 0;
}
