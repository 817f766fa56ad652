/*
 * Finds out how many levels of detail a mesh folder has and loads one level into flat vectors. A
 * caller asks for the count first, forms the path of each level from its number and reads the
 * levels one by one; nothing is kept between calls. Every element and property is looked up and
 * checked before the first value is read through it, and a count or file that is refused is named
 * in a message before the failure leaves.
 */
#include "mesh/LodMeshReader.hpp"

#include "ConsistencyProc.hpp"
#include "PlyReader.hpp"
#include "mesh/PlyInput.hpp"
#include "project/ProjectFile.hpp"

#include "qob_debugger.hpp"
#include "qob_filesystem.hpp"
#include "qob_serialization.hpp"

namespace ZORV::mesh {

using QOB::int32;
using QOB::int64;
using QOB::Plain;
using QOB::uint8;

namespace {

// The reader takes over the bytes and describes a parse problem in failure, which is declared
// outside the try block so that the handler can still read it.
PlyReader open_level (const ProjectFolder& project, const QOB::String<char>& path) {
    QOB::Buffer<uint8> bytes = load_ply_input (project, path);
    PlyReader::PARSE_FAILURE failure;
    try {
        return PlyReader (std::move (bytes), failure);
    } catch (const QOB::Exception&) {
        // An empty problem means there is no parse text to report; the exception then goes on
        // without a message from here.
        if (!failure.mProblem.empty ())
            report_invalid_ply (path, failure.mProblem);
        throw;
    }
}

} // namespace

// The folder is joined without a separator, so it must already end with one: "mesh/" and level 2
// give "mesh/lod_2.ply".
QOB::String<char> lod_mesh_path (const QOB::String<char>& mesh_folder, const QOB::int64& level) {
    return QOB::String<char>::make (mesh_folder, "lod_", level, ".ply");
}

QOB::int64 read_lod_mesh_size (const ProjectFolder& project, const QOB::String<char>& mesh_folder) {
    const QOB::String<char> path = mesh_folder + Plain<char> ("lod_mesh.json");
    const QOB::Resolution opened = project.open_for_reading (path);
    // Having no levels is a normal outcome, so this warns and returns 0 instead of failing.
    if (ProjectFolder::holds_no_file (opened)) {
        QOB::console_warn ("no lod_mesh.json found");
        return 0;
    }
    const QOB::JsonParser lod_json = load_project_json (opened, path);
    const int64 lod_size = lod_json.child (Plain<uint8> ("lod_size")).value (int64 (0));
    // Both ends are allowed: 0 and 2147483647 pass, -1 and 2147483648 are refused.
    const bool lod_size_in_range = lod_size >= 0 && lod_size <= MAX_LOD_SIZE;
    if (!lod_size_in_range)
        ConsistencyProc::report_refused_value (path, "lod_size", lod_size);
    dynamic_assert (lod_size_in_range);
    return lod_size;
}

CON_mMeshReader_mEach read_lod_mesh (const ProjectFolder& project, const QOB::String<char>& path) {
    const PlyReader reader = open_level (project, path);
    CON_mMeshReader_mEach ret;
    const int64 vertex_element = reader.find_element (Plain<char> ("vertex"));
    // The lookups answer -1 for a name they do not find. Each result is checked before it is used
    // as a position in the calls that follow.
    dynamic_assert_as ("r2x != -1", vertex_element != -1);
    const int64 vertex_count = reader.element_size (vertex_element);
    const int64 x_property = reader.find_property (vertex_element, Plain<char> ("x"));
    dynamic_assert_as ("r3x != -1", x_property != -1);
    const int64 y_property = reader.find_property (vertex_element, Plain<char> ("y"));
    dynamic_assert_as ("r4x != -1", y_property != -1);
    const int64 z_property = reader.find_property (vertex_element, Plain<char> ("z"));
    dynamic_assert_as ("r5x != -1", z_property != -1);
    ret.mVertex.resize (std::size_t (vertex_count));
    for (int64 j = 0; j < vertex_count; j++)
        ret.mVertex[std::size_t (j)] = {reader.get_value (vertex_element, j, x_property),
                                        reader.get_value (vertex_element, j, y_property),
                                        reader.get_value (vertex_element, j, z_property)};
    const int64 face_element = reader.find_element (Plain<char> ("face"));
    dynamic_assert_as ("r9x != -1", face_element != -1);
    const int64 face_count = reader.element_size (face_element);
    const int64 indices_property = reader.find_property (face_element, Plain<char> ("vertex_indices"));
    dynamic_assert_as ("r11x != -1", indices_property != -1);
    const int64 red_property = reader.find_property (face_element, Plain<char> ("red"));
    dynamic_assert_as ("r12x != -1", red_property != -1);
    const int64 green_property = reader.find_property (face_element, Plain<char> ("green"));
    dynamic_assert_as ("r13x != -1", green_property != -1);
    const int64 blue_property = reader.find_property (face_element, Plain<char> ("blue"));
    dynamic_assert_as ("r14x != -1", blue_property != -1);
    const int64 cluster_property = reader.find_property (face_element, Plain<char> ("cluster"));
    dynamic_assert_as ("r15x != -1", cluster_property != -1);
    // All three are sized up front and filled at the same position, so entry k of each belongs to
    // face k.
    ret.mFace.resize (std::size_t (face_count));
    ret.mColor.resize (std::size_t (face_count));
    ret.mCluster.resize (std::size_t (face_count));
    for (int64 k = 0; k < face_count; k++) {
        const QOB::Array<int64>& corners = reader.get_index_list (face_element, k, indices_property);
        // Must precede the reads of corners 0 to 2; a polygon with four corners fails and is not
        // split into triangles.
        dynamic_assert_as ("r21x.length () == 3", corners.length () == 3);
        const std::size_t ix = std::size_t (k);
        // Cut to the widths of the record, as stored in the file's low bits.
        ret.mFace[ix] = {int32 (corners[0]), int32 (corners[1]), int32 (corners[2])};
        ret.mColor[ix] = {uint8 (reader.get_byte (face_element, k, red_property)),
                          uint8 (reader.get_byte (face_element, k, green_property)),
                          uint8 (reader.get_byte (face_element, k, blue_property))};
        // A number beyond 32 bits keeps its low bits, so 4294967295 would be stored as -1, which
        // still works as a cluster key.
        ret.mCluster[ix] = int32 (reader.get_index (face_element, k, cluster_property));
    }
    return ret;
}

} // namespace ZORV::mesh
