/*
 * Keeps a tiny mesh data set as constants and writes it below a working folder. The text files are
 * stored as they go to disk, while lod_1_ply puts the binary level together from a header and two
 * arrays. write_mesh_fixture sends the mesh files through write_file, which replaces them, and the
 * rest through write_if_absent. The constants refer to each other by counts, point ranges and
 * panorama ids that nothing here checks, so a change to one usually needs a change to others.
 */
#include "mesh_fixture.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace volmo_standin {

namespace {

namespace fs = std::filesystem;

static_assert (std::endian::native == std::endian::little, "the binary level is written in the machine's byte order");

// Level 0: two squares at heights 0 and 3, one triangle at height 6, and the
// unused vertex 11.
const char LOD_0_PLY[] = "ply\n"
                         "format ascii 1.0\n"
                         "comment level 0 of the stand-in's mesh run\n"
                         "element vertex 12\n"
                         "property double x\n"
                         "property double y\n"
                         "property double z\n"
                         "element face 5\n"
                         "property list uchar int vertex_indices\n"
                         "property uchar red\n"
                         "property uchar green\n"
                         "property uchar blue\n"
                         "property int cluster\n"
                         "end_header\n"
                         "0 0 0\n"
                         "2 0 0\n"
                         "2 2 0\n"
                         "0 2 0\n"
                         "0 0 3\n"
                         "2 0 3\n"
                         "2 2 3\n"
                         "0 2 3\n"
                         "0 0 6\n"
                         "1 0 6\n"
                         "0 1 6\n"
                         "5 5 5\n"
                         "3 0 1 2 200 40 40 4\n"
                         "3 0 2 3 40 200 40 1\n"
                         "3 4 5 6 40 40 200 4\n"
                         "3 4 6 7 40 40 200 4\n"
                         "3 8 9 10 90 90 90 7\n";

// The counts 7 and 2 must equal the lengths of LOD_1_VERTICES and LOD_1_FACES, and the property
// order must be the order in which lod_1_ply appends. The first vertex byte follows the last line
// end directly.
const char LOD_1_HEADER[] = "ply\n"
                            "format binary_little_endian 1.0\n"
                            "comment level 1 of the stand-in's mesh run\n"
                            "element vertex 7\n"
                            "property float x\n"
                            "property float y\n"
                            "property float z\n"
                            "element face 2\n"
                            "property list uchar int vertex_indices\n"
                            "property uchar red\n"
                            "property uchar green\n"
                            "property uchar blue\n"
                            "property int cluster\n"
                            "end_header\n";

// Never written as a whole: the compiler normally pads mColor to align mCluster, and the file has
// a count byte before the indices that the struct lacks. lod_1_ply therefore appends it field by
// field.
struct BinaryFace {
    std::int32_t mIndex[3];
    std::uint8_t mColor[3];
    std::int32_t mCluster;
};

// Level 1: one triangle per floor, the unused vertex 3.
const float LOD_1_VERTICES[][3] = {{0.1f, 0.1f, 0.0f}, {2.25f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {7.5f, 7.5f, 7.5f},
                                   {0.1f, 0.1f, 3.0f}, {2.25f, 0.0f, 3.0f}, {0.0f, 2.0f, 3.0f}};

// The indices step over the unused vertex 3. The cluster of -1 relies on the header declaring that
// property as a signed int.
const BinaryFace LOD_1_FACES[] = {
    {{0, 1, 2}, {200, 40, 40}, 2},
    {{4, 5, 6}, {40, 40, 200}, -1},
};

// Three points on each floor, each seen from that floor's panorama.
const char FINAL_DATA_PLY[] = "ply\n"
                              "format ascii 1.0\n"
                              "element vertex 9\n"
                              "property float x\n"
                              "property float y\n"
                              "property float z\n"
                              "property float nx\n"
                              "property float ny\n"
                              "property float nz\n"
                              "property int cam\n"
                              "end_header\n"
                              "0.5 0.5 0 0 0 1 0\n"
                              "1.5 0.5 0 0 0 1 0\n"
                              "0.5 1.5 0 0 0 1 0\n"
                              "0.5 0.5 3 0 0 1 1\n"
                              "1.5 0.5 3 0 0 1 1\n"
                              "0.5 1.5 3 0 0 1 1\n"
                              "0.2 0.2 6 0 0 1 2\n"
                              "0.6 0.2 6 0 0 1 2\n"
                              "0.2 0.6 6 0 0 1 2\n";

// begin and end index the points of FINAL_DATA_PLY, with end one past the last: r0 covers points 0
// to 5 on the two lower floors, r1 points 6 to 8 at height 6. length is end minus begin, and each
// center is the middle of its bound, such as z 1.5 between 0 and 3.
const char FINAL_DATA_JSON[] = "{\"chunk\":["
                               "{\"node\":\"r0\",\"width\":2,\"center\":{\"x\":1,\"y\":1,\"z\":1.5},"
                               "\"bound\":{\"x_min\":0,\"x_max\":2,\"y_min\":0,\"y_max\":2,\"z_min\":0,\"z_max\":3},"
                               "\"length\":6,\"begin\":0,\"end\":6},"
                               "{\"node\":\"r1\",\"width\":1,\"center\":{\"x\":0.5,\"y\":0.5,\"z\":6},"
                               "\"bound\":{\"x_min\":0,\"x_max\":1,\"y_min\":0,\"y_max\":1,\"z_min\":6,\"z_max\":6},"
                               "\"length\":3,\"begin\":6,\"end\":9}]}";

const char PANORAMA_JSON[] =
    "{\"sweepLocations\":["
    "{\"id\":0,\"uuid\":\"pano-ground\",\"pose\":{\"rotation\":{\"x\":0,\"y\":0,\"z\":0,\"w\":1},"
    "\"translation\":{\"x\":1,\"y\":1,\"z\":1.5}},\"group\":0,\"subgroup\":0,\"device\":0,\"subdevice\":0,"
    "\"visibles\":[1]},"
    "{\"id\":1,\"uuid\":\"pano-upper\",\"pose\":{\"rotation\":{\"x\":0,\"y\":0,\"z\":0.7071068,\"w\":0.7071068},"
    "\"translation\":{\"x\":1,\"y\":1,\"z\":4.5}},\"group\":0,\"subgroup\":1,\"device\":0,\"subdevice\":0,"
    "\"visibles\":[0]},"
    "{\"id\":2,\"uuid\":\"pano-attic\",\"pose\":{\"rotation\":{\"x\":0,\"y\":0,\"z\":0,\"w\":1},"
    "\"translation\":{\"x\":0.3,\"y\":0.3,\"z\":7.5}},\"group\":0,\"subgroup\":2,\"device\":0,\"subdevice\":0,"
    "\"visibles\":[]}]}";

const char FLOOR_GROUP_FIX_JSON[] =
    "{\"floor_group\":[{\"subgroup\":0,\"name\":\"ground floor\"},{\"subgroup\":1,\"name\":\"upper floor\"}]}";

// Appends exactly sizeof (T) bytes in memory order, so the argument's type decides the file
// layout. T must be trivially copyable.
template <class T>
void append_bytes (std::string& out, const T& value) {
    char raw[sizeof (T)];
    std::memcpy (raw, &value, sizeof (T));
    out.append (raw, sizeof (T));
}

// After the header come 7 vertices of 12 bytes and 2 faces of 20 (1 for the count, 12 for indices,
// 3 for colour, 4 for the cluster), 124 bytes in all. Many of them are zero, so the result has to
// travel as a std::string with its length, not as a C string.
std::string lod_1_ply () {
    std::string ret = LOD_1_HEADER;
    for (const auto& i : LOD_1_VERTICES) {
        for (const float& k : i)
            append_bytes (ret, k);
    }
    for (const BinaryFace& i : LOD_1_FACES) {
        // The header declares the list count as uchar. A plain 3 would be an int and add four
        // bytes, shifting everything after it.
        append_bytes (ret, std::uint8_t (3));
        for (const std::int32_t& k : i.mIndex)
            append_bytes (ret, k);
        for (const std::uint8_t& k : i.mColor)
            append_bytes (ret, k);
        append_bytes (ret, i.mCluster);
    }
    return ret;
}

bool write_file (const fs::path& path, const std::string& bytes) {
    std::error_code error;
    // The error is not looked at: if the folder is missing afterwards, opening the file fails and
    // the result is false.
    fs::create_directories (path.parent_path (), error);
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file << bytes;
    // Closing flushes the buffer, so a write error that shows up only then still reaches the
    // stream state tested below.
    file.close ();
    return bool (file);
}

// Something at the path, even a folder, counts as present.
bool write_if_absent (const fs::path& path, const std::string& bytes) {
    std::error_code error;
    // symlink_status does not follow links, so even a link to nothing counts as present and no
    // file is created through it.
    if (fs::exists (fs::symlink_status (path, error)))
        return true;
    return write_file (path, bytes);
}

} // namespace

bool write_mesh_fixture (const fs::path& working_folder) {
    const fs::path caches = working_folder / "caches";
    const fs::path mesh_folder = caches / "mesh";
    bool ret = write_file (mesh_folder / "lod_mesh.json", "{\"lod_size\":2}");
    // The write stands left of && so that it runs even after an earlier one failed. With the
    // operands swapped, the first failure would skip all later files.
    ret = write_file (mesh_folder / "lod_0.ply", LOD_0_PLY) && ret;
    ret = write_file (mesh_folder / "lod_1.ply", lod_1_ply ()) && ret;
    ret = write_if_absent (caches / "panorama.json", PANORAMA_JSON) && ret;
    ret = write_if_absent (caches / "reconstruction" / "final_data.json", FINAL_DATA_JSON) && ret;
    ret = write_if_absent (caches / "reconstruction" / "final_data.ply", FINAL_DATA_PLY) && ret;
    ret = write_if_absent (caches / "floor_group_fix.json", FLOOR_GROUP_FIX_JSON) && ret;
    return ret;
}

} // namespace volmo_standin
