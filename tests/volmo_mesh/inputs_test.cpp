// The inputs of the mesh step, each changed on its own in a project that
// otherwise splits two floors: what fails with which condition, what the
// PLY parser refuses, and what is accepted or warned about.

#include "mesh_run.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace mesh_test {
namespace {

// One file of the project replaced by a text, by a folder, or removed.
struct Edit {
    // TEXT writes mText to the path, FOLDER puts an empty folder there, and REMOVE leaves nothing.
    // The last needs no branch in run_edited, since the old file is deleted for all three kinds.
    enum Kind { TEXT, FOLDER, REMOVE };

    // Relative to the project folder, as in "caches/panorama.json".
    std::string mPath;
    std::string mText;
    // The default lets a case give just a path and a text in braces, without naming the kind.
    Kind mKind = TEXT;
};

// The empty text is not read for a folder; it just fills the place before the kind.
Edit folder (const std::string& path) {
    return Edit{path, "", Edit::FOLDER};
}

Edit removed (const std::string& path) {
    return Edit{path, "", Edit::REMOVE};
}

// Writes the good project first and then applies the edits in their order, so whatever the run
// does differently comes from the edits. The other order would overwrite them.
RunResult run_edited (const MeshProject& project, const std::vector<Edit>& edits) {
    project.write_two_floors ();
    for (const Edit& i : edits) {
        // Deleting first makes room for a folder where a file stood. A path that does not exist is
        // no error here, so an edit may also add a new file.
        fs::remove (project.project () / i.mPath);
        if (i.mKind == Edit::TEXT)
            project.write (i.mPath, i.mText);
        if (i.mKind == Edit::FOLDER)
            fs::create_directories (project.project () / i.mPath);
    }
    return project.run ();
}

// One bad project and the check that must stop it. Naming the exact condition keeps a case from
// passing because the run failed somewhere else.
struct FailureCase {
    std::string mWhat;
    std::vector<Edit> mEdits;
    // The condition text of the failed check, or the start of the PLY
    // parser's error.
    std::string mFailure;
};

// Runs the cases one after another and goes on after a mismatch, because the checks are all
// EXPECT; the trace names the case that failed.
void expect_failures (const std::vector<FailureCase>& cases) {
    for (const FailureCase& i : cases) {
        SCOPED_TRACE (i.mWhat);
        // Made inside the loop, so the edits of one case cannot leak into the next.
        const MeshProject project;
        const RunResult run = run_edited (project, i.mEdits);
        EXPECT_EQ (run.mExitCode, 1);
        // The parser's errors are compared by their start, because more text may follow.
        // Conditions must match in full.
        if (i.mFailure.starts_with ("PLY parser: "))
            EXPECT_TRUE (run.mStderr.starts_with (i.mFailure)) << run.mStderr;
        else
            EXPECT_EQ (failed_condition (run), i.mFailure) << run.mStderr;
        EXPECT_FALSE (run.logged ({"INFO", "all done"}));
        // The failure must come before the mesh of floor 0 is written, so a refused input leaves
        // no such result behind.
        EXPECT_FALSE (project.exists ("caches/mesh/" + MeshProject::obj_name (0, 0)));
    }
}

// An accepted project and what to look for afterwards. mCheck takes plain functions as well as
// lambdas, and must be set, as it is called without a test for empty.
struct OutcomeCase {
    std::string mWhat;
    std::vector<Edit> mEdits;
    std::function<void (const MeshProject&, const RunResult&)> mCheck;
};

void expect_outcomes (const std::vector<OutcomeCase>& cases) {
    for (const OutcomeCase& i : cases) {
        SCOPED_TRACE (i.mWhat);
        const MeshProject project;
        const RunResult run = run_edited (project, i.mEdits);
        // ASSERT leaves the function, so mCheck does not look for results of a failed run; the
        // cases after it are skipped too.
        ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
        EXPECT_TRUE (run.logged ({"INFO", "all done"}));
        i.mCheck (project, run);
    }
}

// The files of write_two_floors.
const std::string FLOOR_0 = "v 0 0 0\nv 1 0 0\nv 0 1 0\ng 0\nf 1 2 3\n";
// The same triangle three units higher. Its indices start again at 1, because OBJ counts vertices
// from 1 within a file and each floor has its own file.
const std::string FLOOR_1 = "v 0 0 3\nv 1 0 3\nv 0 1 3\ng 0\nf 1 2 3\n";

// Compares the whole text, so a change in number format or vertex order fails as well. The unused
// run result is there to fit mCheck.
void expect_both_floors (const MeshProject& project, const RunResult&) {
    EXPECT_EQ (project.obj (0, 0), FLOOR_0);
    EXPECT_EQ (project.obj (1, 0), FLOOR_1);
}

// Joins a header and body rows into an ASCII PLY file. No rows means the text stops right after
// end_header, while a single empty row adds a lone line end as a body.
std::string ply_text (const std::vector<std::string>& header, const std::vector<std::string>& rows) {
    std::string ret = "ply\nformat ascii 1.0\n";
    for (const std::string& i : header)
        ret += i + "\n";
    ret += "end_header\n";
    for (const std::string& i : rows)
        ret += i + "\n";
    return ret;
}

// Starts a header with one vertex element. Further lines put after it with the function below must
// open a new element first, or their properties would belong to the vertex.
const std::vector<std::string> VERTEX_XYZ = {"element vertex 1", "property double x", "property double y",
                                             "property double z"};

// Takes the first list by value, so shared constants such as VERTEX_XYZ stay as they are. The
// order is kept, which matters because PLY columns follow the order of the property lines.
std::vector<std::string> with (std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert (first.end (), second.begin (), second.end ());
    return first;
}

const std::string LOD_0 = "caches/mesh/lod_0.ply";

// The first case names two levels while the project holds just lod_0.ply, so the search for the
// second file fails. Several headers declare zero faces: the missing property is refused even
// though no row would use it. In the last case the row "3 0 0 0 1 2 3 0" is three indices, three
// colours and a cluster, so the type of red is all that is wrong.
TEST (VOLMOMeshInputs, LevelsThatFail) {
    expect_failures ({
        {"two levels named, one file",
         {{"caches/mesh/lod_mesh.json", "{\"lod_size\":2}"}},
         "FileSystemProc::find_file (r1x)"},
        {"a folder named lod_0.ply", {folder (LOD_0)}, "FileSystemProc::find_file (r1x)"},
        // The library writes it: a folder in its place is refused before the
        // call.
        {"a folder named lod_mesh.json", {folder ("caches/mesh/lod_mesh.json")}, "regular_file"},
        {"lod_size -1", {{"caches/mesh/lod_mesh.json", "{\"lod_size\":-1}"}}, "lod_size_in_range"},
        // With one line end: the reader refuses a file without a body.
        {"no vertex element",
         {{LOD_0, ply_text ({"element face 0", "property list uchar int vertex_indices"}, {""})}},
         "r2x != -1"},
        {"no z",
         {{LOD_0, ply_text ({"element vertex 1", "property double x", "property double y"}, {"0 0"})}},
         "r5x != -1"},
        {"no face element", {{LOD_0, ply_text (VERTEX_XYZ, {"0 0 0"})}}, "r9x != -1"},
        {"no cluster, after the indices and colours were found",
         {{LOD_0, ply_text (with (VERTEX_XYZ, {"element face 0", "property list uchar int vertex_indices",
                                               "property uchar red", "property uchar green", "property uchar blue"}),
                            {"0 0 0"})}},
         "r15x != -1"},
        {"a face of four vertices",
         {{LOD_0, lod_ply ({"0 0 0", "1 0 0", "0 1 0", "1 1 0"}, {{"0 1 2 3", 0}})}},
         "r21x.length () == 3"},
        {"red stored as int",
         {{LOD_0,
           ply_text (with (VERTEX_XYZ, {"element face 1", "property list uchar int vertex_indices", "property int red",
                                        "property uchar green", "property uchar blue", "property int cluster"}),
                     {"0 0 0", "3 0 0 0 1 2 3 0"})}},
         "mBodyType[element_index][property_index] == PLYREADER_BODY_TYPE_BYTE"},
    });
}

// Without levels, only the floor folders are made; the reading and the
// split still print their times.
void expect_no_levels (const MeshProject& project, const RunResult& run) {
    EXPECT_EQ (folder_names (project.mesh_folder () / "floor_0"), std::vector<std::string>{});
    EXPECT_EQ (folder_names (project.mesh_folder () / "floor_1"), std::vector<std::string>{});
    // The line is logged once labelling starts, so its absence shows that nothing was labelled.
    EXPECT_FALSE (run.logged ({"DEBUG", "async processing"}));
    std::size_t time_lines = 0;
    // Matched by its start, since the measured time differs from run to run.
    for (const LogLine& i : run.mLog)
        time_lines += i.mLevel == "WARN" && i.mMessage.starts_with ("time costs : ") ? 1 : 0;
    EXPECT_EQ (time_lines, 2u);
}

// A missing lod_mesh.json gives a warning, while a count of 0, a count of the wrong type and a
// file without the member all pass quietly as no levels. In the last case the extra columns must
// be skipped by name: the row "9 1 0 0" is nx 9 and the point 1 0 0. Face 3 4 5 becomes 1 2 3 in
// the file of floor 1, and the seventh vertex, used by no face, is left out.
TEST (VOLMOMeshInputs, LevelCountsAndLevelsThatAreAccepted) {
    const auto no_levels_warned = [] (const MeshProject& project, const RunResult& run) {
        expect_no_levels (project, run);
        EXPECT_TRUE (run.logged ({"WARN", "no lod_mesh.json found"}));
    };
    const auto no_levels_quiet = [] (const MeshProject& project, const RunResult& run) {
        expect_no_levels (project, run);
        EXPECT_FALSE (run.logged ({"WARN", "no lod_mesh.json found"}));
    };
    expect_outcomes ({
        {"no lod_mesh.json", {removed ("caches/mesh/lod_mesh.json")}, no_levels_warned},
        {"lod_size 0", {{"caches/mesh/lod_mesh.json", "{\"lod_size\":0}"}}, no_levels_quiet},
        {"lod_size no integer", {{"caches/mesh/lod_mesh.json", "{\"lod_size\":\"two\"}"}}, no_levels_quiet},
        {"lod_size missing", {{"caches/mesh/lod_mesh.json", "[1]"}}, no_levels_quiet},
        // The reader needs a body after the header, here one line end.
        {"a level without vertices and faces",
         {{LOD_0, lod_ply ({}, {}) + "\n"}},
         [] (const MeshProject& project, const RunResult& run) {
             EXPECT_TRUE (run.logged ({"DEBUG", "async processing"}));
             // The files must exist with no content; file_size throws for a missing one, so this
             // covers both.
             for (const int& i : {0, 1})
                 EXPECT_EQ (fs::file_size (project.mesh_folder () / MeshProject::obj_name (i, 0)), 0u) << i;
         }},
        {"further properties and elements",
         {{LOD_0, ply_text ({"element vertex 7", "property float nx", "property double x", "property double y",
                             "property double z", "element material 1", "property uchar shine", "element face 2",
                             "property list uchar int vertex_indices", "property float u", "property uchar red",
                             "property uchar green", "property uchar blue", "property int cluster"},
                            {"9 0 0 0", "9 1 0 0", "9 0 1 0", "9 0 0 3", "9 1 0 3", "9 0 1 3", "9 4 4 4", "7",
                             "3 0 1 2 0.5 1 2 3 3", "3 3 4 5 0.5 1 2 3 3"})}},
         expect_both_floors},
    });
}

// Puts the given members into the first panorama, between its id and its pose. They need at least
// one member and no comma at either end. The second panorama stays valid, so a refusal points to
// the first.
std::string two_panoramas (const std::string& first_members) {
    return "{\"sweepLocations\":[{\"id\":0," + first_members +
           ",\"pose\":{\"translation\":{\"x\":0.5,\"y\":0.5,\"z\":1.5}}},"
           "{\"id\":1,\"uuid\":\"loft\",\"subgroup\":1,\"pose\":{\"translation\":{\"x\":0.5,\"y\":0.5,\"z\":4.5}}}]}";
}

const std::string PANORAMA = "caches/panorama.json";

// A uuid that is missing or an array ends in the same refusal as an empty one. The case with both
// subgroup and device at -1 fixes the order of the checks: subgroup is refused first.
TEST (VOLMOMeshInputs, PanoramasThatFail) {
    expect_failures ({
        {"an empty uuid", {{PANORAMA, two_panoramas ("\"uuid\":\"\"")}}, "!mPanorama[i].mName.empty ()"},
        {"no uuid", {{PANORAMA, two_panoramas ("\"subgroup\":0")}}, "!mPanorama[i].mName.empty ()"},
        {"a uuid that is an array",
         {{PANORAMA, two_panoramas ("\"uuid\":[\"hall\"]")}},
         "!mPanorama[i].mName.empty ()"},
        {"a negative group", {{PANORAMA, two_panoramas ("\"uuid\":\"hall\",\"group\":-1")}}, "r8x >= 0"},
        {"a negative subgroup before a negative device",
         {{PANORAMA, two_panoramas ("\"uuid\":\"hall\",\"subgroup\":-1,\"device\":-1")}},
         "r9x >= 0"},
        {"a negative device", {{PANORAMA, two_panoramas ("\"uuid\":\"hall\",\"device\":-1")}}, "r10x >= 0"},
        {"a negative subdevice", {{PANORAMA, two_panoramas ("\"uuid\":\"hall\",\"subdevice\":-1")}}, "r11x >= 0"},
        // The points then name panoramas that are not there.
        {"no sweepLocations", {{PANORAMA, "{\"sweepLocations\":{}}"}}, "index >= 0 && index < size ()"},
    });
    // Kept apart from the table because the condition is not fixed here, just that there is one;
    // the log line naming the file is what counts.
    const MeshProject project;
    const RunResult run = run_edited (project, {removed (PANORAMA)});
    EXPECT_EQ (run.mExitCode, 1);
    EXPECT_NE (failed_condition (run), "");
    EXPECT_EQ (run.mLog.back (), (LogLine{"ERROR", "missing file : " + project.working_path () + PANORAMA}));
}

const std::string CHUNKS = "caches/reconstruction/final_data.json";
const std::string POINTS = "caches/reconstruction/final_data.ply";

// The points of write_two_floors, with other property lines.
std::string four_points (const std::vector<std::string>& header) {
    // Rows have seven columns: position, normal and cam. The header passed in must therefore name
    // seven properties in that order of use, or the columns shift. Two points lie at height 0 with
    // cam 0, two at height 3 with cam 1.
    return ply_text (with ({"element vertex 4"}, header),
                     {"0.2 0.2 0 0 0 1 0", "0.5 0.2 0 0 0 1 0", "0.2 0.2 3 0 0 1 1", "0.5 0.2 3 0 0 1 1"});
}

// Kept apart from the normals so that a case can replace one group and keep the other.
const std::vector<std::string> XYZ_FLOAT = {"property float x", "property float y", "property float z"};
const std::vector<std::string> NORMALS_FLOAT = {"property float nx", "property float ny", "property float nz"};

// In the first case the lengths 1 + 3 match the four points, so the one fault is 10 + 3 = 13
// against an end of 12. Without chunks the total is 0 against four points; to get past that check
// and reach "len > 0", the case without points empties both files. The case without nx adds a
// property w so that the rows still have seven columns.
TEST (VOLMOMeshInputs, PointCloudsThatFail) {
    expect_failures ({
        {"a chunk whose begin and length miss its end",
         {{CHUNKS, "{\"chunk\":[{\"length\":1,\"begin\":0,\"end\":1},{\"length\":3,\"begin\":10,\"end\":12}]}"}},
         "mFinalPointCloudChunk[i].mBegin + mFinalPointCloudChunk[i].mLength == mFinalPointCloudChunk[i].mEnd"},
        {"no chunk", {{CHUNKS, "{}"}}, "plyIn.getElement(\"vertex\").count==mFinalPointCloudChunkTotalLength"},
        {"a chunk without members",
         {{CHUNKS, "{\"chunk\":[{}]}"}},
         "plyIn.getElement(\"vertex\").count==mFinalPointCloudChunkTotalLength"},
        {"no final_data.ply", {removed (POINTS)}, "FileSystemProc::find_file (r1x)"},
        {"a folder named final_data.ply", {folder (POINTS)}, "FileSystemProc::find_file (r1x)"},
        {"no points", {{CHUNKS, "{}"}, {POINTS, points_ply ({})}}, "len > 0"},
        {"a negative cam",
         {{POINTS, points_ply ({{"0.2 0.2 0", -1}, {"0.5 0.2 0", 0}, {"0.2 0.2 3", 1}, {"0.5 0.2 3", 1}})}},
         "index >= 0 && index < size ()"},
        {"cam stored as uchar",
         {{POINTS, four_points (with (with (XYZ_FLOAT, NORMALS_FLOAT), {"property uchar cam"}))}},
         "PLY parser: property cam"},
        {"x stored as double",
         {{POINTS,
           four_points (with (with ({"property double x", "property float y", "property float z"}, NORMALS_FLOAT),
                              {"property int cam"}))}},
         "PLY parser: property x"},
        {"no nx",
         {{POINTS, four_points (with (
                       XYZ_FLOAT, {"property float ny", "property float nz", "property int cam", "property int w"}))}},
         "PLY parser: element vertex has no property with name: nx"},
        // With one line end: the reader refuses a file without a body.
        {"no vertex element",
         {{POINTS, ply_text ({"element point 0", "property float x"}, {})}},
         "PLY parser: no element with name: vertex"},
    });
}

// A short cam is read although a uchar one is refused. Overlapping chunks pass because just each
// sum and the total are checked: 0 + 3 = 3, 0 + 1 = 1, and 3 + 1 = 4 points. The element 5 adds
// nothing to the total, which the other chunk brings to 4 alone.
TEST (VOLMOMeshInputs, PointCloudsThatAreAccepted) {
    expect_outcomes ({
        {"cam stored as short",
         {{POINTS, four_points (with (with (XYZ_FLOAT, NORMALS_FLOAT), {"property short cam"}))}},
         expect_both_floors},
        {"chunks that overlap, with lengths that add up",
         {{CHUNKS, "{\"chunk\":[{\"length\":3,\"begin\":0,\"end\":3},{\"length\":1,\"begin\":0,\"end\":1}]}"}},
         expect_both_floors},
        {"chunks that are no objects or have members of other forms",
         {{CHUNKS, "{\"chunk\":[5,{\"width\":{},\"center\":[1,2],\"length\":4,\"begin\":0,\"end\":4}]}"}},
         expect_both_floors},
    });
}

// Labelling with k nearest points of the four; the refusal of k (an empty
// line and its ERROR line) comes once the pool has started.
TEST (VOLMOMeshInputs, SearchCountsThatFailAfterThePoolStarted) {
    // A count of 5 asks for more neighbours than the four points can give, so the number found
    // differs from the number asked for. A count of 0 gets past that check and fails on an index
    // instead.
    for (const auto& [count, condition] : std::vector<std::pair<std::string, std::string>>{
             {"5", "r1x == int(n)"}, {"0", "index >= 0 && index < size ()"}}) {
        SCOPED_TRACE (count);
        const MeshProject project;
        const RunResult run =
            run_edited (project, {{"setting.xml", setting_xml ({{"mPointCloudSearchCount", count}})}});
        EXPECT_EQ (run.mExitCode, 1);
        EXPECT_EQ (failed_condition (run), condition);
        // Guards the access to the third line from the end, which would not exist in a shorter
        // log.
        ASSERT_GE (run.mLog.size (), 3u);
        // Third from the end, followed by the empty line and the ERROR line, so nothing else was
        // logged after the pool started.
        EXPECT_EQ (run.last_lines (3)[0], (LogLine{"DEBUG", "async processing"}));
        EXPECT_TRUE (run.mLog.back ().mMessage.starts_with ("refused value : mPointCloudSearchCount = " + count))
            << run.mStdout;
    }
}

const std::string FLOOR_GROUPS = "caches/floor_group_fix.json";

// The number of elements in floor_group decides how many floor folders appear. No elements give
// none, and the run still succeeds; one element without a usable subgroup, even a bare 7, gives
// the ground floor.
TEST (VOLMOMeshInputs, FloorGroups) {
    const auto no_floor_folder = [] (const MeshProject& project, const RunResult& run) {
        // Just the two input files are left in the folder, so not even an empty floor folder was
        // made.
        EXPECT_EQ (folder_names (project.mesh_folder ()), (std::vector<std::string>{"lod_0.ply", "lod_mesh.json"}));
        // Still labelled.
        EXPECT_TRUE (run.logged ({"DEBUG", "async processing"}));
    };
    // One group gives one floor, and the faces of the upper floor are written nowhere.
    const auto ground_floor_only = [] (const MeshProject& project, const RunResult& run) {
        EXPECT_EQ (folder_names (project.mesh_folder ()),
                   (std::vector<std::string>{"floor_0", "lod_0.ply", "lod_mesh.json"}));
        EXPECT_EQ (project.obj (0, 0), FLOOR_0);
        EXPECT_FALSE (run.logged ({"WARN", "no floor_group_fix.json found"}));
    };
    // The lambdas below hold the two checks by reference, which works because the cases run before
    // this call returns.
    expect_outcomes ({
        {"no floor_group_fix.json",
         {removed (FLOOR_GROUPS)},
         [&] (const MeshProject& project, const RunResult& run) {
             no_floor_folder (project, run);
             EXPECT_TRUE (run.logged ({"WARN", "no floor_group_fix.json found"}));
         }},
        {"an empty object",
         {{FLOOR_GROUPS, "{}"}},
         [&] (const MeshProject& project, const RunResult& run) {
             no_floor_folder (project, run);
             EXPECT_FALSE (run.logged ({"WARN", "no floor_group_fix.json found"}));
         }},
        {"floor_group an object", {{FLOOR_GROUPS, "{\"floor_group\":{}}"}}, no_floor_folder},
        {"an element that is no object", {{FLOOR_GROUPS, "{\"floor_group\":[7]}"}}, ground_floor_only},
        {"a name without subgroup", {{FLOOR_GROUPS, "{\"floor_group\":[{\"name\":\"ground\"}]}"}}, ground_floor_only},
        {"a subgroup that is an object",
         {{FLOOR_GROUPS, "{\"floor_group\":[{\"subgroup\":{\"a\":1}}]}"}},
         ground_floor_only},
    });
    // A negative number is refused, unlike a subgroup of the wrong type, which is let through
    // above.
    expect_failures ({{"a negative subgroup", {{FLOOR_GROUPS, "{\"floor_group\":[{\"subgroup\":-1}]}"}}, "r2x >= 0"}});
}

} // namespace
} // namespace mesh_test
