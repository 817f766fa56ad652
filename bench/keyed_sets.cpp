// Keyed sets against their standard counterparts: Set against std::map and
// HashSet against std::unordered_map, filling with random keys and looking
// every key up again.

#include "array/hash_set.hpp"
#include "array/set.hpp"

#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

using QOB::int64;

// The seed is fixed, so benchmarks of the same size work on the same keys in the same order.
// Shifting the 64-bit draw right by one clears the top bit, which keeps each key non-negative as
// an int64.
std::vector<int64> random_keys (const int64& count) {
    std::mt19937_64 rng (7);
    std::vector<int64> ret (count);
    for (auto& i : ret)
        i = int64 (rng () >> 1);
    return ret;
}

// Times fill on a key list made beforehand. The fill functions create their container inside the
// call, so construction, growth and destruction all count. They return the final length, which is
// handed to DoNotOptimize so that the work has a visible result.
template <class FILL>
void run_fill (benchmark::State& state, FILL&& fill) {
    const std::vector<int64> keys = random_keys (state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (fill (keys));
    // One item is one key: 10 iterations over 1000 keys count as 10,000 items, which makes the
    // rates of the two sizes comparable.
    state.SetItemsProcessed (state.iterations () * state.range (0));
}

// Times lookups alone: the caller has already filled the container, and each iteration looks up
// the whole key list in insertion order. The keys must all be present, because the standard map
// callbacks dereference the result of find without a check.
template <class CONTAINER, class FIND>
void run_find (benchmark::State& state, const CONTAINER& container, const std::vector<int64>& keys, FIND&& find) {
    for (auto _ : state) {
        int64 found = 0;
        for (const int64& i : keys)
            found += find (container, i);
        benchmark::DoNotOptimize (found);
    }
    state.SetItemsProcessed (state.iterations () * int64 (keys.size ()));
}

void BM_SetAdd (benchmark::State& state) {
    run_fill (state, [] (const std::vector<int64>& keys) {
        QOB::Set<int64> set;
        // The key is passed for both arguments, to match the emplace of equal key and value in the
        // std::map counterpart.
        for (const int64& i : keys)
            set.add (i, i);
        return set.length ();
    });
}

void BM_StdMapInsert (benchmark::State& state) {
    run_fill (state, [] (const std::vector<int64>& keys) {
        std::map<int64, int64> map;
        for (const int64& i : keys)
            map.emplace (i, i);
        return int64 (map.size ());
    });
}

// The set is filled before run_find starts its loop, so none of the insertion cost is timed.
void BM_SetFind (benchmark::State& state) {
    const std::vector<int64> keys = random_keys (state.range (0));
    QOB::Set<int64> set;
    for (const int64& i : keys)
        set.add (i, i);
    run_find (state, set, keys, [] (const QOB::Set<int64>& s, const int64& i) { return s.map (i); });
}

void BM_StdMapFind (benchmark::State& state) {
    const std::vector<int64> keys = random_keys (state.range (0));
    std::map<int64, int64> map;
    for (const int64& i : keys)
        map.emplace (i, i);
    // Dereferencing without comparing to end is valid only because these same keys were inserted
    // above.
    run_find (state, map, keys, [] (const std::map<int64, int64>& m, const int64& i) { return m.find (i)->second; });
}

void BM_SetRemove (benchmark::State& state) {
    const std::vector<int64> keys = random_keys (state.range (0));
    for (auto _ : state) {
        // Each iteration needs a full set to empty, so the refill happens with the clock stopped.
        state.PauseTiming ();
        QOB::Set<int64> set;
        // Keeps what add returned for each key, since remove is given that slot and not the key.
        // The timed loop thus involves no search by key, and the slots have to stay valid while
        // others are removed.
        std::vector<int64> slots;
        for (const int64& i : keys)
            slots.push_back (set.add (i, i));
        state.ResumeTiming ();
        for (const int64& i : slots)
            set.remove (i);
        benchmark::DoNotOptimize (set.length ());
    }
    state.SetItemsProcessed (state.iterations () * state.range (0));
}

void BM_StdMapErase (benchmark::State& state) {
    const std::vector<int64> keys = random_keys (state.range (0));
    for (auto _ : state) {
        state.PauseTiming ();
        std::map<int64, int64> map;
        // Iterators play the part of the slots in the Set benchmark. Erasing from a std::map
        // invalidates only the iterator of the erased element, so the rest can be used in turn.
        // This needs distinct keys: a repeated one would store the same iterator twice.
        std::vector<std::map<int64, int64>::iterator> places;
        for (const int64& i : keys)
            places.push_back (map.emplace (i, i).first);
        state.ResumeTiming ();
        // Erasure follows insertion order, which is random with respect to the key order of the
        // tree.
        for (const auto& i : places)
            map.erase (i);
        benchmark::DoNotOptimize (map.size ());
    }
    state.SetItemsProcessed (state.iterations () * state.range (0));
}

// Nothing is reserved up front, here or in the std::unordered_map counterpart, so both pay for
// growing from empty within the timed region.
void BM_HashSetAdd (benchmark::State& state) {
    run_fill (state, [] (const std::vector<int64>& keys) {
        QOB::HashSet<int64> set;
        for (const int64& i : keys)
            set.add (i, i);
        return set.length ();
    });
}

void BM_StdUnorderedMapInsert (benchmark::State& state) {
    run_fill (state, [] (const std::vector<int64>& keys) {
        std::unordered_map<int64, int64> map;
        for (const int64& i : keys)
            map.emplace (i, i);
        return int64 (map.size ());
    });
}

void BM_HashSetFind (benchmark::State& state) {
    const std::vector<int64> keys = random_keys (state.range (0));
    QOB::HashSet<int64> set;
    for (const int64& i : keys)
        set.add (i, i);
    run_find (state, set, keys, [] (const QOB::HashSet<int64>& s, const int64& i) { return s.map (i); });
}

// Follows the same steps as the HashSet lookup, with the table filled before timing and the keys
// visited in the order they were inserted.
void BM_StdUnorderedMapFind (benchmark::State& state) {
    const std::vector<int64> keys = random_keys (state.range (0));
    std::unordered_map<int64, int64> map;
    for (const int64& i : keys)
        map.emplace (i, i);
    run_find (state, map, keys,
              [] (const std::unordered_map<int64, int64>& m, const int64& i) { return m.find (i)->second; });
}

} // namespace

// The argument is the number of keys, read back through state.range (0). Each container and its
// counterpart must keep the same sizes for their results to be compared.
BENCHMARK (BM_SetAdd)->Arg (1000)->Arg (100000);
BENCHMARK (BM_StdMapInsert)->Arg (1000)->Arg (100000);
BENCHMARK (BM_SetFind)->Arg (1000)->Arg (100000);
BENCHMARK (BM_StdMapFind)->Arg (1000)->Arg (100000);
BENCHMARK (BM_SetRemove)->Arg (1000)->Arg (100000);
BENCHMARK (BM_StdMapErase)->Arg (1000)->Arg (100000);
BENCHMARK (BM_HashSetAdd)->Arg (1000)->Arg (100000);
BENCHMARK (BM_StdUnorderedMapInsert)->Arg (1000)->Arg (100000);
BENCHMARK (BM_HashSetFind)->Arg (1000)->Arg (100000);
BENCHMARK (BM_StdUnorderedMapFind)->Arg (1000)->Arg (100000);

BENCHMARK_MAIN ();
