#include "mesh/PartitionObj.hpp"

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

// Writes into room that the caller has made large enough.
class LineWriter {
public:
    explicit LineWriter (std::string& text) : mText (text), mWrite (text.data ()), mEnd (text.data () + text.size ()) {}

    void put (const char& c) { *mWrite++ = c; }

    // The shortest text that a standard stream gives for the double.
    void coordinate (const double& value) {
        mWrite = std::to_chars (mWrite, mEnd, value, std::chars_format::general, 6).ptr;
    }

    void integer (const int64& value) { mWrite = std::to_chars (mWrite, mEnd, value).ptr; }

    // Cuts the text to what was written.
    void finish () { mText.resize (std::size_t (mWrite - mText.data ())); }

private:
    std::string& mText;
    char* mWrite;
    char* mEnd;
};

} // namespace

void build_floor_folders (const QOB::String<char>& mesh_folder, const QOB::ArrayList<NDS_mFloorGroupFix>& floors,
                          const QOB::int64& level_count) {
    for (const NDS_mFloorGroupFix& i : floors) {
        const QOB::String<char> r1x = QOB::String<char>::make (mesh_folder, "floor_", i.mSubgroup, "/");
        QOB::FileSystemProc::build_directory (r1x);
        for (int64 k = 0; k < level_count; k++)
            QOB::FileSystemProc::build_directory (QOB::String<char>::make (r1x, "lod_", k, "/"));
    }
}

QOB::String<char> partition_obj_path (const QOB::String<char>& mesh_folder, const QOB::int64& subgroup,
                                      const QOB::int64& level) {
    return QOB::String<char>::make (mesh_folder, "floor_", subgroup, "/lod_", level, "/partition.obj");
}

std::string partition_obj_text (const FloorMesh& floor) {
    const CON_mMeshReader_mEach& r1x = floor.mMesh;
    std::size_t r3x = r1x.mVertex.size () * VERTEX_LINE_ROOM + floor.mClusterGroups.size () * GROUP_LINE_ROOM;
    for (const auto& [cluster, faces] : floor.mClusterGroups)
        r3x += faces.size () * FACE_LINE_ROOM;
    std::string ret (r3x, '\0');
    LineWriter rax (ret);
    for (const std::array<double, 3>& i : r1x.mVertex) {
        rax.put ('v');
        for (const double& k : i) {
            rax.put (' ');
            rax.coordinate (k);
        }
        rax.put ('\n');
    }
    int64 r2x = 0;
    for (const auto& [cluster, faces] : floor.mClusterGroups) {
        rax.put ('g');
        rax.put (' ');
        rax.integer (r2x);
        rax.put ('\n');
        r2x++;
        for (const int64& i : faces) {
            rax.put ('f');
            for (const QOB::int32& k : r1x.mFace.at (std::size_t (i))) {
                rax.put (' ');
                rax.integer (int64 (k) + 1);
            }
            rax.put ('\n');
        }
    }
    rax.finish ();
    return ret;
}

void write_partition_obj (const QOB::String<char>& path, const FloorMesh& floor) {
    const std::string r1x = partition_obj_text (floor);
    using BYTE_VIEW = QOB::Buffer<QOB::uint8, QOB::ARGC<-4>>;
    const BYTE_VIEW r2x = r1x.empty ()
                              ? BYTE_VIEW ()
                              : BYTE_VIEW (QOB::BUFFER_VIEW_TAG (),
                                           reinterpret_cast<const QOB::uint8 (*)[]> (r1x.data ()), int64 (r1x.size ()));
    // The failure goes on to the caller; the line only says which output
    // is lost.
    try {
        QOB::FileSystemProc::save_file (path, r2x);
    } catch (const QOB::Exception&) {
        QOB::console_error ("partition.obj not written : ", path);
        throw;
    }
}

} // namespace ZORV::mesh
