// One tree searched by many threads at once answers as it does on one.

#include "geometry_support.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace geometry_test;
using QOB::Array;
using ZORV::KD_Tree;

namespace {

using ANSWER = std::vector<std::pair<int64, double>>;

// Turns the hits into plain pairs in the order found, so whole answers compare with ==, distances
// included to the last bit.
ANSWER answer_of (const KD_Tree& tree, const QOB::Vector<double>& query, const int64& k) {
    const auto hits = tree.find_nns (query, k, Array<KD_Tree::HIT> (k));
    ANSWER ret;
    for (int64 i = 0; i < hits.length (); i++)
        ret.emplace_back (hits[i].mP1, hits[i].mP2);
    return ret;
}

} // namespace

TEST (KD_TreeThreads, FifteenThreadsGetTheAnswersOfOne) {
    const auto cloud = random_cloud (20000, 3);
    const KD_Tree tree = tree_of (cloud);
    const auto queries = random_cloud (400, 5);
    constexpr int64 K = 8;
    std::vector<ANSWER> expected;
    // Worked out on this thread before any other starts.
    for (const auto& q : queries)
        expected.push_back (answer_of (tree, q, K));

    constexpr int THREADS = 15;
    // Sized before the threads start and not resized afterwards: each thread writes only to its
    // own element, so no lock is needed.
    std::vector<std::vector<ANSWER>> got (THREADS);
    std::vector<std::thread> workers;
    for (int t = 0; t < THREADS; t++) {
        // The thread number is captured by value because the loop goes on changing it; the rest is
        // by reference and outlives the threads, which are joined below.
        workers.emplace_back ([&, t] () {
            // Each thread walks the queries from its own starting point, so
            // different searches overlap.
            const std::size_t n = queries.size ();
            got[std::size_t (t)].resize (n);
            for (std::size_t i = 0; i < n; i++) {
                // Thread 1 starts at query 37 and thread 11 at 407 % 400 = 7; each still visits
                // every query once.
                const std::size_t j = (i + std::size_t (t) * 37) % n;
                got[std::size_t (t)][j] = answer_of (tree, queries[j], K);
            }
        });
    }
    for (auto& w : workers)
        w.join ();
    for (int t = 0; t < THREADS; t++)
        EXPECT_EQ (got[std::size_t (t)], expected) << "thread " << t;
}
