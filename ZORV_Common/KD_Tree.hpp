#pragma once

// KD_Tree: exact nearest-neighbour and radius search over a fixed set of 3D
// points, built once from a count and a function that gives point i. Points
// are named by their number 0 .. len - 1; the w of a point is ignored. After
// construction every search is read-only, so many threads may search one
// tree at once.

#include "qob_geometry.hpp"

namespace ZORV {

class KD_Tree {
public:
    // {point number, distance}
    using HIT = QOB::PACK<QOB::int64, double>;
    using POINT = QOB::Function<QOB::Vector<double> (const QOB::int64&)>;

    class Abstract : public QOB::Interface {
    public:
        // The nearest point and its squared distance.
        virtual HIT find_nn (const QOB::Vector<double>& query) const = 0;

        // The nearest points, nearest first, with their Euclidean distances.
        virtual void find_nns (const QOB::Vector<double>& query, QOB::int64 n, QOB::Array<HIT>& out) const = 0;

        // Numbers of the points within radius, nearest first.
        virtual QOB::Array<QOB::int64> find_in_radius (const QOB::Vector<double>& query,
                                                       const double& radius) const = 0;

        // As find_in_radius, at most max_count of them.
        virtual QOB::Array<QOB::int64> find_in_radius_max (const QOB::Vector<double>& query, double radius,
                                                           QOB::int32 max_count) const = 0;
    };

    struct Private {
        class Implement;
    };

    // A handle without a tree; every search on it fails.
    KD_Tree () = default;

    // Calls point (0), point (1), ... point (len - 1) once each, in order,
    // and keeps nothing of the function.
    KD_Tree (const QOB::int64& len, const POINT& point);

    // out must hold n elements; it is filled and handed back.
    QOB::Array<HIT> find_nns (const QOB::Vector<double>& query, QOB::int64 n, QOB::Array<HIT>&& out) const;

    HIT find_nn (const QOB::Vector<double>& query) const;

    QOB::Array<QOB::int64> find_in_radius (const QOB::Vector<double>& query, const double& radius) const;

    QOB::Array<QOB::int64> find_in_radius_max (const QOB::Vector<double>& query, double radius,
                                               QOB::int32 max_count) const;

private:
    QOB::StrongRef<Abstract> mThis;
};

} // namespace ZORV
