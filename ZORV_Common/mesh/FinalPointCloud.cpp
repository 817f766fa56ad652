/*
 * Turns the chunk table and the point file of the reconstruction into arrays, then builds the k-d
 * tree over the points. Control runs in that order: the chunk lengths are summed first, the sum is
 * handed to the point reader, which compares it with the vertex count before it takes a column,
 * and the finished points feed the tree. The helpers named report_ only write the message that
 * names file and value; the assertion after each of them is what stops the run, so the two must
 * stay together and in that order.
 */
#include "mesh/FinalPointCloud.hpp"

#include "ConsistencyProc.hpp"
#include "happly/happly.hpp"
#include "project/JsonMembers.hpp"
#include "mesh/FiniteValue.hpp"
#include "mesh/PlyInput.hpp"

#include "qob_filesystem.hpp"

#include <stdexcept>

namespace ZORV::mesh {

using QOB::int64;
using QOB::JsonParser;
using QOB::Plain;
using QOB::uint8;

namespace {

// Copies the members without judging them; the checks follow in the caller. A missing number
// becomes 0 and a missing node an empty text, so a chunk with no "length", "begin" and "end" is
// read as an empty run at 0 and passes, since 0 + 0 equals 0.
void read_chunk (const JsonParser& e, NDS_mFinalPointCloudChunk& chunk) {
    chunk.mNode = e.child (Plain<uint8> ("node")).value (QOB::String<uint8> ());
    chunk.mWidth = json_number (e, "width");
    const JsonParser c = e.child (Plain<uint8> ("center"));
    chunk.mCenter = {json_number (c, "x"), json_number (c, "y"), json_number (c, "z")};
    const JsonParser b = e.child (Plain<uint8> ("bound"));
    chunk.mBound = {json_number (b, "x_min"), json_number (b, "x_max"), json_number (b, "y_min"),
                    json_number (b, "y_max"), json_number (b, "z_min"), json_number (b, "z_max")};
    chunk.mLength = json_integer (e, "length", int64 (0));
    chunk.mBegin = json_integer (e, "begin", int64 (0));
    chunk.mEnd = json_integer (e, "end", int64 (0));
}

// A chunk's numbers count and place points: none of them is negative.
void check_not_negative (const QOB::String<char>& file, const Plain<char>& member, const int64& value) {
    // The condition is worked out once and used twice, so the reported case and the failing case
    // cannot drift apart.
    const bool chunk_number_not_negative = value >= 0;
    if (!chunk_number_not_negative)
        ConsistencyProc::report_refused_value (file, member, value);
    dynamic_assert (chunk_number_not_negative);
}

// Checked before begin + length is formed, so that the sum cannot wrap
// round to a value that matches end.
void check_chunk_numbers (const QOB::String<char>& file, const NDS_mFinalPointCloudChunk& chunk) {
    // These three come first because the range test below subtracts begin, which stays within
    // int64 only when begin is not negative.
    check_not_negative (file, "length", chunk.mLength);
    check_not_negative (file, "begin", chunk.mBegin);
    check_not_negative (file, "end", chunk.mEnd);
    // The sum test is turned into a subtraction that cannot overflow. With begin at VAR64_MAX - 5,
    // a length of 5 passes, while a length of 6 is refused without the sum being formed.
    const bool chunk_end_in_range = chunk.mLength <= QOB::VAR64_MAX - chunk.mBegin;
    if (!chunk_end_in_range)
        ConsistencyProc::report_refused_value (file, "begin + length",
                                               QOB::String<char>::make (chunk.mBegin, " + ", chunk.mLength));
    dynamic_assert (chunk_end_in_range);
}

// Checked before the length is added, so that the total cannot wrap round
// to the vertex count of the points.
void check_total_room (const QOB::String<char>& file, const NDS_mFinalPointCloudChunk& chunk, const int64& total) {
    // The total starts at 0 and grows by checked lengths, so it is never negative and the
    // subtraction cannot wrap. A total of VAR64_MAX - 10 still takes a length of 10, but not one
    // of 11.
    const bool chunk_total_in_range = chunk.mLength <= QOB::VAR64_MAX - total;
    if (!chunk_total_in_range)
        ConsistencyProc::report_refused_value (file, "length", chunk.mLength);
    dynamic_assert (chunk_total_in_range);
}

// A chunk is the run of points from begin to its end; the check of the sum
// fails right after this line.
void report_if_end_missed (const QOB::String<char>& file, const NDS_mFinalPointCloudChunk& chunk, const int64& index) {
    // Relies on check_chunk_numbers having run, as the sum is formed here. Begin 100 with length
    // 50 must end at 150; an end of 149 is reported.
    if (chunk.mBegin + chunk.mLength != chunk.mEnd)
        ConsistencyProc::report_refused_value (file, "begin + length",
                                               QOB::String<char>::make (chunk.mBegin, " + ", chunk.mLength), "chunk ",
                                               index, " ends at ", chunk.mEnd);
}

// The chunks count the points; the check of the vertex count fails right
// after this line.
void report_if_count_missed (const QOB::String<char>& chunk_path, const int64& total_length,
                             const QOB::String<char>& path, const int64& vertex_count) {
    if (vertex_count != total_length)
        ConsistencyProc::report_refused_value (chunk_path, "length", total_length, "the chunks' total must equal the ",
                                               vertex_count, " vertices of ", path);
}

// The columns of "vertex" that the points take, looked up in the order x,
// y, z, nx, ny, nz, cam, after the vertex count was checked.
struct VertexColumns {
    int64 mCount = 0;
    std::vector<float> mX;
    std::vector<float> mY;
    std::vector<float> mZ;
    std::vector<float> mNX;
    std::vector<float> mNY;
    std::vector<float> mNZ;
    std::vector<QOB::int32> mCam;
};

// Parses the bytes and copies out the columns. The text view only points into bytes, which the
// caller keeps alive for the whole call; an empty buffer gets an empty view because it has no
// element 0 to take the address of.
VertexColumns read_vertex_columns (const QOB::String<char>& path, const QOB::Buffer<uint8>& bytes,
                                   const int64& mFinalPointCloudChunkTotalLength, const QOB::String<char>& chunk_path) {
    const std::string_view text = bytes.size () == 0 ? std::string_view ()
                                                     : std::string_view (reinterpret_cast<const char*> (&bytes.get (0)),
                                                                         std::size_t (bytes.size ()));
    happly::PlyFile plyIn (text_of (path), text, false);
    // Comes before the columns are fetched, so a point file that belongs to another chunk table
    // stops here and not after seven copies.
    report_if_count_missed (chunk_path, mFinalPointCloudChunkTotalLength, path, plyIn.getElement ("vertex").count);
    // clang-format off
    dynamic_assert (plyIn.getElement("vertex").count==mFinalPointCloudChunkTotalLength);
    // clang-format on
    const happly::PlyElement& vertex = plyIn.getElement ("vertex");
    VertexColumns ret;
    ret.mCount = vertex.count;
    // Each column is a vector of its own. The caller reads all of them at the same position, so
    // entry i of every column must describe vertex i.
    ret.mX = vertex.property_values_float ("x");
    ret.mY = vertex.property_values_float ("y");
    ret.mZ = vertex.property_values_float ("z");
    ret.mNX = vertex.property_values_float ("nx");
    ret.mNY = vertex.property_values_float ("ny");
    ret.mNZ = vertex.property_values_float ("nz");
    ret.mCam = vertex.property_values_int ("cam");
    return ret;
}

// What the PLY parser refuses names the file, with the parser's own text.
VertexColumns read_vertex_columns_named (const QOB::String<char>& path, const QOB::Buffer<uint8>& bytes,
                                         const int64& total_length, const QOB::String<char>& chunk_path) {
    try {
        return read_vertex_columns (path, bytes, total_length, chunk_path);
    } catch (const std::runtime_error& e) {
        report_invalid_ply (path, QOB::String<char> (e.what ()));
        // Rethrows the parser's own exception unchanged, so callers see the same type and text as
        // without the message.
        throw;
    }
}

} // namespace

// Fills the table and the total in one pass. Runs are not compared with each other, only their
// lengths are added: runs 0 to 10 and 10 to 15 give a total of 15. Without chunks the total is 0,
// which then matches only a point file with no vertices.
void read_final_point_cloud_chunks (const QOB::String<char>& path, const QOB::JsonParser& chunk_json,
                                    QOB::Array<NDS_mFinalPointCloudChunk>& mFinalPointCloudChunk,
                                    QOB::int64& mFinalPointCloudChunkTotalLength) {
    const QOB::Array<JsonParser> chunks = chunk_json.child (Plain<uint8> ("chunk")).child_list ();
    mFinalPointCloudChunk = QOB::Array<NDS_mFinalPointCloudChunk> (chunks.length ());
    mFinalPointCloudChunkTotalLength = 0;
    for (int64 i = 0; i < chunks.length (); i++) {
        read_chunk (chunks[i], mFinalPointCloudChunk[i]);
        // Must precede the two steps below, which add begin and length; likewise the room check
        // must precede the addition to the total.
        check_chunk_numbers (path, mFinalPointCloudChunk[i]);
        report_if_end_missed (path, mFinalPointCloudChunk[i], i);
        dynamic_assert (mFinalPointCloudChunk[i].mBegin + mFinalPointCloudChunk[i].mLength ==
                        mFinalPointCloudChunk[i].mEnd);
        check_total_room (path, mFinalPointCloudChunk[i], mFinalPointCloudChunkTotalLength);
        mFinalPointCloudChunkTotalLength += mFinalPointCloudChunk[i].mLength;
    }
}

QOB::Array<NDS_mFinalPointCloud> read_final_point_cloud (const ProjectFolder& project, const QOB::String<char>& path,
                                                         const QOB::int64& mFinalPointCloudChunkTotalLength,
                                                         const QOB::String<char>& chunk_path) {
    const QOB::Buffer<uint8> bytes = load_ply_input (project, path);
    const VertexColumns columns = read_vertex_columns_named (path, bytes, mFinalPointCloudChunkTotalLength, chunk_path);
    const int64 count = columns.mCount;
    QOB::Array<NDS_mFinalPointCloud> ret = QOB::Array<NDS_mFinalPointCloud> (count);
    for (int64 i = 0; i < count; i++) {
        const std::size_t ix = std::size_t (i);
        // The position is checked before the record is filled, because distances are measured from
        // it. Widening a float to double is exact, so the check judges the very value that is
        // stored.
        check_finite (path, "x", columns.mX[ix], "vertex", i);
        check_finite (path, "y", columns.mY[ix], "vertex", i);
        check_finite (path, "z", columns.mZ[ix], "vertex", i);
        NDS_mFinalPointCloud& point = ret[i];
        // Widened but not compared with the panorama list, which is unknown here; label_face
        // refuses a point whose panorama is not in it.
        point.mPanoramaIndex = int64 (columns.mCam[ix]);
        point.mPosition = {columns.mX[ix], columns.mY[ix], columns.mZ[ix]};
        point.mNormal = {columns.mNX[ix], columns.mNY[ix], columns.mNZ[ix]};
    }
    return ret;
}

// The converter captures nothing, so it can outlive this call. Position (1.5, 2, -3) with w 1
// becomes (1.5, 2, -3, 1).
TO_VECTOR make_to_vector () {
    return TO_VECTOR ([] (const QOB::Array<float, QOB::ARGC<3>>& a, const float& w) {
        return QOB::Vector<double> (double (a[0]), double (a[1]), double (a[2]), double (w));
    });
}

KD_Tree build_point_cloud_tree (const QOB::Array<NDS_mFinalPointCloud>& points, const TO_VECTOR& to_vector) {
    // Holds points and to_vector by reference: both must stay alive, and points must not be
    // replaced, as long as this function or a copy of it may be called. The constant w of 1 makes
    // the fourth components of two points differ by 0.
    const KD_Tree::POINT point_at = KD_Tree::POINT (
        [&points, &to_vector] (const int64& i) { return to_vector.invoke (points[i].mPosition, 1.0f); });
    return KD_Tree (points.size (), point_at);
}

} // namespace ZORV::mesh
