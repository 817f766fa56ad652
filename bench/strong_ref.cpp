// StrongRef against std::shared_ptr: making, sharing and dropping a handle,
// and sharing one handle from 8 threads at once.

#include "qob_extend.hpp"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Times three uses of a handle to a heap object, each once with StrongRef and once with
// std::shared_ptr over the same payload of four int64. The make-and-drop pair creates the object
// anew in every iteration, while the other pairs hold a source handle outside the loop and time
// one extra handle coming and going. The last pair takes its source from namespace scope, so that
// all 8 threads work on one object.
struct Value {
    QOB::int64 mData[4] = {1, 2, 3, 4};
};

void BM_StrongRefMakeDrop (benchmark::State& state) {
    for (auto _ : state) {
        QOB::StrongRef<Value> ref = QOB::StrongRef<Value>::make ();
        benchmark::DoNotOptimize (ref);
    }
}
BENCHMARK (BM_StrongRefMakeDrop);

void BM_SharedPtrMakeDrop (benchmark::State& state) {
    for (auto _ : state) {
        std::shared_ptr<Value> ref = std::make_shared<Value> ();
        benchmark::DoNotOptimize (ref);
    }
}
BENCHMARK (BM_SharedPtrMakeDrop);

void BM_StrongRefShareDrop (benchmark::State& state) {
    const QOB::StrongRef<Value> source = QOB::StrongRef<Value>::make ();
    for (auto _ : state) {
        QOB::StrongRef<Value> copy = source.share ();
        benchmark::DoNotOptimize (copy);
    }
}
BENCHMARK (BM_StrongRefShareDrop);

void BM_SharedPtrCopyDrop (benchmark::State& state) {
    const std::shared_ptr<Value> source = std::make_shared<Value> ();
    for (auto _ : state) {
        std::shared_ptr<Value> copy = source;
        benchmark::DoNotOptimize (copy);
    }
}
BENCHMARK (BM_SharedPtrCopyDrop);

// A source local to the benchmark function would be made once per thread, and the threads would no
// longer meet at one handle.
QOB::StrongRef<Value> gStrongSource = QOB::StrongRef<Value>::make ();
std::shared_ptr<Value> gSharedSource = std::make_shared<Value> ();

void BM_StrongRefShareContended (benchmark::State& state) {
    for (auto _ : state) {
        QOB::StrongRef<Value> copy = gStrongSource.share ();
        benchmark::DoNotOptimize (copy);
    }
}
BENCHMARK (BM_StrongRefShareContended)->Threads (8)->UseRealTime ();

void BM_SharedPtrCopyContended (benchmark::State& state) {
    for (auto _ : state) {
        std::shared_ptr<Value> copy = gSharedSource;
        benchmark::DoNotOptimize (copy);
    }
}
BENCHMARK (BM_SharedPtrCopyContended)->Threads (8)->UseRealTime ();

} // namespace

BENCHMARK_MAIN ();
