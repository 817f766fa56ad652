// bench-links: ZORV_Common
// The mesh floor-split step on a synthetic level of about 1M faces
// (mesh_grid.hpp: 707 x 707 quads, points on the faces, panoramas on a
// lattice, floors as height bands):
// - labelling throughput, k = 8, at 1, 4 and all workers; and, because the
//   machine is shared, the speed-up measured inside each iteration, which
//   labels the level at 1, 4 and all workers back to back;
// - the OBJ text of one floor of the whole level against a floor that
//   writes the same numbers with std::to_chars into one buffer made once,
//   and the whole file written (its text, then a save with fsync).

#include "mesh_grid.hpp"
#include "mesh/FaceLabelling.hpp"
#include "mesh/FinalPointCloud.hpp"
#include "mesh/FloorSplit.hpp"
#include "mesh/PartitionObj.hpp"

#include "qob_thread.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <time.h>
#include <unistd.h>

namespace {

using QOB::int64;
using namespace ZORV::mesh;

constexpr int64 GRID = 707;
constexpr int64 FLOORS = 4;
constexpr int64 K = 8;

struct LabelScene {
    mesh_grid::MeshGrid mGrid = mesh_grid::make_mesh_grid (GRID, FLOORS);
    ZORV::KD_Tree mTree = build_point_cloud_tree (mGrid.mPoints, make_to_vector ());

    // Only a refusal would read the project's settings.
    ZORV::ProjectFolder mProject{QOB::String<char> ("/")};

    LabelInput input () const {
        return LabelInput{mGrid.mLevel, mTree, mGrid.mPoints, mGrid.mPanoramas, K, {{}, {}, mProject}};
    }
};

const LabelScene& label_scene () {
    static const LabelScene ret;
    return ret;
}

int64 all_workers () {
    return QOB::Thread::hardware_concurrency ();
}

void BM_Label (benchmark::State& state) {
    const LabelScene& r1x = label_scene ();
    const LabelInput r2x = r1x.input ();
    for (auto _ : state)
        benchmark::DoNotOptimize (label_level (r2x, state.range (0)).data ());
    state.SetItemsProcessed (state.iterations () * int64 (r1x.mGrid.mLevel.mFace.size ()));
}
BENCHMARK (BM_Label)->Arg (1)->Arg (4)->Arg (all_workers ())->Unit (benchmark::kMillisecond)->UseRealTime ();

double process_seconds () {
    timespec r1x{};
    ::clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &r1x);
    return double (r1x.tv_sec) + double (r1x.tv_nsec) * 1e-9;
}

// Labels at 1, 4 and all workers, timed one after the other in every
// iteration, so that a change in the machine's load hits all three alike.
// Besides the speed-ups: the cores that each run obtained (process CPU time
// over wall time), and the CPU time of the run against the one-worker run's
// (above 1: work that more workers add, such as contention).
void BM_LabelSpeedUp (benchmark::State& state) {
    const LabelInput r1x = label_scene ().input ();
    const std::array<int64, 3> r2x = {1, 4, all_workers ()};
    std::array<double, 3> rax{};
    std::array<double, 3> rbx{};
    for (auto _ : state) {
        for (std::size_t i = 0; i < r2x.size (); i++) {
            const auto r3x = std::chrono::steady_clock::now ();
            const double r4x = process_seconds ();
            benchmark::DoNotOptimize (label_level (r1x, r2x[i]).data ());
            rbx[i] += process_seconds () - r4x;
            rax[i] += std::chrono::duration<double> (std::chrono::steady_clock::now () - r3x).count ();
        }
    }
    state.counters["speedup_4"] = rax[0] / rax[1];
    state.counters["speedup_all"] = rax[0] / rax[2];
    state.counters["cores_4"] = rbx[1] / rax[1];
    state.counters["cores_all"] = rbx[2] / rax[2];
    state.counters["cpu_4_over_1"] = rbx[1] / rbx[0];
    state.counters["cpu_all_over_1"] = rbx[2] / rbx[0];
}
BENCHMARK (BM_LabelSpeedUp)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime ();

// The whole level as one floor, its coordinates scaled so that each is
// written with its 6 significant digits.
const FloorMesh& floor_mesh () {
    static const FloorMesh ret = [] () {
        mesh_grid::MeshGrid r1x = mesh_grid::make_mesh_grid (GRID, 1);
        for (std::array<double, 3>& i : r1x.mLevel.mVertex)
            i = {i[0] * 0.0123456789 + 10.0, i[1] * 0.0987654321 - 3.0, i[2] + 2.71828};
        const std::vector<int64> r2x (r1x.mLevel.mFace.size (), 0);
        return split_floor (r1x.mLevel, r2x, r1x.mPanoramas, 0);
    }();
    return ret;
}

void BM_ObjText (benchmark::State& state) {
    const FloorMesh& r1x = floor_mesh ();
    int64 r2x = 0;
    for (auto _ : state) {
        const ObjText r3x = partition_obj_text (r1x);
        r2x = int64 (r3x.mSize);
        benchmark::DoNotOptimize (r3x.mBytes.get ());
    }
    state.SetBytesProcessed (state.iterations () * r2x);
}
BENCHMARK (BM_ObjText)->Unit (benchmark::kMillisecond)->UseRealTime ();

// The same bytes: the numbers in writing order, written into one buffer
// made before timing.
void BM_ObjFloor (benchmark::State& state) {
    const FloorMesh& r1x = floor_mesh ();
    std::vector<double> rax;
    for (const std::array<double, 3>& i : r1x.mMesh.mVertex)
        rax.insert (rax.end (), i.begin (), i.end ());
    std::vector<std::vector<int64>> rbx;
    for (const auto& [cluster, faces] : r1x.mClusterGroups) {
        rbx.emplace_back ();
        for (const int64& i : faces) {
            for (const QOB::int32& k : r1x.mMesh.mFace[std::size_t (i)])
                rbx.back ().push_back (int64 (k) + 1);
        }
    }
    std::string rcx (partition_obj_text (r1x).mSize + 64, '\0');
    char* const r2x = rcx.data ();
    char* const r3x = rcx.data () + rcx.size ();
    int64 r4x = 0;
    for (auto _ : state) {
        char* w = r2x;
        for (std::size_t i = 0; i < rax.size (); i += 3) {
            *w++ = 'v';
            for (std::size_t k = i; k < i + 3; k++) {
                *w++ = ' ';
                w = std::to_chars (w, r3x, rax[k], std::chars_format::general, 6).ptr;
            }
            *w++ = '\n';
        }
        for (std::size_t g = 0; g < rbx.size (); g++) {
            *w++ = 'g';
            *w++ = ' ';
            w = std::to_chars (w, r3x, int64 (g)).ptr;
            *w++ = '\n';
            for (std::size_t i = 0; i < rbx[g].size (); i += 3) {
                *w++ = 'f';
                for (std::size_t k = i; k < i + 3; k++) {
                    *w++ = ' ';
                    w = std::to_chars (w, r3x, rbx[g][k]).ptr;
                }
                *w++ = '\n';
            }
        }
        r4x = int64 (w - r2x);
        benchmark::DoNotOptimize (w);
        benchmark::ClobberMemory ();
    }
    if (std::string_view (r2x, std::size_t (r4x)) != partition_obj_text (r1x).text ())
        state.SkipWithError ("the floor wrote other bytes");
    state.SetBytesProcessed (state.iterations () * r4x);
}
BENCHMARK (BM_ObjFloor)->Unit (benchmark::kMillisecond)->UseRealTime ();

// The text and its save, fsync included, into the temporary folder.
void BM_ObjFile (benchmark::State& state) {
    const FloorMesh& r1x = floor_mesh ();
    const std::string r2x =
        (std::filesystem::temp_directory_path () / ("bench-partition-" + std::to_string (::getpid ()) + ".obj"))
            .string ();
    const QOB::String<char> r3x = QOB::String<char> (r2x.c_str ());
    // The temporary folder stands for the project folder.
    const QOB::String<char> r4x =
        QOB::String<char> ((std::filesystem::temp_directory_path ().string () + "/").c_str ());
    const ZORV::ProjectFolder r5x (r4x);
    for (auto _ : state)
        write_partition_obj (r5x, r3x, r1x);
    state.SetBytesProcessed (state.iterations () * int64 (std::filesystem::file_size (r2x)));
    std::filesystem::remove (r2x);
}
BENCHMARK (BM_ObjFile)->Unit (benchmark::kMillisecond)->UseRealTime ();

} // namespace

BENCHMARK_MAIN ();
