// bench-links: TBB::tbb
//
// Overhead per item of the worker pool: 10^6 empty items at 1, 4 and all
// hardware threads, against a plain std::thread pool that hands out items
// through one atomic index and against TBB's parallel_for. Every contender
// calls the same item procedure through a QOB::Function, so what differs is
// how the items reach the workers.

#include "thread/thread.hpp"
#include "thread/work_thread.hpp"

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using QOB::Array;
using QOB::Function;
using QOB::int64;
using QOB::WorkThread;

constexpr int64 ITEMS = 1000000;

using ITEM_PROC = Function<void (const int64&)>;

ITEM_PROC empty_item () {
    return ITEM_PROC ([] (const int64& i) { benchmark::DoNotOptimize (i); });
}

void finish (benchmark::State& state) {
    state.SetItemsProcessed (state.iterations () * ITEMS);
}

// A started pool; each iteration posts every item and joins.
void BM_WorkThreadPostJoin (benchmark::State& state) {
    const WorkThread<int64> pool;
    pool.start (state.range (0), empty_item ());
    const Array<int64> items = Array<int64>::make (0, ITEMS);
    for (auto _ : state) {
        pool.post_all (items);
        pool.join ();
    }
    pool.release_work_thread ();
    finish (state);
}

// The whole life of a pool as a process step uses it: start, post, join,
// release.
void BM_WorkThreadStartToRelease (benchmark::State& state) {
    const Array<int64> items = Array<int64>::make (0, ITEMS);
    for (auto _ : state) {
        const WorkThread<int64> pool;
        pool.start (state.range (0), empty_item ());
        pool.post_all (items);
        pool.join ();
        pool.release_work_thread ();
    }
    finish (state);
}

// Threads started per run, each taking the next index from one atomic.
void BM_StdThreadAtomicIndex (benchmark::State& state) {
    const ITEM_PROC proc = empty_item ();
    for (auto _ : state) {
        std::atomic<int64> next = 0;
        std::vector<std::thread> threads;
        for (int64 t = 0; t < state.range (0); t++) {
            threads.emplace_back ([&] () {
                for (int64 i = next.fetch_add (1); i < ITEMS; i = next.fetch_add (1))
                    proc.invoke (i);
            });
        }
        for (std::thread& i : threads)
            i.join ();
    }
    finish (state);
}

void BM_TbbParallelFor (benchmark::State& state) {
    const ITEM_PROC proc = empty_item ();
    tbb::task_arena arena (int (state.range (0)));
    for (auto _ : state) {
        arena.execute ([&] () {
            tbb::parallel_for (tbb::blocked_range<int64> (0, ITEMS), [&] (const tbb::blocked_range<int64>& range) {
                for (int64 i = range.begin (); i < range.end (); i++)
                    proc.invoke (i);
            });
        });
    }
    finish (state);
}

void thread_counts (benchmark::internal::Benchmark* bench) {
    bench->Arg (1)->Arg (4);
    const int64 all = QOB::Thread::hardware_concurrency ();
    if (all > 4)
        bench->Arg (all);
    bench->Unit (benchmark::kMillisecond)->UseRealTime ();
}

} // namespace

BENCHMARK (BM_WorkThreadPostJoin)->Apply (thread_counts);
BENCHMARK (BM_WorkThreadStartToRelease)->Apply (thread_counts);
BENCHMARK (BM_StdThreadAtomicIndex)->Apply (thread_counts);
BENCHMARK (BM_TbbParallelFor)->Apply (thread_counts);

BENCHMARK_MAIN ();
