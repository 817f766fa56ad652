// bench-links: ZORV_Common
// The k-d tree on a cloud of 1M points: building it, and k = 8 nearest
// queries, against nanoflann (the same leaf size, exact search) and brute
// force, on one thread and on every core; FLANN's index alone shows what
// the build costs beyond FLANN. The queries run on threads of
// their own that share one tree, as the workers of the mesh step do.

#include "KD_Tree.hpp"

#include <benchmark/benchmark.h>
#include <flann/flann.hpp>
#include <nanoflann.hpp>

#include <algorithm>
#include <array>
#include <random>
#include <thread>
#include <vector>

namespace {

// One million points fit the 32-bit indices that nanoflann and the brute-force scan use, and are
// far more than K, so a search can fill all K results.
constexpr QOB::int64 POINTS = 1000000;
constexpr QOB::int64 K = 8;
constexpr std::size_t QUERIES = 4096;
constexpr std::size_t LEAF = 15;

// The engine is seeded explicitly, so the same count and seed give the same cloud on each run.
// Coordinates are uniform in 0 to 100, drawn x, y, z by separate statements, which fixes the order
// of the draws.
std::vector<std::array<double, 3>> make_cloud (const std::size_t& count, const unsigned& seed) {
    std::mt19937_64 engine (seed);
    std::uniform_real_distribution<double> coordinate (0.0, 100.0);
    std::vector<std::array<double, 3>> ret (count);
    for (auto& p : ret) {
        p[0] = coordinate (engine);
        p[1] = coordinate (engine);
        p[2] = coordinate (engine);
    }
    return ret;
}

const std::vector<std::array<double, 3>>& cloud () {
    // A function-local static is initialised once, even with several threads calling, and the
    // first caller pays for it. The benchmarks therefore call this before their timed loops.
    static const auto ret = make_cloud (std::size_t (POINTS), 1);
    return ret;
}

const std::vector<std::array<double, 3>>& queries () {
    // Seed 2 differs from the cloud's seed 1, so the queries do not simply repeat the first points
    // of the cloud.
    static const auto ret = make_cloud (QUERIES, 2);
    return ret;
}

ZORV::KD_Tree build_tree () {
    const auto& points = cloud ();
    // The tree asks for its points by index through this function, which widens each one to four
    // components with a last component of 1. The captured reference is to a static, so it stays
    // valid after this function returns.
    return ZORV::KD_Tree (POINTS, [&points] (const QOB::int64& i) {
        const auto& p = points[std::size_t (i)];
        return QOB::Vector<double> (p[0], p[1], p[2], 1.0);
    });
}

const ZORV::KD_Tree& shared_tree () {
    static const ZORV::KD_Tree ret = build_tree ();
    return ret;
}

// The access interface nanoflann expects from a data set. It holds only a reference, so the vector
// must outlive the adaptor and any index built on it.
struct CloudAdaptor {
    const std::vector<std::array<double, 3>>& mPoints;

    std::size_t kdtree_get_point_count () const { return mPoints.size (); }

    double kdtree_get_pt (const std::size_t& i, const std::size_t& dim) const { return mPoints[i][dim]; }

    template <class BBOX>
    bool kdtree_get_bbox (BBOX&) const {
        // False tells nanoflann that no bounding box is at hand and that it has to compute one
        // from the points.
        return false;
    }
};

using NANOFLANN = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, CloudAdaptor>, CloudAdaptor,
                                                      3, std::uint32_t>;

const CloudAdaptor& adaptor () {
    // Static because the index keeps a reference to its adaptor; a temporary would leave the index
    // dangling.
    static const CloudAdaptor ret{cloud ()};
    return ret;
}

const NANOFLANN& shared_nanoflann () {
    // No separate build call follows, so the constructor is relied on to build the index.
    static const NANOFLANN ret (3, adaptor (), nanoflann::KDTreeSingleIndexAdaptorParams (LEAF));
    return ret;
}

// Each benchmark thread takes its own stride of the queries.
const std::array<double, 3>& query_of (const benchmark::State& state, const std::size_t& i) {
    // With 4 threads, thread 1 takes queries 1, 5, 9 and so on; at i = 1024 it reaches 4097 % 4096
    // = 1 and starts over. A thread count that does not divide 4096 makes the strides cross after
    // the wrap.
    return queries ()[(i * std::size_t (state.threads ()) + std::size_t (state.thread_index ())) % QUERIES];
}

void BM_Build_KD_Tree (benchmark::State& state) {
    // Generates the cloud before the loop, so that the first iteration times only the build.
    cloud ();
    for (auto _ : state) {
        // The tree is local to the iteration, so its destruction is timed along with its
        // construction.
        ZORV::KD_Tree tree = build_tree ();
        benchmark::DoNotOptimize (tree);
    }
}

// The index alone, over coordinates already in one block: what the tree
// costs beyond its point function and its copy of the coordinates.
void BM_Build_FlannIndex (benchmark::State& state) {
    const auto& points = cloud ();
    for (auto _ : state) {
        // The matrix wraps the cloud's memory as 1,000,000 rows of 3 doubles, which needs the
        // arrays to lie back to back without padding. The cast is there because the matrix takes a
        // non-const pointer.
        flann::Matrix<double> dataset (const_cast<double*> (points[0].data ()), points.size (), 3);
        flann::Index<flann::L2<double>> index (dataset, flann::KDTreeSingleIndexParams (int (LEAF), true));
        index.buildIndex ();
        const auto* built = &index;
        benchmark::DoNotOptimize (built);
    }
}

void BM_Build_Nanoflann (benchmark::State& state) {
    adaptor ();
    for (auto _ : state) {
        NANOFLANN tree (3, adaptor (), nanoflann::KDTreeSingleIndexAdaptorParams (LEAF));
        const NANOFLANN* built = &tree;
        benchmark::DoNotOptimize (built);
    }
}

void BM_Query_KD_Tree (benchmark::State& state) {
    const ZORV::KD_Tree& tree = shared_tree ();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& q = query_of (state, i++);
        // The result array is constructed anew for each query, so its cost counts in the time.
        auto hits = tree.find_nns (QOB::Vector<double> (q[0], q[1], q[2], 1.0), K, QOB::Array<ZORV::KD_Tree::HIT> (K));
        benchmark::DoNotOptimize (hits);
    }
    // Iterations are summed over the threads, so the reported rate is for all threads together.
    state.SetItemsProcessed (state.iterations ());
}

void BM_Query_Nanoflann (benchmark::State& state) {
    const NANOFLANN& tree = shared_nanoflann ();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& q = query_of (state, i++);
        std::array<std::uint32_t, K> indices;
        std::array<double, K> distances;
        tree.knnSearch (q.data (), K, indices.data (), distances.data ());
        benchmark::DoNotOptimize (indices);
        benchmark::DoNotOptimize (distances);
    }
    state.SetItemsProcessed (state.iterations ());
}

void BM_Query_BruteForce (benchmark::State& state) {
    const auto& points = cloud ();
    std::size_t i = 0;
    // Kept outside the loop so that its storage is reused; clear leaves the capacity in place.
    std::vector<std::pair<double, std::uint32_t>> best;
    for (auto _ : state) {
        const auto& q = query_of (state, i++);
        best.clear ();
        for (std::uint32_t j = 0; j < points.size (); j++) {
            const double dx = points[j][0] - q[0];
            const double dy = points[j][1] - q[1];
            const double dz = points[j][2] - q[2];
            const double d = dx * dx + dy * dy + dz * dz;
            // The first K points enter unconditionally. From then on best is a max-heap whose
            // front is the farthest point kept, the one a new point has to beat.
            if (best.size () < std::size_t (K)) {
                best.emplace_back (d, j);
                std::push_heap (best.begin (), best.end ());
            } else if (d < best.front ().first) {
                // Moves the farthest entry to the back, where it is overwritten. If the kept
                // distances peak at 9 and d is 4, the 9 gives way to the 4 and the next largest
                // becomes the front.
                std::pop_heap (best.begin (), best.end ());
                best.back () = {d, j};
                std::push_heap (best.begin (), best.end ());
            }
        }
        // Leaves the hits nearest first, with equal distances ordered by index. This ends the heap
        // order, which is fine because the next query clears the vector.
        std::sort_heap (best.begin (), best.end ());
        benchmark::DoNotOptimize (best);
    }
    state.SetItemsProcessed (state.iterations ());
}

int all_cores () {
    // hardware_concurrency may return 0 when the count is unknown; that becomes one thread.
    return int (std::max (1u, std::thread::hardware_concurrency ()));
}

// Builds the shared trees before any timed thread starts.
void warm_up (const benchmark::State&) {
    shared_tree ();
    shared_nanoflann ();
    // The query loops fetch this set inside the timed region, so without this call the first query
    // would also time its generation.
    queries ();
}

} // namespace

// A fixed count of 3 replaces the library's own search for an iteration count, which keeps these
// long builds bounded.
BENCHMARK (BM_Build_KD_Tree)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_Build_FlannIndex)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_Build_Nanoflann)->Unit (benchmark::kMillisecond)->Iterations (3);
// Wall-clock time is what shows the gain from running several threads.
BENCHMARK (BM_Query_KD_Tree)->Setup (warm_up)->Threads (1)->Threads (all_cores ())->UseRealTime ();
BENCHMARK (BM_Query_Nanoflann)->Setup (warm_up)->Threads (1)->Threads (all_cores ())->UseRealTime ();
BENCHMARK (BM_Query_BruteForce)
    ->Setup (warm_up)
    ->Threads (1)
    ->Threads (all_cores ())
    ->UseRealTime ()
    ->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN ();
