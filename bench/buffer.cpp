// Growable Buffer against std::vector: zeroed construction, checked element
// access and deep copy over int64 elements.

#include "qob_basic.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using QOB::int64;
using Growable = QOB::Buffer<int64, QOB::ARGC<-2>>;

// Construction and destruction of the buffer both fall inside the timed loop, so the figure covers
// allocating, preparing and freeing the storage. Handing the address of element 0 to DoNotOptimize
// makes the storage visible to the outside, which keeps the compiler from dropping an object that
// nothing reads.
void BM_BufferConstruct (benchmark::State& state) {
    const int64 len = state.range (0);
    for (auto _ : state) {
        Growable b (len);
        benchmark::DoNotOptimize (&b.get (0));
    }
}

void BM_VectorConstruct (benchmark::State& state) {
    const int64 len = state.range (0);
    for (auto _ : state) {
        std::vector<int64> v (static_cast<std::size_t> (len));
        benchmark::DoNotOptimize (v.data ());
    }
}

void BM_BufferGet (benchmark::State& state) {
    const int64 len = state.range (0);
    Growable b (len);
    // Filling is done before the timed loop, so only reading is measured. The values 0 to len - 1
    // give a known sum, for 4096 elements 4096 * 4095 / 2 = 8386560, and even 1 << 20 elements
    // stay far below the int64 limit.
    for (int64 i = 0; i < len; i++)
        b.get (i) = i;
    for (auto _ : state) {
        int64 sum = 0;
        for (int64 i = 0; i < b.size (); i++)
            sum += b.get (i);
        benchmark::DoNotOptimize (sum);
    }
}

void BM_VectorIndex (benchmark::State& state) {
    const int64 len = state.range (0);
    std::vector<int64> v (static_cast<std::size_t> (len));
    for (int64 i = 0; i < len; i++)
        v[static_cast<std::size_t> (i)] = i;
    for (auto _ : state) {
        int64 sum = 0;
        for (std::size_t i = 0; i < v.size (); i++)
            sum += v[i];
        benchmark::DoNotOptimize (sum);
    }
}

// at () throws std::out_of_range on a bad index, so this is the std::vector counterpart of the
// checked get (), while BM_VectorIndex shows the cost without a check.
void BM_VectorAt (benchmark::State& state) {
    const int64 len = state.range (0);
    std::vector<int64> v (static_cast<std::size_t> (len));
    for (int64 i = 0; i < len; i++)
        v.at (static_cast<std::size_t> (i)) = i;
    for (auto _ : state) {
        int64 sum = 0;
        for (std::size_t i = 0; i < v.size (); i++)
            sum += v.at (i);
        benchmark::DoNotOptimize (sum);
    }
}

void BM_BufferCopy (benchmark::State& state) {
    const Growable b (state.range (0));
    for (auto _ : state) {
        // The source stays constant and each pass makes and destroys its own copy, so allocation
        // and release are timed with the copying.
        Growable c (b);
        benchmark::DoNotOptimize (&c.get (0));
    }
}

void BM_VectorCopy (benchmark::State& state) {
    const std::vector<int64> v (static_cast<std::size_t> (state.range (0)));
    for (auto _ : state) {
        std::vector<int64> c (v);
        benchmark::DoNotOptimize (c.data ());
    }
}

} // namespace

// With 8-byte elements the sizes are 128 bytes, 32 KiB and 8 MiB.
BENCHMARK (BM_BufferConstruct)->Arg (16)->Arg (4096)->Arg (1 << 20);
BENCHMARK (BM_VectorConstruct)->Arg (16)->Arg (4096)->Arg (1 << 20);
BENCHMARK (BM_BufferGet)->Arg (4096)->Arg (1 << 20);
BENCHMARK (BM_VectorIndex)->Arg (4096)->Arg (1 << 20);
BENCHMARK (BM_VectorAt)->Arg (4096)->Arg (1 << 20);
BENCHMARK (BM_BufferCopy)->Arg (16)->Arg (4096)->Arg (1 << 20);
BENCHMARK (BM_VectorCopy)->Arg (16)->Arg (4096)->Arg (1 << 20);

BENCHMARK_MAIN ();
