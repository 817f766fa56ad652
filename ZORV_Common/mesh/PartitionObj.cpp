#include "mesh/PartitionObj.hpp"

#include "ConsistencyProc.hpp"
#include "containment/ProjectFolder.hpp"

#include "qob_debugger.hpp"
#include "qob_filesystem.hpp"

#include <charconv>

namespace ZORV::mesh {

using QOB::int64;

namespace {

// The longest texts of one line: a coordinate in the 6-digit general form
// ("-1.23457e-308"), a face or group number (an int32 plus one).
constexpr std::size_t NUMBER_ROOM = 13;
constexpr std::size_t INTEGER_ROOM = 11;
constexpr std::size_t VERTEX_LINE_ROOM = 2 + 3 * NUMBER_ROOM + 2 + 1;
constexpr std::size_t FACE_LINE_ROOM = 2 + 3 * INTEGER_ROOM + 2 + 1;
constexpr std::size_t GROUP_LINE_ROOM = 2 + INTEGER_ROOM + 1;

// Each writes one line into room that the caller has made large enough
// and returns where the next begins. The write position stays a local
// pointer: one kept in memory would be reloaded after every character.

// The shortest text that a standard stream gives for each double.
char* vertex_line (char* at, char* const& end, const std::array<double, 3>& vertex) {
    *at++ = 'v';
    for (const double& i : vertex) {
        *at++ = ' ';
        at = std::to_chars (at, end, i, std::chars_format::general, 6).ptr;
    }
    *at++ = '\n';
    return at;
}

char* group_line (char* at, char* const& end, const int64& ordinal) {
    *at++ = 'g';
    *at++ = ' ';
    at = std::to_chars (at, end, ordinal).ptr;
    *at++ = '\n';
    return at;
}

// OBJ numbers vertices from 1.
char* face_line (char* at, char* const& end, const std::array<QOB::int32, 3>& face) {
    *at++ = 'f';
    for (const QOB::int32& i : face) {
        *at++ = ' ';
        at = std::to_chars (at, end, int64 (i) + 1).ptr;
    }
    *at++ = '\n';
    return at;
}

} // namespace

void build_floor_folders (const ProjectFolder& project, const QOB::String<char>& mesh_folder,
                          const QOB::ArrayList<NDS_mFloorGroupFix>& floors, const QOB::int64& level_count) {
    for (const NDS_mFloorGroupFix& i : floors) {
        const QOB::String<char> floor_folder = QOB::String<char>::make (mesh_folder, "floor_", i.mSubgroup, "/");
        project.make_folders (floor_folder);
        for (int64 k = 0; k < level_count; k++)
            project.make_folders (QOB::String<char>::make (floor_folder, "lod_", k, "/"));
    }
}

QOB::String<char> partition_obj_path (const QOB::String<char>& mesh_folder, const QOB::int64& subgroup,
                                      const QOB::int64& level) {
    return QOB::String<char>::make (mesh_folder, "floor_", subgroup, "/lod_", level, "/partition.obj");
}

ObjText partition_obj_text (const FloorMesh& floor) {
    const CON_mMeshReader_mEach& floor_mesh = floor.mMesh;
    std::size_t room = floor_mesh.mVertex.size () * VERTEX_LINE_ROOM + floor.mClusterGroups.size () * GROUP_LINE_ROOM;
    for (const auto& [cluster, faces] : floor.mClusterGroups)
        room += faces.size () * FACE_LINE_ROOM;
    // Written once, so not zeroed first.
    ObjText ret;
    ret.mBytes = std::make_unique_for_overwrite<char[]> (room);
    char* at = ret.mBytes.get ();
    char* const end = at + room;
    for (const std::array<double, 3>& i : floor_mesh.mVertex)
        at = vertex_line (at, end, i);
    int64 ordinal = 0;
    for (const auto& [cluster, faces] : floor.mClusterGroups) {
        at = group_line (at, end, ordinal);
        ordinal++;
        for (const int64& i : faces)
            at = face_line (at, end, floor_mesh.mFace.at (std::size_t (i)));
    }
    ret.mSize = std::size_t (at - ret.mBytes.get ());
    return ret;
}

void write_partition_obj (const ProjectFolder& project, const QOB::String<char>& path, const FloorMesh& floor) {
    const ObjText text = partition_obj_text (floor);
    using BYTE_VIEW = QOB::Buffer<QOB::uint8, QOB::ARGC<-4>>;
    const BYTE_VIEW bytes =
        text.mSize == 0 ? BYTE_VIEW ()
                        : BYTE_VIEW (QOB::BUFFER_VIEW_TAG (),
                                     reinterpret_cast<const QOB::uint8 (*)[]> (text.mBytes.get ()), int64 (text.mSize));
    // The failure goes on to the caller; the line only says which output
    // is lost.
    try {
        project.save (path, bytes);
    } catch (const QOB::Exception&) {
        QOB::console_error ("partition.obj not written : ", path);
        throw;
    }
}

} // namespace ZORV::mesh
