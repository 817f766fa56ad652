#pragma once

// The mesh floor-split step run through zorv-run on a project folder made in
// a temporary folder, from build/bin, where the stand-in library lies. The
// inputs of the step are written by the test (the stand-in then writes
// nothing, VOLMO_STANDIN_MESH=none) or by the stand-in's mesh run.

#include "support/step_run.hpp"

#include <cstdint>
#include <sstream>

namespace mesh_test {

namespace fs = std::filesystem;

using namespace test_support;

struct Face {
    // The vertex numbers, as written in the file ("0 1 2").
    std::string mIndices;
    std::int64_t mCluster = 0;
};

// An ASCII level: double x, y, z; faces with a uchar count and int indices,
// uchar colours and an int cluster.
inline std::string lod_ply (const std::vector<std::string>& vertices, const std::vector<Face>& faces) {
    std::ostringstream ret;
    ret << "ply\nformat ascii 1.0\nelement vertex " << vertices.size ()
        << "\nproperty double x\nproperty double y\nproperty double z\nelement face " << faces.size ()
        << "\nproperty list uchar int vertex_indices\nproperty uchar red\nproperty uchar green\n"
           "property uchar blue\nproperty int cluster\nend_header\n";
    for (const std::string& i : vertices)
        ret << i << "\n";
    for (const Face& i : faces) {
        std::istringstream indices (i.mIndices);
        std::size_t count = 0;
        for (std::string k; indices >> k;)
            count++;
        ret << count << " " << i.mIndices << " 120 130 140 " << i.mCluster << "\n";
    }
    return ret.str ();
}

struct Point {
    // "x y z"
    std::string mPosition;
    int mCam = 0;
};

// "final_data.ply": float positions and normals, an int panorama number.
inline std::string points_ply (const std::vector<Point>& points) {
    std::ostringstream ret;
    ret << "ply\nformat ascii 1.0\nelement vertex " << points.size ()
        << "\nproperty float x\nproperty float y\nproperty float z\nproperty float nx\nproperty float ny\n"
           "property float nz\nproperty int cam\nend_header\n";
    for (const Point& i : points)
        ret << i.mPosition << " 0 0 1 " << i.mCam << "\n";
    return ret.str ();
}

// One chunk holding all count points.
inline std::string chunk_json (const std::size_t& count) {
    const std::string count_text = std::to_string (count);
    return "{\"chunk\":[{\"node\":\"all\",\"width\":1,\"length\":" + count_text + ",\"begin\":0,\"end\":" + count_text +
           "}]}";
}

struct Panorama {
    std::string mUuid;
    // "x":.., "y":.., "z":.. of the translation
    std::string mTranslation;
    std::int64_t mSubgroup = 0;
};

// Panoramas with the identity rotation, ids in array order.
inline std::string panorama_json (const std::vector<Panorama>& panoramas) {
    std::string ret = "{\"sweepLocations\":[";
    for (std::size_t i = 0; i < panoramas.size (); i++) {
        ret += i == 0 ? "" : ",";
        ret += "{\"id\":" + std::to_string (i) + ",\"uuid\":\"" + panoramas[i].mUuid +
               "\",\"pose\":{\"rotation\":{\"x\":0,\"y\":0,\"z\":0,\"w\":1},\"translation\":{" +
               panoramas[i].mTranslation + "}},\"group\":0,\"subgroup\":" + std::to_string (panoramas[i].mSubgroup) +
               ",\"visibles\":[]}";
    }
    return ret + "]}";
}

inline std::string floor_group_json (const std::vector<std::int64_t>& subgroups) {
    std::string ret = "{\"floor_group\":[";
    for (std::size_t i = 0; i < subgroups.size (); i++)
        ret += (i == 0 ? "{\"subgroup\":" : ",{\"subgroup\":") + std::to_string (subgroups[i]) + ",\"name\":\"f" +
               std::to_string (i) + "\"}";
    return ret + "]}";
}

// "setting.xml" of the project with the step's keys, each element's one
// attribute holding its value.
inline std::string setting_xml (const std::vector<std::pair<std::string, std::string>>& keys) {
    std::string ret = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<_Quorlane>\n\t<VOLMOMeshProcess>\n";
    for (const auto& [key, value] : keys)
        ret += "\t\t<" + key + " value=\"" + value + "\"/>\n";
    return ret + "\t</VOLMOMeshProcess>\n</_Quorlane>\n";
}

// The shared project folder, enabled for the mesh step.
class MeshProject : public test_support::ProjectFolder {
public:
    MeshProject () { split_data ("\"VOLMOMeshProcess\":{}"); }

    // zorv-run VOLMOMeshProcess on the project, from build/bin; the stand-in
    // writes no inputs unless mesh says "fixture".
    RunResult run (const std::string& mesh = "none", const std::map<std::string, std::string>& more = {}) const {
        RunOptions options;
        options.mEnvironment = more;
        options.mEnvironment["VOLMO_STANDIN_MESH"] = mesh;
        return run_step ("VOLMOMeshProcess", project (), options);
    }

    // One level of two triangles, one at height 0 and one at height 3, the
    // unused vertex 6, four points (two per floor), a panorama above each
    // triangle, and the two floor groups 0 and 1.
    void write_two_floors () const {
        write ("caches/mesh/lod_mesh.json", "{\"lod_size\":1}");
        write ("caches/mesh/lod_0.ply",
               lod_ply ({"0 0 0", "1 0 0", "0 1 0", "0 0 3", "1 0 3", "0 1 3", "4 4 4"}, {{"0 1 2", 3}, {"3 4 5", 3}}));
        const std::vector<Point> points = {{"0.2 0.2 0", 0}, {"0.5 0.2 0", 0}, {"0.2 0.2 3", 1}, {"0.5 0.2 3", 1}};
        write ("caches/reconstruction/final_data.ply", points_ply (points));
        write ("caches/reconstruction/final_data.json", chunk_json (points.size ()));
        write ("caches/panorama.json", panorama_json ({{"hall", "\"x\":0.5,\"y\":0.5,\"z\":1.5", 0},
                                                       {"loft", "\"x\":0.5,\"y\":0.5,\"z\":4.5", 1}}));
        write ("caches/floor_group_fix.json", floor_group_json ({0, 1}));
        write ("setting.xml", setting_xml ({{"mPointCloudSearchCount", "2"}}));
    }

    // caches/mesh/floor_<subgroup>/lod_<level>/partition.obj
    std::string obj (const int& subgroup, const int& level) const {
        return read ("caches/mesh/" + obj_name (subgroup, level));
    }

    static std::string obj_name (const int& subgroup, const int& level) {
        return "floor_" + std::to_string (subgroup) + "/lod_" + std::to_string (level) + "/partition.obj";
    }

    fs::path mesh_folder () const { return project () / "caches/mesh"; }
};

// The condition text of the failed check that ended the run, from the
// host's message on the standard error; "" when the run did not fail so.
inline std::string failed_condition (const RunResult& run) {
    const std::string head = "dynamic_assert failed : ";
    const std::size_t start = run.mStderr.find (head);
    if (start == std::string::npos)
        return "";
    const std::size_t end = run.mStderr.find (" : at ", start);
    return run.mStderr.substr (start + head.size (), end - start - head.size ());
}

} // namespace mesh_test
