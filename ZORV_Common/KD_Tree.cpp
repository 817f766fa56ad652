/*
 * Gathers the caller's 3D points into one block of coordinates, builds a FLANN k-d tree over it
 * and answers nearest-neighbour and radius queries. A call on KD_Tree goes through its Abstract
 * reference to Implement, which turns the query into an Eigen vector, lets KDTreeFlann search and
 * packs the answer into QOB types. KDTreeFlann works in squared distances and reports a refused
 * search as -1. The tree is built in the constructor and then searched by const methods whose
 * result vectors are local to the call.
 */
#include "KD_Tree.hpp"

#include <Eigen/Core>
#include <flann/flann.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

// A copy of the coordinates, point by point, and a single k-d tree over it.
// Every search is exact and runs on the calling thread only.
class KDTreeFlann {
public:
    // Column-major and contiguous: column i is x, y, z of point i.
    using POINTS = Eigen::Map<const Eigen::MatrixXd>;
    using QUERY = Eigen::Vector3d;

    // The result of set_data is not needed here: after a refused matrix searchable stays false and
    // each search answers -1.
    explicit KDTreeFlann (const POINTS& points) { set_data (points); }

    // Members go in reverse order: the index, then the dataset descriptor,
    // then the coordinates they refer to.
    ~KDTreeFlann () = default;

    // The dataset descriptor holds a raw pointer into this object's own data block, so a copy
    // would need a descriptor and an index of its own.
    KDTreeFlann (const KDTreeFlann&) = delete;
    KDTreeFlann& operator= (const KDTreeFlann&) = delete;

    // Columns are points; false for a matrix without rows or columns.
    bool set_data (const POINTS& points) {
        // The index and the descriptor go first because they refer to the block of data, which the
        // assign below may reallocate.
        index.reset ();
        dataset.reset ();
        dimension = std::size_t (points.rows ());
        dataset_size = std::size_t (points.cols ());
        if (dimension == 0 || dataset_size == 0)
            return false;
        // The matrix's block already is the point-by-point layout.
        data.assign (points.data (), points.data () + points.size ());
        // FLANN wants one point per row, row by row, which is the same memory as one point per
        // column, column by column: points (1, 2, 3) and (4, 5, 6) are 1 2 3 4 5 6 either way.
        dataset = std::make_unique<flann::Matrix<double>> (data.data (), dataset_size, dimension);
        // A leaf holds up to 15 points. The second argument lets FLANN reorder its points by leaf
        // for faster reading; the numbers it answers are still the original ones.
        index = std::make_unique<flann::Index<flann::L2<double>>> (*dataset, flann::KDTreeSingleIndexParams (15, true));
        index->buildIndex ();
        return true;
    }

    // Returns how many neighbours were found, nearest first, or -1 with both vectors untouched.
    // Asking for 8 neighbours among 5 points gives 5.
    int search_knn (const QUERY& query, int knn, std::vector<int>& indices,
                    std::vector<double>& squared_distances) const {
        if (!searchable () || knn < 0)
            return -1;
        // No room for even one neighbour: the search would write past it.
        if (knn == 0) {
            indices.clear ();
            squared_distances.clear ();
            return 0;
        }
        // The tree never answers more points than it holds.
        const std::size_t neighbour_count = std::min (std::size_t (knn), dataset_size);
        // Sized before the views are made, because a view keeps the raw pointer and a later growth
        // could move the block.
        indices.resize (neighbour_count);
        squared_distances.resize (neighbour_count);
        flann::Matrix<int> indices_view (indices.data (), 1, neighbour_count);
        flann::Matrix<double> distances_view (squared_distances.data (), 1, neighbour_count);
        const int ret =
            index->knnSearch (query_matrix (query), indices_view, distances_view, neighbour_count, search_params (-1));
        indices.resize (std::size_t (ret));
        squared_distances.resize (std::size_t (ret));
        return ret;
    }

    // Returns the number of points found, or -1 when there is nothing to search. FLANN's L2
    // compares squared distances, so the limit is passed squared: a radius of 0.5 becomes 0.25.
    int search_radius (const QUERY& query, double radius, std::vector<int>& indices,
                       std::vector<double>& squared_distances) const {
        if (!searchable ())
            return -1;
        // The number of hits is not known beforehand, so the overload that grows its vectors is
        // used. It fills one inner vector per query row, and with one row the answer is in element
        // 0.
        std::vector<std::vector<int>> found_indices;
        std::vector<std::vector<double>> found_distances;
        const int ret = index->radiusSearch (query_matrix (query), found_indices, found_distances,
                                             float (radius * radius), search_params (-1));
        indices = std::move (found_indices[0]);
        squared_distances = std::move (found_distances[0]);
        return ret;
    }

    // As search_radius, but into tables of fixed room. When more points lie within the radius than
    // max_count allows, the nearest ones are kept.
    int search_radius_max (const QUERY& query, double radius, int max_count, std::vector<int>& indices,
                           std::vector<double>& squared_distances) const {
        if (!searchable () || max_count < 0)
            return -1;
        // With no room the search would only count the points; at most none
        // of them is the answer.
        if (max_count == 0) {
            indices.clear ();
            squared_distances.clear ();
            return 0;
        }
        // The tables need no more room than the tree has points.
        const std::size_t room = std::min (std::size_t (max_count), dataset_size);
        indices.resize (room);
        squared_distances.resize (room);
        flann::Matrix<int> indices_view (indices.data (), 1, room);
        flann::Matrix<double> distances_view (squared_distances.data (), 1, room);
        const int ret = index->radiusSearch (query_matrix (query), indices_view, distances_view,
                                             float (radius * radius), search_params (max_count));
        // Fewer points than the room may lie within the radius; the slots after the first ret hold
        // no hits and are cut off.
        indices.resize (std::size_t (ret));
        squared_distances.resize (std::size_t (ret));
        return ret;
    }

private:
    // The size is tested as well as data, because a set_data that refuses its matrix returns
    // before it replaces the old coordinates. The dimension must be 3 because query_matrix
    // describes a row of three.
    bool searchable () const { return !data.empty () && dataset_size != 0 && dimension == 3; }

    // The search only reads the query.
    static flann::Matrix<double> query_matrix (const QUERY& query) {
        // flann::Matrix takes a non-const pointer, hence the cast. The result borrows the query's
        // storage, so it must not outlive the query.
        return flann::Matrix<double> (const_cast<double*> (query.data ()), 1, 3);
    }

    // Unlimited checks and an eps of 0 keep the search exact, and the third argument sorts the
    // hits by distance. A max_neighbors of -1 sets no limit on a radius search; knnSearch takes
    // its count from its own argument.
    static flann::SearchParams search_params (const int& max_neighbors) {
        flann::SearchParams ret (flann::FLANN_CHECKS_UNLIMITED, 0.0f, true);
        ret.max_neighbors = max_neighbors;
        ret.use_heap = flann::FLANN_Undefined;
        ret.cores = 1;
        ret.matrices_in_gpu_ram = false;
        return ret;
    }

    // Owns the coordinates that dataset points to, so it must not change size while the index is
    // in use.
    std::vector<double> data;
    std::unique_ptr<flann::Matrix<double>> dataset;
    std::unique_ptr<flann::Index<flann::L2<double>>> index;
    std::size_t dimension = 0;
    std::size_t dataset_size = 0;
};

namespace ZORV {

namespace {

KDTreeFlann::QUERY query_of (const QOB::Vector<double>& query) {
    return KDTreeFlann::QUERY (query[0], query[1], query[2]);
}

} // namespace

class KD_Tree::Private::Implement final : public KD_Tree::Abstract {
public:
    // Collects the points in a temporary buffer, x, y, z in turn: with len 2 it has 6 doubles, and
    // point 1 fills slots 3 to 5. KDTreeFlann copies them, so the buffer may go when the
    // constructor ends.
    Implement (const QOB::int64& len, const POINT& point) {
        dynamic_assert (len > 0);
        // Point numbers pass through 32-bit integers inside the search.
        dynamic_assert (len <= QOB::VAR32_MAX);
        QOB::Buffer<double> coordinates (3 * len);
        Eigen::Map<Eigen::MatrixXd> columns (&coordinates.get (0), 3, len);
        for (QOB::int64 i = 0; i < len; i++) {
            // Kept in a local so that the caller's function runs once per point, not once per
            // coordinate.
            const QOB::Vector<double> position = point.invoke (i);
            columns (0, i) = position[0];
            columns (1, i) = position[1];
            columns (2, i) = position[2];
        }
        mKDTree = QOB::AutoRef<KDTreeFlann>::make (KDTreeFlann::POINTS (columns.data (), 3, len));
    }

    // The distance stays squared here, while find_nns takes the root: for a point at (3, 4, 0) and
    // a query at the origin this gives 25 and find_nns gives 5.
    HIT find_nn (const QOB::Vector<double>& query) const override {
        std::vector<int> indices;
        std::vector<double> squared_distances;
        const int found = mKDTree.to ().search_knn (query_of (query), 1, indices, squared_distances);
        dynamic_assert_as ("r1x == 1", found == 1);
        return HIT{indices[0], squared_distances[0]};
    }

    // The tree must hold at least n points: with 5 points and n = 8 the search finds 5 and the
    // assertion fails. The loop follows the length of out, not n.
    void find_nns (const QOB::Vector<double>& query, QOB::int64 n, QOB::Array<HIT>& out) const override {
        std::vector<int> indices;
        std::vector<double> squared_distances;
        const int found = mKDTree.to ().search_knn (query_of (query), int (n), indices, squared_distances);
        // clang-format off
        dynamic_assert_as ("r1x == int(n)", found == int(n));
        // clang-format on
        for (QOB::int64 i = 0; i < out.length (); i++) {
            // An array longer than the answer would read past the hits.
            dynamic_assert (i < found);
            out[i].mP1 = QOB::int64 (indices[std::size_t (i)]);
            out[i].mP2 = QOB::MathProc::sqrt (squared_distances[std::size_t (i)]);
        }
    }

    QOB::Array<QOB::int64> find_in_radius (const QOB::Vector<double>& query, const double& radius) const override {
        std::vector<int> indices;
        std::vector<double> squared_distances;
        const int found = mKDTree.to ().search_radius (query_of (query), radius, indices, squared_distances);
        return numbers_of (found, indices);
    }

    QOB::Array<QOB::int64> find_in_radius_max (const QOB::Vector<double>& query, double radius,
                                               QOB::int32 max_count) const override {
        std::vector<int> indices;
        std::vector<double> squared_distances;
        const int found =
            mKDTree.to ().search_radius_max (query_of (query), radius, max_count, indices, squared_distances);
        return numbers_of (found, indices);
    }

private:
    // The searches have already cut indices to count entries, so both lengths agree and the
    // nearest-first order is kept. A count of 0 gives an empty array.
    static QOB::Array<QOB::int64> numbers_of (const int& count, const std::vector<int>& indices) {
        QOB::Array<QOB::int64> ret = QOB::Array<QOB::int64> (QOB::int64 (count));
        for (QOB::int64 i = 0; i < ret.length (); i++)
            ret[i] = QOB::int64 (indices[std::size_t (i)]);
        return ret;
    }

    QOB::AutoRef<KDTreeFlann> mKDTree;
};

KD_Tree::KD_Tree (const QOB::int64& len, const POINT& point)
    : mThis (QOB::StrongRef<Private::Implement>::make (len, point).template rebind<Abstract> ()) {}

// The caller's array is moved in, filled in place and returned, so the caller must go on with the
// returned array and not with out.
QOB::Array<KD_Tree::HIT> KD_Tree::find_nns (const QOB::Vector<double>& query, QOB::int64 n,
                                            QOB::Array<HIT>&& out) const {
    QOB::Array<HIT> ret = std::move (out);
    mThis.to ().find_nns (query, n, ret);
    return ret;
}

KD_Tree::HIT KD_Tree::find_nn (const QOB::Vector<double>& query) const {
    return mThis.to ().find_nn (query);
}

QOB::Array<QOB::int64> KD_Tree::find_in_radius (const QOB::Vector<double>& query, const double& radius) const {
    return mThis.to ().find_in_radius (query, radius);
}

QOB::Array<QOB::int64> KD_Tree::find_in_radius_max (const QOB::Vector<double>& query, double radius,
                                                    QOB::int32 max_count) const {
    return mThis.to ().find_in_radius_max (query, radius, max_count);
}

} // namespace ZORV
