#pragma once

// Helpers of the geometry tests: the condition text of a failed check, and
// clouds of points made at test time.

#include "support/failure.hpp"
#include "KD_Tree.hpp"

#include <random>
#include <string>
#include <vector>

namespace geometry_test {

using QOB::int64;

using test_support::failed_condition;

inline QOB::Vector<double> point (const double& x, const double& y, const double& z) {
    return QOB::Vector<double> (x, y, z, 1.0);
}

// Points spread over a cube of side 100, the same for every seed.
inline std::vector<QOB::Vector<double>> random_cloud (const int64& count, const unsigned& seed) {
    std::mt19937_64 engine (seed);
    std::uniform_real_distribution<double> coordinate (0.0, 100.0);
    std::vector<QOB::Vector<double>> ret;
    ret.reserve (std::size_t (count));
    for (int64 i = 0; i < count; i++) {
        const double x = coordinate (engine);
        const double y = coordinate (engine);
        const double z = coordinate (engine);
        ret.push_back (point (x, y, z));
    }
    return ret;
}

// The cloud must outlive the tree's construction only.
inline ZORV::KD_Tree tree_of (const std::vector<QOB::Vector<double>>& cloud) {
    return ZORV::KD_Tree (int64 (cloud.size ()), [&cloud] (const int64& i) { return cloud[std::size_t (i)]; });
}

inline double distance (const QOB::Vector<double>& a, const QOB::Vector<double>& b) {
    return (a - b).magnitude ();
}

} // namespace geometry_test
