// Function against std::function: building one from a lambda and calling a
// plain function, a lambda without captures and one with captures.

#include "qob_core.hpp"

#include <benchmark/benchmark.h>

#include <functional>

namespace {

QOB::int64 add_one (const QOB::int64& value) {
    return value + 1;
}

void BM_FunctionBuildCapturing (benchmark::State& state) {
    QOB::int64 step = 3;
    for (auto _ : state) {
        // The wrapper is made and destroyed in each pass, so both are timed. The lambda captures a
        // single int64, small enough for common std::function implementations to hold without a
        // heap allocation.
        QOB::Function<QOB::int64 (const QOB::int64&)> f ([step] (const QOB::int64& value) { return value + step; });
        benchmark::DoNotOptimize (f);
    }
}
BENCHMARK (BM_FunctionBuildCapturing);

void BM_StdFunctionBuildCapturing (benchmark::State& state) {
    QOB::int64 step = 3;
    for (auto _ : state) {
        std::function<QOB::int64 (const QOB::int64&)> f ([step] (const QOB::int64& value) { return value + step; });
        benchmark::DoNotOptimize (f);
    }
}
BENCHMARK (BM_StdFunctionBuildCapturing);

// Taking the callable as a template parameter adds no type erasure of its own to the measurement.
// Each result is the next argument, so a call cannot start before the previous one has finished,
// and with targets that add 1 the value after 1000 passes is 1000.
template <class F>
void call_loop (benchmark::State& state, const F& f) {
    QOB::int64 value = 0;
    for (auto _ : state) {
        value = f (value);
        benchmark::DoNotOptimize (value);
    }
}

void BM_FunctionCallPlain (benchmark::State& state) {
    const QOB::Function<QOB::int64 (const QOB::int64&)> f (add_one);
    // The lambda adapts invoke () to the call syntax that call_loop uses. It captures by
    // reference, so the wrapper is not copied, and std::function can be passed directly.
    call_loop (state, [&] (const QOB::int64& value) { return f.invoke (value); });
}
BENCHMARK (BM_FunctionCallPlain);

void BM_StdFunctionCallPlain (benchmark::State& state) {
    const std::function<QOB::int64 (const QOB::int64&)> f (add_one);
    call_loop (state, f);
}
BENCHMARK (BM_StdFunctionCallPlain);

void BM_FunctionCallCaptureless (benchmark::State& state) {
    const QOB::Function<QOB::int64 (const QOB::int64&)> f ([] (const QOB::int64& value) { return value + 1; });
    call_loop (state, [&] (const QOB::int64& value) { return f.invoke (value); });
}
BENCHMARK (BM_FunctionCallCaptureless);

void BM_StdFunctionCallCaptureless (benchmark::State& state) {
    const std::function<QOB::int64 (const QOB::int64&)> f ([] (const QOB::int64& value) { return value + 1; });
    call_loop (state, f);
}
BENCHMARK (BM_StdFunctionCallCaptureless);

void BM_FunctionCallCapturing (benchmark::State& state) {
    // A step of 1 gives the same arithmetic as add_one and the captureless lambda, so differences
    // in time come from how the target is stored and reached.
    const QOB::int64 step = 1;
    const QOB::Function<QOB::int64 (const QOB::int64&)> f ([step] (const QOB::int64& value) { return value + step; });
    call_loop (state, [&] (const QOB::int64& value) { return f.invoke (value); });
}
BENCHMARK (BM_FunctionCallCapturing);

void BM_StdFunctionCallCapturing (benchmark::State& state) {
    const QOB::int64 step = 1;
    const std::function<QOB::int64 (const QOB::int64&)> f ([step] (const QOB::int64& value) { return value + step; });
    call_loop (state, f);
}
BENCHMARK (BM_StdFunctionCallCapturing);

} // namespace

BENCHMARK_MAIN ();
