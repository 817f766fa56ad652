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

PlyReader open_level (const ProjectFolder& project, const QOB::String<char>& path) {
    QOB::Buffer<uint8> r1x = load_ply_input (project, path);
    PlyReader::PARSE_FAILURE rax;
    try {
        return PlyReader (std::move (r1x), rax);
    } catch (const QOB::Exception&) {
        if (!rax.mProblem.empty ())
            report_invalid_ply (path, rax.mProblem);
        throw;
    }
}

} // namespace

QOB::String<char> lod_mesh_path (const QOB::String<char>& mesh_folder, const QOB::int64& level) {
    return QOB::String<char>::make (mesh_folder, "lod_", level, ".ply");
}

QOB::int64 read_lod_mesh_size (const ProjectFolder& project, const QOB::String<char>& mesh_folder) {
    const QOB::String<char> r1x = mesh_folder + Plain<char> ("lod_mesh.json");
    const QOB::Resolution r0x = project.open_for_reading (r1x);
    if (ProjectFolder::holds_no_file (r0x)) {
        QOB::console_warn ("no lod_mesh.json found");
        return 0;
    }
    const QOB::JsonParser r2x = load_project_json (r0x, r1x);
    const int64 r3x = r2x.child (Plain<uint8> ("lod_size")).value (int64 (0));
    const bool lod_size_in_range = r3x >= 0 && r3x <= MAX_LOD_SIZE;
    if (!lod_size_in_range)
        ConsistencyProc::report_refused_value (r1x, "lod_size", r3x);
    dynamic_assert (lod_size_in_range);
    return r3x;
}

CON_mMeshReader_mEach read_lod_mesh (const ProjectFolder& project, const QOB::String<char>& r1x) {
    const PlyReader rax = open_level (project, r1x);
    CON_mMeshReader_mEach ret;
    const int64 r2x = rax.find_element (Plain<char> ("vertex"));
    dynamic_assert_as ("r2x != -1", r2x != -1);
    const int64 r6x = rax.element_size (r2x);
    const int64 r3x = rax.find_property (r2x, Plain<char> ("x"));
    dynamic_assert_as ("r3x != -1", r3x != -1);
    const int64 r4x = rax.find_property (r2x, Plain<char> ("y"));
    dynamic_assert_as ("r4x != -1", r4x != -1);
    const int64 r5x = rax.find_property (r2x, Plain<char> ("z"));
    dynamic_assert_as ("r5x != -1", r5x != -1);
    ret.mVertex.resize (std::size_t (r6x));
    for (int64 j = 0; j < r6x; j++)
        ret.mVertex[std::size_t (j)] = {rax.get_value (r2x, j, r3x), rax.get_value (r2x, j, r4x),
                                        rax.get_value (r2x, j, r5x)};
    const int64 r9x = rax.find_element (Plain<char> ("face"));
    dynamic_assert_as ("r9x != -1", r9x != -1);
    const int64 r10x = rax.element_size (r9x);
    const int64 r11x = rax.find_property (r9x, Plain<char> ("vertex_indices"));
    dynamic_assert_as ("r11x != -1", r11x != -1);
    const int64 r12x = rax.find_property (r9x, Plain<char> ("red"));
    dynamic_assert_as ("r12x != -1", r12x != -1);
    const int64 r13x = rax.find_property (r9x, Plain<char> ("green"));
    dynamic_assert_as ("r13x != -1", r13x != -1);
    const int64 r14x = rax.find_property (r9x, Plain<char> ("blue"));
    dynamic_assert_as ("r14x != -1", r14x != -1);
    const int64 r15x = rax.find_property (r9x, Plain<char> ("cluster"));
    dynamic_assert_as ("r15x != -1", r15x != -1);
    ret.mFace.resize (std::size_t (r10x));
    ret.mColor.resize (std::size_t (r10x));
    ret.mCluster.resize (std::size_t (r10x));
    for (int64 k = 0; k < r10x; k++) {
        const QOB::Array<int64>& r21x = rax.get_index_list (r9x, k, r11x);
        dynamic_assert_as ("r21x.length () == 3", r21x.length () == 3);
        const std::size_t ix = std::size_t (k);
        // Cut to the widths of the record, as stored in the file's low bits.
        ret.mFace[ix] = {int32 (r21x[0]), int32 (r21x[1]), int32 (r21x[2])};
        ret.mColor[ix] = {uint8 (rax.get_byte (r9x, k, r12x)), uint8 (rax.get_byte (r9x, k, r13x)),
                          uint8 (rax.get_byte (r9x, k, r14x))};
        ret.mCluster[ix] = int32 (rax.get_index (r9x, k, r15x));
    }
    return ret;
}

} // namespace ZORV::mesh
