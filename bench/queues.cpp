// Queues against their standard counterparts: Deque against std::deque as a
// FIFO queue, as a stack and in steady queue use on a warm ring; Priority
// against std::priority_queue on the graph's two-number keys.

#include "array/array.hpp"
#include "array/deque.hpp"
#include "array/priority.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <deque>
#include <functional>
#include <queue>
#include <random>
#include <vector>

namespace {

using QOB::int64;
using Key = QOB::Array<int64, QOB::ARGC<2>>;

// Fill with n elements, then take them all from the head.
void BM_DequeFifo (benchmark::State& state) {
    const int64 n = state.range (0);
    for (auto _ : state) {
        QOB::Deque<int64> deque;
        for (int64 i = 0; i < n; i++)
            deque.add (i);
        int64 sum = 0;
        while (!deque.empty ()) {
            sum += deque.get (deque.head ());
            deque.take ();
        }
        benchmark::DoNotOptimize (sum);
    }
    state.SetItemsProcessed (state.iterations () * n);
}

void BM_StdDequeFifo (benchmark::State& state) {
    const int64 n = state.range (0);
    for (auto _ : state) {
        std::deque<int64> deque;
        for (int64 i = 0; i < n; i++)
            deque.push_back (i);
        int64 sum = 0;
        while (!deque.empty ()) {
            sum += deque.front ();
            deque.pop_front ();
        }
        benchmark::DoNotOptimize (sum);
    }
    state.SetItemsProcessed (state.iterations () * n);
}

// Fill with n elements, then pop them all from the tail.
void BM_DequeStack (benchmark::State& state) {
    const int64 n = state.range (0);
    for (auto _ : state) {
        QOB::Deque<int64> deque;
        for (int64 i = 0; i < n; i++)
            deque.add (i);
        int64 sum = 0;
        while (!deque.empty ()) {
            sum += deque.get (deque.tail ());
            deque.pop ();
        }
        benchmark::DoNotOptimize (sum);
    }
    state.SetItemsProcessed (state.iterations () * n);
}

void BM_StdDequeStack (benchmark::State& state) {
    const int64 n = state.range (0);
    for (auto _ : state) {
        std::deque<int64> deque;
        for (int64 i = 0; i < n; i++)
            deque.push_back (i);
        int64 sum = 0;
        while (!deque.empty ()) {
            sum += deque.back ();
            deque.pop_back ();
        }
        benchmark::DoNotOptimize (sum);
    }
    state.SetItemsProcessed (state.iterations () * n);
}

// A warm queue holding n elements: one add and one take per item, so the ring
// wraps and never grows (the graph's walk and release queues in steady use).
void BM_DequeSteady (benchmark::State& state) {
    const int64 n = state.range (0);
    QOB::Deque<int64> deque;
    for (int64 i = 0; i < n; i++)
        deque.add (i);
    int64 sum = 0;
    for (auto _ : state) {
        deque.add (sum);
        sum += deque.get (deque.head ());
        deque.take ();
    }
    benchmark::DoNotOptimize (sum);
    state.SetItemsProcessed (state.iterations ());
}

void BM_StdDequeSteady (benchmark::State& state) {
    const int64 n = state.range (0);
    std::deque<int64> deque;
    for (int64 i = 0; i < n; i++)
        deque.push_back (i);
    int64 sum = 0;
    for (auto _ : state) {
        deque.push_back (sum);
        sum += deque.front ();
        deque.pop_front ();
    }
    benchmark::DoNotOptimize (sum);
    state.SetItemsProcessed (state.iterations ());
}

// Keys shaped as the graph's, {group, -depth}, with many ties.
std::vector<std::array<int64, 2>> random_keys (const int64& count) {
    std::mt19937_64 rng (11);
    std::vector<std::array<int64, 2>> ret (count);
    for (auto& i : ret)
        i = {int64 (rng () % 16), -int64 (rng () % 64)};
    return ret;
}

// Add n packs, then take them all in order.
void BM_Priority (benchmark::State& state) {
    const auto keys = random_keys (state.range (0));
    for (auto _ : state) {
        QOB::Priority<Key> queue;
        for (int64 i = 0; i < int64 (keys.size ()); i++)
            queue.add (Key{keys[i][0], keys[i][1]}, i);
        int64 sum = 0;
        while (queue.length () != 0) {
            sum += queue.head ().mMap;
            queue.take ();
        }
        benchmark::DoNotOptimize (sum);
    }
    state.SetItemsProcessed (state.iterations () * state.range (0));
}

void BM_StdPriorityQueue (benchmark::State& state) {
    using Entry = std::pair<std::array<int64, 2>, int64>;
    const auto keys = random_keys (state.range (0));
    for (auto _ : state) {
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
        for (int64 i = 0; i < int64 (keys.size ()); i++)
            queue.push ({keys[i], i});
        int64 sum = 0;
        while (!queue.empty ()) {
            sum += queue.top ().second;
            queue.pop ();
        }
        benchmark::DoNotOptimize (sum);
    }
    state.SetItemsProcessed (state.iterations () * state.range (0));
}

} // namespace

BENCHMARK (BM_DequeFifo)->Arg (64)->Arg (4096)->Arg (1 << 20);
BENCHMARK (BM_StdDequeFifo)->Arg (64)->Arg (4096)->Arg (1 << 20);
BENCHMARK (BM_DequeStack)->Arg (64)->Arg (4096)->Arg (1 << 20);
BENCHMARK (BM_StdDequeStack)->Arg (64)->Arg (4096)->Arg (1 << 20);
BENCHMARK (BM_DequeSteady)->Arg (64)->Arg (4096);
BENCHMARK (BM_StdDequeSteady)->Arg (64)->Arg (4096);
BENCHMARK (BM_Priority)->Arg (64)->Arg (4096)->Arg (1 << 18);
BENCHMARK (BM_StdPriorityQueue)->Arg (64)->Arg (4096)->Arg (1 << 18);

BENCHMARK_MAIN ();
