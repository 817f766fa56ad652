// Real-number texts of the byte writer (13 significant digits for a double, 6
// for a float) against std::to_chars with the same precision, and against the
// shortest round-trip text of std::to_chars.

#include "qob_stream.hpp"

#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

using QOB::ARGC;
using QOB::Buffer;
using QOB::int64;
using QOB::SharedRef;
using QOB::TextWriter;
using QOB::uint8;

namespace {

// One pass of a timing loop formats this many values, so items processed is iterations times this
// count.
constexpr int64 VALUES = 4096;

// Range 0: values of a JSON file (progress, HDR values, angles: a few digits
// before the point); range 1: random bit patterns of every magnitude.
template <class V>
std::vector<V> values_of (const int64& kind) {
    std::vector<V> ret;
    // A fixed non-zero seed gives benchmarks of the same type and range identical values, so their
    // times compare. From zero, the shifts and xors would yield zero forever.
    uint64_t state = 0X9E3779B97F4A7C15;
    while (int64 (ret.size ()) < VALUES) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The remainder keeps eight decimal digits, three of them after the point: 12345678
        // becomes 12345.678, and the largest value is 99999.999.
        V value = V (double (state % 100000000) / 1000.0);
        // The mask clears the sign bit, so no negative number is drawn.
        if (kind == 1 && sizeof (V) == 8)
            value = V (std::bit_cast<double> (state & 0X7FFFFFFFFFFFFFFF));
        if (kind == 1 && sizeof (V) == 4)
            value = V (std::bit_cast<float> (uint32_t (state) & 0X7FFFFFFF));
        // Bit patterns with all exponent bits set are infinities or NaNs. They are dropped and the
        // loop draws again, so the result still holds exactly VALUES numbers.
        if (std::isfinite (value))
            ret.push_back (value);
    }
    return ret;
}

template <class V>
void BM_TextWriter (benchmark::State& state) {
    const auto values = values_of<V> (state.range (0));
    // Made before the loop, so that its construction stays out of the timing.
    TextWriter<uint8> writer (SharedRef<Buffer<uint8, ARGC<-2>>>::make (int64 (64)));
    for (auto _ : state) {
        for (const V value : values) {
            writer.reset ();
            writer.write (value);
        }
        benchmark::DoNotOptimize (writer.length ());
    }
    state.SetItemsProcessed (state.iterations () * VALUES);
}

template <class V, int PRECISION>
void BM_ToCharsPrecision (benchmark::State& state) {
    const auto values = values_of<V> (state.range (0));
    char text[64];
    for (auto _ : state) {
        for (const V value : values) {
            // General format drops trailing zeros and turns to an exponent for very large or small
            // values: at precision 6, 12345.678 gives 12345.7.
            const auto end = std::to_chars (text, text + sizeof (text), value, std::chars_format::general, PRECISION);
            benchmark::DoNotOptimize (end.ptr);
        }
    }
    state.SetItemsProcessed (state.iterations () * VALUES);
}

template <class V>
void BM_ToCharsShortest (benchmark::State& state) {
    const auto values = values_of<V> (state.range (0));
    char text[64];
    for (auto _ : state) {
        for (const V value : values) {
            // Without a precision the digit count varies with the value, up to 17 for a double.
            const auto end = std::to_chars (text, text + sizeof (text), value);
            benchmark::DoNotOptimize (end.ptr);
        }
    }
    state.SetItemsProcessed (state.iterations () * VALUES);
}

} // namespace

BENCHMARK (BM_TextWriter<double>)->Arg (0)->Arg (1);
BENCHMARK (BM_ToCharsPrecision<double, 13>)->Arg (0)->Arg (1);
BENCHMARK (BM_ToCharsShortest<double>)->Arg (0)->Arg (1);
BENCHMARK (BM_TextWriter<float>)->Arg (0)->Arg (1);
BENCHMARK (BM_ToCharsPrecision<float, 6>)->Arg (0)->Arg (1);
BENCHMARK (BM_ToCharsShortest<float>)->Arg (0)->Arg (1);

BENCHMARK_MAIN ();
