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
    const LabelScene& scene = label_scene ();
    const LabelInput label_input = scene.input ();
    for (auto _ : state)
        benchmark::DoNotOptimize (label_level (label_input, state.range (0)).data ());
    state.SetItemsProcessed (state.iterations () * int64 (scene.mGrid.mLevel.mFace.size ()));
}
BENCHMARK (BM_Label)->Arg (1)->Arg (4)->Arg (all_workers ())->Unit (benchmark::kMillisecond)->UseRealTime ();

double process_seconds () {
    timespec now{};
    ::clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return double (now.tv_sec) + double (now.tv_nsec) * 1e-9;
}

// Labels at 1, 4 and all workers, timed one after the other in every
// iteration, so that a change in the machine's load hits all three alike.
// Besides the speed-ups: the cores that each run obtained (process CPU time
// over wall time), and the CPU time of the run against the one-worker run's
// (above 1: work that more workers add, such as contention).
void BM_LabelSpeedUp (benchmark::State& state) {
    const LabelInput label_input = label_scene ().input ();
    const std::array<int64, 3> worker_counts = {1, 4, all_workers ()};
    std::array<double, 3> wall_seconds{};
    std::array<double, 3> cpu_seconds{};
    for (auto _ : state) {
        for (std::size_t i = 0; i < worker_counts.size (); i++) {
            const auto wall_start = std::chrono::steady_clock::now ();
            const double cpu_start = process_seconds ();
            benchmark::DoNotOptimize (label_level (label_input, worker_counts[i]).data ());
            cpu_seconds[i] += process_seconds () - cpu_start;
            wall_seconds[i] += std::chrono::duration<double> (std::chrono::steady_clock::now () - wall_start).count ();
        }
    }
    state.counters["speedup_4"] = wall_seconds[0] / wall_seconds[1];
    state.counters["speedup_all"] = wall_seconds[0] / wall_seconds[2];
    state.counters["cores_4"] = cpu_seconds[1] / wall_seconds[1];
    state.counters["cores_all"] = cpu_seconds[2] / wall_seconds[2];
    state.counters["cpu_4_over_1"] = cpu_seconds[1] / cpu_seconds[0];
    state.counters["cpu_all_over_1"] = cpu_seconds[2] / cpu_seconds[0];
}
BENCHMARK (BM_LabelSpeedUp)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime ();

// The whole level as one floor, its coordinates scaled so that each is
// written with its 6 significant digits.
const FloorMesh& floor_mesh () {
    static const FloorMesh ret = [] () {
        mesh_grid::MeshGrid grid = mesh_grid::make_mesh_grid (GRID, 1);
        for (std::array<double, 3>& i : grid.mLevel.mVertex)
            i = {i[0] * 0.0123456789 + 10.0, i[1] * 0.0987654321 - 3.0, i[2] + 2.71828};
        const std::vector<int64> labels (grid.mLevel.mFace.size (), 0);
        return split_floor (grid.mLevel, labels, grid.mPanoramas, 0);
    }();
    return ret;
}

void BM_ObjText (benchmark::State& state) {
    const FloorMesh& whole_floor = floor_mesh ();
    int64 bytes = 0;
    for (auto _ : state) {
        const ObjText text = partition_obj_text (whole_floor);
        bytes = int64 (text.mSize);
        benchmark::DoNotOptimize (text.mBytes.get ());
    }
    state.SetBytesProcessed (state.iterations () * bytes);
}
BENCHMARK (BM_ObjText)->Unit (benchmark::kMillisecond)->UseRealTime ();

// The same bytes: the numbers in writing order, written into one buffer
// made before timing.
void BM_ObjFloor (benchmark::State& state) {
    const FloorMesh& whole_floor = floor_mesh ();
    std::vector<double> coordinates;
    for (const std::array<double, 3>& i : whole_floor.mMesh.mVertex)
        coordinates.insert (coordinates.end (), i.begin (), i.end ());
    std::vector<std::vector<int64>> group_corners;
    for (const auto& [cluster, faces] : whole_floor.mClusterGroups) {
        group_corners.emplace_back ();
        for (const int64& i : faces) {
            for (const QOB::int32& k : whole_floor.mMesh.mFace[std::size_t (i)])
                group_corners.back ().push_back (int64 (k) + 1);
        }
    }
    std::string buffer (partition_obj_text (whole_floor).mSize + 64, '\0');
    char* const buffer_begin = buffer.data ();
    char* const buffer_end = buffer.data () + buffer.size ();
    int64 written = 0;
    for (auto _ : state) {
        char* w = buffer_begin;
        for (std::size_t i = 0; i < coordinates.size (); i += 3) {
            *w++ = 'v';
            for (std::size_t k = i; k < i + 3; k++) {
                *w++ = ' ';
                w = std::to_chars (w, buffer_end, coordinates[k], std::chars_format::general, 6).ptr;
            }
            *w++ = '\n';
        }
        for (std::size_t g = 0; g < group_corners.size (); g++) {
            *w++ = 'g';
            *w++ = ' ';
            w = std::to_chars (w, buffer_end, int64 (g)).ptr;
            *w++ = '\n';
            for (std::size_t i = 0; i < group_corners[g].size (); i += 3) {
                *w++ = 'f';
                for (std::size_t k = i; k < i + 3; k++) {
                    *w++ = ' ';
                    w = std::to_chars (w, buffer_end, group_corners[g][k]).ptr;
                }
                *w++ = '\n';
            }
        }
        written = int64 (w - buffer_begin);
        benchmark::DoNotOptimize (w);
        benchmark::ClobberMemory ();
    }
    if (std::string_view (buffer_begin, std::size_t (written)) != partition_obj_text (whole_floor).text ())
        state.SkipWithError ("the floor wrote other bytes");
    state.SetBytesProcessed (state.iterations () * written);
}
BENCHMARK (BM_ObjFloor)->Unit (benchmark::kMillisecond)->UseRealTime ();

// The text and its save, fsync included, into the temporary folder.
void BM_ObjFile (benchmark::State& state) {
    const FloorMesh& whole_floor = floor_mesh ();
    const std::string file_name =
        (std::filesystem::temp_directory_path () / ("bench-partition-" + std::to_string (::getpid ()) + ".obj"))
            .string ();
    const QOB::String<char> path = QOB::String<char> (file_name.c_str ());
    // The temporary folder stands for the project folder.
    const QOB::String<char> project_path =
        QOB::String<char> ((std::filesystem::temp_directory_path ().string () + "/").c_str ());
    const ZORV::ProjectFolder project (project_path);
    for (auto _ : state)
        write_partition_obj (project, path, whole_floor);
    state.SetBytesProcessed (state.iterations () * int64 (std::filesystem::file_size (file_name)));
    std::filesystem::remove (file_name);
}
BENCHMARK (BM_ObjFile)->Unit (benchmark::kMillisecond)->UseRealTime ();

} // namespace

BENCHMARK_MAIN ();
