#pragma once

// A synthetic level for the mesh step, made in memory: n x n unit quads, two
// triangles each (2 n^2 faces, facing up), in floors bands of rows, each
// band 3 higher than the one before; one reconstructed point on every quad,
// seen from the panorama of its lattice cell; one panorama per 8 x 8 quads,
// 1.5 above its band, whose subgroup is its band; one floor group per band.
// Shared by the mesh benchmarks and the worker-count tests.

#include "mesh/MeshRecords.hpp"

#include <algorithm>

namespace mesh_grid {

using QOB::int32;
using QOB::int64;

struct MeshGrid {
    ZORV::mesh::CON_mMeshReader_mEach mLevel;
    QOB::Array<ZORV::mesh::NDS_mFinalPointCloud> mPoints;
    QOB::Array<ZORV::mesh::CON_mPanorama_mEach> mPanoramas;
    QOB::ArrayList<ZORV::mesh::NDS_mFloorGroupFix> mFloors;
};

constexpr int64 CELL = 8;

inline int64 band_of (const int64& row, const int64& n, const int64& floors) {
    return std::min (row * floors / n, floors - 1);
}

inline MeshGrid make_mesh_grid (const int64& n, const int64& floors) {
    MeshGrid ret;
    const int64 cells_across = (n + CELL - 1) / CELL;
    for (int64 y = 0; y <= n; y++) {
        const double height = 3.0 * double (band_of (std::min (y, n - 1), n, floors));
        for (int64 x = 0; x <= n; x++)
            ret.mLevel.mVertex.push_back ({double (x), double (y), height});
    }
    const auto vertex = [&] (const int64& x, const int64& y) { return int32 (y * (n + 1) + x); };
    for (int64 y = 0; y < n; y++) {
        for (int64 x = 0; x < n; x++) {
            const int32 cluster = int32 ((x / CELL + y / CELL) % 5);
            ret.mLevel.mFace.push_back ({vertex (x, y), vertex (x + 1, y), vertex (x + 1, y + 1)});
            ret.mLevel.mFace.push_back ({vertex (x, y), vertex (x + 1, y + 1), vertex (x, y + 1)});
            for (int i = 0; i < 2; i++) {
                ret.mLevel.mCluster.push_back (cluster);
                ret.mLevel.mColor.push_back ({128, 128, 128});
            }
        }
    }
    ret.mPoints = QOB::Array<ZORV::mesh::NDS_mFinalPointCloud> (n * n);
    for (int64 y = 0; y < n; y++) {
        for (int64 x = 0; x < n; x++) {
            ZORV::mesh::NDS_mFinalPointCloud& point = ret.mPoints[y * n + x];
            point.mPanoramaIndex = (y / CELL) * cells_across + x / CELL;
            point.mPosition = {float (x) + 0.5f, float (y) + 0.5f, float (3 * band_of (y, n, floors))};
            point.mNormal = {0.0f, 0.0f, 1.0f};
        }
    }
    ret.mPanoramas = QOB::Array<ZORV::mesh::CON_mPanorama_mEach> (cells_across * cells_across);
    for (int64 y = 0; y < cells_across; y++) {
        for (int64 x = 0; x < cells_across; x++) {
            ZORV::mesh::CON_mPanorama_mEach& panorama = ret.mPanoramas[y * cells_across + x];
            const int64 band = band_of (std::min (y * CELL + CELL / 2, n - 1), n, floors);
            panorama.mPosition = QOB::Vector<double> (double (x * CELL + CELL / 2), double (y * CELL + CELL / 2),
                                                      3.0 * double (band) + 1.5, 1.0);
            panorama.mSubgroup = band;
        }
    }
    ret.mFloors = QOB::ArrayList<ZORV::mesh::NDS_mFloorGroupFix> (floors);
    for (int64 i = 0; i < floors; i++)
        ret.mFloors[ret.mFloors.add ()].mSubgroup = i;
    return ret;
}

} // namespace mesh_grid
