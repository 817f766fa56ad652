// bench-links: ZORV_Common
// Binary PLY reading against a plain read and copy of the same file, on a
// generated mesh of 1M vertices (float x, y, z) and 2M triangles (uchar count,
// int indices). The plain copy is the memory-bandwidth limit of the read.

#include "PlyReader.hpp"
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
    char r1x[sizeof (T)];
    std::memcpy (r1x, &value, sizeof (T));
    out.append (r1x, sizeof (T));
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
    const QOB::String<char> r1x = QOB::String<char> (mesh_path ().c_str ());
    for (auto _ : state) {
        auto r2x = std::make_unique<ZORV::PlyReader> (r1x);
        benchmark::DoNotOptimize (r2x->get_index_list (1, FACES - 1, 0)[2]);
        state.PauseTiming ();
        r2x.reset ();
        state.ResumeTiming ();
    }
    state.SetBytesProcessed (state.iterations () * mesh_bytes ());
}

// Construction and release, as a caller that reads one mesh pays for it.
void BM_PlyReadAndReleaseBinaryMesh (benchmark::State& state) {
    const QOB::String<char> r1x = QOB::String<char> (mesh_path ().c_str ());
    for (auto _ : state) {
        ZORV::PlyReader r2x (r1x);
        benchmark::DoNotOptimize (r2x.get_index_list (1, FACES - 1, 0)[2]);
    }
    state.SetBytesProcessed (state.iterations () * mesh_bytes ());
}

// The same file loaded whole and copied once into memory of its own.
void BM_PlainReadAndCopy (benchmark::State& state) {
    const QOB::String<char> r1x = QOB::String<char> (mesh_path ().c_str ());
    for (auto _ : state) {
        const QOB::Buffer<QOB::uint8> r2x = QOB::FileSystemProc::load_file (r1x);
        std::vector<QOB::uint8> r3x (std::size_t (r2x.size ()));
        std::memcpy (r3x.data (), &r2x.get (0), r3x.size ());
        benchmark::DoNotOptimize (r3x.data ());
        benchmark::ClobberMemory ();
    }
    state.SetBytesProcessed (state.iterations () * mesh_bytes ());
}

BENCHMARK (BM_PlyReadBinaryMesh)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PlyReadAndReleaseBinaryMesh)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PlainReadAndCopy)->Unit (benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN ();
