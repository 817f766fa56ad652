// String append and compare against std::string.

#include "qob_string.hpp"

#include <benchmark/benchmark.h>

#include <string>

using QOB::int64;
using QOB::Plain;
using QOB::String;

namespace {

// Appends that outgrow the room: every one allocates the joint length.
void BM_QobAppendGrowing (benchmark::State& state) {
    // The text is made anew in each iteration, so growth starts over; 1000 appends of 8 characters
    // end at 8000.
    for (auto _ : state) {
        String<char> text;
        for (int64 i = 0; i < state.range (0); i++)
            text += Plain<char> ("abcdefgh");
        benchmark::DoNotOptimize (text.size ());
    }
    // One item is one append, so the rates for 16 and 1000 appends can be compared.
    state.SetItemsProcessed (state.iterations () * state.range (0));
}

void BM_StdAppendGrowing (benchmark::State& state) {
    for (auto _ : state) {
        // std::string enlarges its capacity by a factor, so not every append here allocates.
        std::string text;
        for (int64 i = 0; i < state.range (0); i++)
            text += "abcdefgh";
        benchmark::DoNotOptimize (text.size ());
    }
    state.SetItemsProcessed (state.iterations () * state.range (0));
}

// Appends into the room of a made String, as path builders do.
void BM_QobAppendInRoom (benchmark::State& state) {
    for (auto _ : state) {
        // Making and destroying the text are timed too, as are the reserve and the release in the
        // std counterpart.
        String<char> text = String<char>::make ();
        for (int64 i = 0; i < state.range (0); i++)
            text += Plain<char> ("abcdefgh");
        benchmark::DoNotOptimize (text.size ());
    }
    state.SetItemsProcessed (state.iterations () * state.range (0));
}

void BM_StdAppendInRoom (benchmark::State& state) {
    for (auto _ : state) {
        std::string text;
        // The largest argument needs 1000 * 8 = 8000 characters, so no append has to reallocate.
        text.reserve (8195);
        for (int64 i = 0; i < state.range (0); i++)
            text += "abcdefgh";
        benchmark::DoNotOptimize (text.size ());
    }
    state.SetItemsProcessed (state.iterations () * state.range (0));
}

// Two equal texts that differ only in the last unit.
void BM_QobCompare (benchmark::State& state) {
    // The length must be at least 1, since back () on an empty string is undefined.
    std::string chars (size_t (state.range (0)), 'p');
    const String<char> left = String<char> (chars.c_str ());
    // Changed only after left was built, so a comparison has to get through 4095 equal characters
    // of 4096 before it finds the difference.
    chars.back () = 'q';
    const String<char> right = String<char> (chars.c_str ());
    for (auto _ : state)
        benchmark::DoNotOptimize (left.compare (right));
    state.SetBytesProcessed (state.iterations () * state.range (0));
}

void BM_StdCompare (benchmark::State& state) {
    std::string chars (size_t (state.range (0)), 'p');
    // A copy with storage of its own, so the change below does not reach it.
    const std::string left = chars;
    chars.back () = 'q';
    const std::string right = chars;
    for (auto _ : state)
        benchmark::DoNotOptimize (left.compare (right));
    // Counts the length of one text, not of both.
    state.SetBytesProcessed (state.iterations () * state.range (0));
}

} // namespace

BENCHMARK (BM_QobAppendGrowing)->Arg (16)->Arg (1000);
BENCHMARK (BM_StdAppendGrowing)->Arg (16)->Arg (1000);
BENCHMARK (BM_QobAppendInRoom)->Arg (16)->Arg (1000);
BENCHMARK (BM_StdAppendInRoom)->Arg (16)->Arg (1000);
BENCHMARK (BM_QobCompare)->Arg (16)->Arg (4096);
BENCHMARK (BM_StdCompare)->Arg (16)->Arg (4096);

BENCHMARK_MAIN ();
