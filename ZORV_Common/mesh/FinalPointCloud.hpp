#pragma once

// The final point cloud of the reconstruction: the chunk table of
// "final_data.json", the points of "final_data.ply" (whose count must equal
// the chunks' total length), and the k-d tree over the points' positions.

#include "KD_Tree.hpp"
#include "mesh/MeshRecords.hpp"

#include "qob_serialization.hpp"

namespace ZORV::mesh {

// SUB_mToVector's converter: (a[0], a[1], a[2], w), widened to double.
using TO_VECTOR = QOB::Function<QOB::Vector<double> (const QOB::Array<float, QOB::ARGC<3>>&, const float&)>;

// The elements of "chunk" of the parsed file (none when it is missing or no
// array) into chunks, and the sum of their lengths into total. A chunk whose
// begin plus length is not its end fails, after the earlier ones were counted.
void read_final_point_cloud_chunks (const QOB::JsonParser& chunk_json, QOB::Array<NDS_mFinalPointCloudChunk>& chunks,
                                    QOB::int64& total);

// The points of the PLY file at path, in file order: "vertex" with float
// "x", "y", "z", "nx", "ny", "nz" and a signed "cam" of 32 bits or fewer.
// The file must exist and hold exactly total_length vertices; what the PLY
// parser refuses leaves as its "PLY parser: " error.
QOB::Array<NDS_mFinalPointCloud> read_final_point_cloud (const QOB::String<char>& path, const QOB::int64& total_length);

TO_VECTOR make_to_vector ();

// The tree over the positions of all points, point i at to_vector
// (position of i, 1); an empty cloud fails.
KD_Tree build_point_cloud_tree (const QOB::Array<NDS_mFinalPointCloud>& points, const TO_VECTOR& to_vector);

} // namespace ZORV::mesh
