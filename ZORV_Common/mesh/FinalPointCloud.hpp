#pragma once

// The final point cloud of the reconstruction: the chunk table of
// "final_data.json", the points of "final_data.ply" (whose count must equal
// the chunks' total length), and the k-d tree over the points' positions.

#include "containment/ProjectFolder.hpp"
#include "KD_Tree.hpp"
#include "mesh/MeshRecords.hpp"

#include "qob_serialization.hpp"

namespace ZORV::mesh {

// SUB_mToVector's converter: (a[0], a[1], a[2], w), widened to double.
using TO_VECTOR = QOB::Function<QOB::Vector<double> (const QOB::Array<float, QOB::ARGC<3>>&, const float&)>;

// The elements of "chunk" of chunk_json, the parsed file at path (none when
// the member is missing or no array), into chunks, and the sum of their
// lengths into total. Each chunk is checked before its numbers are added:
// a negative "length", "begin" or "end", a begin plus length beyond the
// int64 range, a begin plus length that is not its end (named with the
// chunk), or a total beyond the int64 range fails, naming the file and the
// member, after the earlier chunks were counted.
void read_final_point_cloud_chunks (const QOB::String<char>& path, const QOB::JsonParser& chunk_json,
                                    QOB::Array<NDS_mFinalPointCloudChunk>& chunks, QOB::int64& total);

// The points of the PLY file at path, in file order: "vertex" with float
// "x", "y", "z", "nx", "ny", "nz" and a signed "cam" of 32 bits or fewer.
// The file must be a regular file inside the project (read by one open
// beneath it) and hold exactly total_length vertices,
// the chunks' total of the file at chunk_path (a count that differs is
// refused, naming both files and both numbers); what the PLY parser refuses
// is named with the parser's text before its "PLY parser: " error goes on.
// A position that is not finite is refused, naming the file, the vertex and
// the coordinate.
QOB::Array<NDS_mFinalPointCloud> read_final_point_cloud (const ProjectFolder& project, const QOB::String<char>& path,
                                                         const QOB::int64& total_length,
                                                         const QOB::String<char>& chunk_path);

TO_VECTOR make_to_vector ();

// The tree over the positions of all points, point i at to_vector
// (position of i, 1); an empty cloud fails.
KD_Tree build_point_cloud_tree (const QOB::Array<NDS_mFinalPointCloud>& points, const TO_VECTOR& to_vector);

} // namespace ZORV::mesh
