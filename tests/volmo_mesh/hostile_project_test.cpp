// The mesh step on a project folder that came from outside: inputs and floor
// folders that are links leaving the project, named pipes in place of the
// inputs, sizes and counts chosen to overflow, names that are not UTF-8, and
// outputs that cannot be written. Each refusal names the file, and nothing
// outside the project is touched.

#include "mesh_run.hpp"
#include "support/hostile_project.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

namespace mesh_test {
namespace {

// A folder beside the project that no run may change.
Sentinel outside_folder (const MeshProject& project) {
    return Sentinel (project.root (), {{"keep.txt", "outside the project\n"}});
}

// No floor's file was written anywhere in the project.
void expect_no_partition (const MeshProject& project) {
    for (const int& i : {0, 1})
        EXPECT_FALSE (fs::exists (fs::symlink_status (project.mesh_folder () / MeshProject::obj_name (i, 0)))) << i;
}

TEST (VOLMOMeshHostile, InputsAndFoldersLeavingTheProjectAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        std::string mLink;
        std::string mError;
    };
    for (const Case& i : std::vector<Case>{
             {"caches/mesh/lod_mesh.json", "outside the project : W/caches/mesh/lod_mesh.json"},
             {"caches/mesh/lod_0.ply", "outside the project : W/caches/mesh/lod_0.ply"},
             {"caches/reconstruction/final_data.json", "outside the project : W/caches/reconstruction/final_data.json"},
             {"caches/reconstruction/final_data.ply", "outside the project : W/caches/reconstruction/final_data.ply"},
             {"caches/mesh/floor_0", "outside the project : W/caches/mesh/floor_0"},
             {"caches/mesh/floor_1/lod_0", "outside the project : W/caches/mesh/floor_1/lod_0/"},
         }) {
        SCOPED_TRACE (i.mLink);
        const MeshProject r1x;
        Sentinel r2x = outside_folder (r1x);
        r1x.write_two_floors ();
        r2x.move_in_and_link (r1x.project () / i.mLink);
        const RunResult r3x = r1x.run ();
        EXPECT_EQ (r3x.mExitCode, 1);
        ASSERT_FALSE (r3x.mLog.empty ());
        EXPECT_EQ (r3x.mLog.back (), (LogLine{"ERROR", with_working_path (i.mError, r1x.working_path ())}))
            << r3x.mStdout;
        EXPECT_NE (failed_condition (r3x), "");
        EXPECT_FALSE (r3x.logged ({"DEBUG", "async processing"}));
        expect_no_partition (r1x);
        r2x.expect_untouched ();
    }
}

// A named pipe is refused without being opened, so the run ends at once.
TEST (VOLMOMeshHostile, NamedPipeInPlaceOfAnInputIsRefused) {
    for (const std::string& i : {std::string ("caches/panorama.json"), std::string ("caches/floor_group_fix.json"),
                                 std::string ("caches/mesh/lod_mesh.json"), std::string ("caches/mesh/lod_0.ply"),
                                 std::string ("caches/reconstruction/final_data.ply")}) {
        SCOPED_TRACE (i);
        const MeshProject r1x;
        r1x.write_two_floors ();
        pipe_at (r1x.project () / i);
        const RunResult r2x = r1x.run ();
        EXPECT_EQ (r2x.mExitCode, 1);
        ASSERT_FALSE (r2x.mLog.empty ());
        EXPECT_EQ (r2x.mLog.back (), (LogLine{"ERROR", "not a regular file : " + r1x.working_path () + i}))
            << r2x.mStdout;
        expect_no_partition (r1x);
    }
}

// Inputs that are missing name their file before the step's own check fails.
TEST (VOLMOMeshHostile, MissingInputsAreNamed) {
    struct Case {
        std::string mPath;
        std::string mCondition;
    };
    for (const Case& i : std::vector<Case>{
             {"caches/mesh/lod_0.ply", "FileSystemProc::find_file (r1x)"},
             {"caches/reconstruction/final_data.ply", "FileSystemProc::find_file (r1x)"},
             {"caches/reconstruction/final_data.json", ""},
         }) {
        SCOPED_TRACE (i.mPath);
        const MeshProject r1x;
        r1x.write_two_floors ();
        fs::remove (r1x.project () / i.mPath);
        const RunResult r2x = r1x.run ();
        EXPECT_EQ (r2x.mExitCode, 1);
        ASSERT_FALSE (r2x.mLog.empty ());
        EXPECT_EQ (r2x.mLog.back (), (LogLine{"ERROR", "missing file : " + r1x.working_path () + i.mPath}));
        if (!i.mCondition.empty ()) {
            EXPECT_EQ (failed_condition (r2x), i.mCondition);
        }
    }
}

// "partition.obj" is replaced at its own path, so a link there leaves the
// file it named as it was, outside the project or not. A floor folder that
// is a link, even one inside the project, is refused before the library
// writes into the mesh folder: the library would write through it.
TEST (VOLMOMeshHostile, OutputsReplaceTheirLinkAndAFloorLinkIsRefused) {
    const MeshProject r1x;
    Sentinel r2x = outside_folder (r1x);
    r1x.write_two_floors ();
    fs::create_directories (r1x.mesh_folder () / "floor_0/lod_0");
    write_file (r2x.folder () / "partition.obj", "kept");
    link_at (r1x.mesh_folder () / MeshProject::obj_name (0, 0), r2x.folder () / "partition.obj");
    r2x.remember ();
    const RunResult r3x = r1x.run ();
    ASSERT_EQ (r3x.mExitCode, 0) << r3x.mStdout;
    r2x.expect_untouched ();
    const fs::path r4x = r1x.mesh_folder () / MeshProject::obj_name (0, 0);
    EXPECT_FALSE (fs::is_symlink (r4x));
    EXPECT_EQ (read_file (r4x), "v 0 0 0\nv 1 0 0\nv 0 1 0\ng 0\nf 1 2 3\n");
    fs::create_directories (r1x.project () / "caches/floor_store");
    link_at (r1x.mesh_folder () / "floor_1", "../floor_store");
    const RunResult r5x = r1x.run ();
    EXPECT_EQ (r5x.mExitCode, 1);
    ASSERT_FALSE (r5x.mLog.empty ());
    EXPECT_EQ (r5x.mLog.back (),
               (LogLine{"ERROR", "not a regular file : " + r1x.working_path () + "caches/mesh/floor_1"}));
    EXPECT_TRUE (folder_names (r1x.project () / "caches/floor_store").empty ());
}

// One input of a project that otherwise splits two floors, replaced by a
// text that a reader refuses.
struct RefusalCase {
    std::string mWhat;
    std::string mPath;
    std::string mText;
    // The last ERROR line, "W/" standing for the working path.
    std::string mError;
    // The failed condition, or the start of the PLY parser's error.
    std::string mFailure;
};

// Each case ends the run at its refusal: exit code 1, its ERROR line last,
// its failure on the standard error, and nothing written.
void expect_refusals (const std::vector<RefusalCase>& cases) {
    for (const RefusalCase& i : cases) {
        SCOPED_TRACE (i.mWhat);
        const MeshProject r1x;
        r1x.write_two_floors ();
        r1x.write (i.mPath, i.mText);
        const RunResult r2x = r1x.run ();
        EXPECT_EQ (r2x.mExitCode, 1);
        // UndefinedBehaviorSanitizer reports on the standard error.
        EXPECT_EQ (r2x.mStderr.find ("runtime error"), std::string::npos) << r2x.mStderr;
        ASSERT_FALSE (r2x.mLog.empty ());
        EXPECT_EQ (r2x.mLog.back (), (LogLine{"ERROR", with_working_path (i.mError, r1x.working_path ())}))
            << r2x.mStdout;
        const std::string r3x = with_working_path (i.mFailure, r1x.working_path ());
        if (r3x.starts_with ("PLY parser: "))
            EXPECT_TRUE (r2x.mStderr.starts_with (r3x)) << r2x.mStderr;
        else
            EXPECT_EQ (failed_condition (r2x), r3x) << r2x.mStderr;
        EXPECT_FALSE (r2x.logged ({"INFO", "all done"}));
        expect_no_partition (r1x);
    }
}

constexpr std::int64_t INT64_LARGEST = std::numeric_limits<std::int64_t>::max ();

std::string chunk (const std::int64_t& length, const std::int64_t& begin, const std::int64_t& end) {
    return "{\"length\":" + std::to_string (length) + ",\"begin\":" + std::to_string (begin) +
           ",\"end\":" + std::to_string (end) + "}";
}

// Sizes and counts read from the inputs are checked before any sum is
// formed: sums that would wrap round (a total that wrapped to the vertex
// count once passed every check) end the run naming the file and the member,
// with no undefined arithmetic on the way.
TEST (VOLMOMeshHostile, SizesThatWouldOverflowAreRefusedNamingTheFile) {
    const std::string r1x = std::to_string (INT64_LARGEST);
    expect_refusals ({
        {"lengths whose total wraps round to the four points", "caches/reconstruction/final_data.json",
         "{\"chunk\":[" + chunk (INT64_LARGEST, 0, INT64_LARGEST) + "," + chunk (INT64_LARGEST, 0, INT64_LARGEST) +
             "," + chunk (6, 0, 6) + "]}",
         "refused value : length = " + r1x + " in W/caches/reconstruction/final_data.json", "chunk_total_in_range"},
        {"a begin and length whose sum wraps round", "caches/reconstruction/final_data.json",
         "{\"chunk\":[" + chunk (4, INT64_LARGEST, 3) + "]}",
         "refused value : begin + length = " + r1x + " + 4 in W/caches/reconstruction/final_data.json",
         "chunk_end_in_range"},
        {"a negative length", "caches/reconstruction/final_data.json",
         "{\"chunk\":[" + chunk (5, 0, 5) + "," + chunk (-1, 1, 0) + "]}",
         "refused value : length = -1 in W/caches/reconstruction/final_data.json", "chunk_number_not_negative"},
        {"a negative begin", "caches/reconstruction/final_data.json",
         "{\"chunk\":[" + chunk (4, -INT64_LARGEST, 4) + "]}",
         "refused value : begin = -" + r1x + " in W/caches/reconstruction/final_data.json",
         "chunk_number_not_negative"},
        {"a negative level count", "caches/mesh/lod_mesh.json", "{\"lod_size\":-1}",
         "refused value : lod_size = -1 in W/caches/mesh/lod_mesh.json", "lod_size_in_range"},
        {"a level count beyond 32 bits", "caches/mesh/lod_mesh.json", "{\"lod_size\":2147483648}",
         "refused value : lod_size = 2147483648 in W/caches/mesh/lod_mesh.json", "lod_size_in_range"},
        {"the largest level count", "caches/mesh/lod_mesh.json", "{\"lod_size\":" + r1x + "}",
         "refused value : lod_size = " + r1x + " in W/caches/mesh/lod_mesh.json", "lod_size_in_range"},
        {"a negative panorama subgroup", "caches/panorama.json",
         panorama_json ({{"hall", "\"x\":0.5,\"y\":0.5,\"z\":1.5", -1}, {"loft", "\"x\":0.5,\"y\":0.5,\"z\":4.5", 1}}),
         "refused value : subgroup = -1 in W/caches/panorama.json", "r9x >= 0"},
        {"a negative floor group subgroup", "caches/floor_group_fix.json", floor_group_json ({0, -2}),
         "refused value : subgroup = -2 in W/caches/floor_group_fix.json", "r2x >= 0"},
    });
}

// A level count up to the limit reads the levels that are there and stops
// at the first one missing; it is counted in 64 bits.
TEST (VOLMOMeshHostile, LargeLevelCountStopsAtTheFirstMissingLevel) {
    const MeshProject r1x;
    r1x.write_two_floors ();
    r1x.write ("caches/mesh/lod_mesh.json", "{\"lod_size\":2147483647}");
    const RunResult r2x = r1x.run ();
    EXPECT_EQ (r2x.mExitCode, 1);
    EXPECT_EQ (failed_condition (r2x), "FileSystemProc::find_file (r1x)");
    ASSERT_FALSE (r2x.mLog.empty ());
    EXPECT_EQ (r2x.mLog.back (), (LogLine{"ERROR", "missing file : " + r1x.working_path () + "caches/mesh/lod_1.ply"}));
}

// A name read from the inputs that the step cannot use names the file it
// came from.
TEST (VOLMOMeshHostile, UnusableNamesNameTheirFile) {
    const MeshProject r1x;
    r1x.write_two_floors ();
    r1x.write ("caches/panorama.json", panorama_json ({{"h\xC3\x28", "\"x\":0.5,\"y\":0.5,\"z\":1.5", 0},
                                                       {"loft", "\"x\":0.5,\"y\":0.5,\"z\":4.5", 1}}));
    const RunResult r2x = r1x.run ();
    EXPECT_EQ (r2x.mExitCode, 1);
    ASSERT_FALSE (r2x.mLog.empty ());
    EXPECT_EQ (r2x.mLog.back (),
               (LogLine{"ERROR", "refused text : uuid = 68 C3 28 in " + r1x.working_path () + "caches/panorama.json"}));
}

const std::vector<std::string> SEVEN_VERTICES = {"0 0 0", "1 0 0", "0 1 0", "0 0 3", "1 0 3", "0 1 3", "4 4 4"};

// The points of write_two_floors with the cams and positions given.
std::string four_points (const std::array<int, 4>& cams, const std::string& second_position = "0.5 0.2 0") {
    return points_ply (
        {{"0.2 0.2 0", cams[0]}, {second_position, cams[1]}, {"0.2 0.2 3", cams[2]}, {"0.5 0.2 3", cams[3]}});
}

// What a reader refuses in a file, or a setting the points cannot answer,
// ends the run with an ERROR line that names the file's path and the value,
// right before the check that fails; nothing is written.
TEST (VOLMOMeshHostile, RefusedValuesNameTheFileAndTheValue) {
    const std::string r1x = "mFinalPointCloudChunk[i].mBegin + mFinalPointCloudChunk[i].mLength == "
                            "mFinalPointCloudChunk[i].mEnd";
    expect_refusals ({
        {"final_data.ply that does not parse", "caches/reconstruction/final_data.ply",
         "ply\nformat ascii 1.0\nelement vertex 4\n",
         "not a valid PLY file : W/caches/reconstruction/final_data.ply : PLY parser: "
         "W/caches/reconstruction/final_data.ply: no end_header line",
         "PLY parser: W/caches/reconstruction/final_data.ply: no end_header line"},
        {"lod_0.ply declaring more vertices than its bytes", "caches/mesh/lod_0.ply",
         "ply\nformat ascii 1.0\nelement vertex 99999999\nproperty double x\nend_header\n0\n",
         "not a valid PLY file : W/caches/mesh/lod_0.ply : element vertex count 99999999 exceeds the data in the file",
         "count <= room / width"},
        {"lod_0.ply whose header does not parse", "caches/mesh/lod_0.ply",
         "ply\nformat ascii 1.0\nelement vertex many\nend_header\n0\n",
         "not a valid PLY file : W/caches/mesh/lod_0.ply : invalid header at byte 36",
         "r1x >= STRU8 ('0') && r1x <= STRU8 ('9')"},
        {"a chunk whose begin and length miss its end", "caches/reconstruction/final_data.json",
         "{\"chunk\":[{\"length\":1,\"begin\":0,\"end\":1},{\"length\":3,\"begin\":10,\"end\":12}]}",
         "refused value : begin + length = 10 + 3 in W/caches/reconstruction/final_data.json : chunk 1 ends at 12",
         r1x},
        {"chunks whose total is not the vertex count", "caches/reconstruction/final_data.json",
         "{\"chunk\":[" + chunk (2, 0, 2) + "," + chunk (3, 2, 5) + "]}",
         "refused value : length = 5 in W/caches/reconstruction/final_data.json : the chunks' total must equal the 4 "
         "vertices of W/caches/reconstruction/final_data.ply",
         "plyIn.getElement(\"vertex\").count==mFinalPointCloudChunkTotalLength"},
        {"a panorama without a uuid", "caches/panorama.json",
         panorama_json ({{"hall", "\"x\":0.5,\"y\":0.5,\"z\":1.5", 0}, {"", "\"x\":0.5,\"y\":0.5,\"z\":4.5", 1}}),
         "refused value : uuid = \"\" in W/caches/panorama.json : panorama 1 has no name",
         "!mPanorama[i].mName.empty ()"},
        {"a point whose panorama is -1", "caches/reconstruction/final_data.ply", four_points ({0, 0, -1, 1}),
         "refused value : cam = -1 in W/caches/reconstruction/final_data.ply : vertex 2 names none of the 2 panoramas",
         "index >= 0 && index < size ()"},
        {"a point whose panorama is past the last", "caches/reconstruction/final_data.ply", four_points ({0, 0, 7, 1}),
         "refused value : cam = 7 in W/caches/reconstruction/final_data.ply : vertex 2 names none of the 2 panoramas",
         "index >= 0 && index < size ()"},
        {"a face index past the vertices", "caches/mesh/lod_0.ply",
         lod_ply (SEVEN_VERTICES, {{"0 1 2", 3}, {"3 4 7", 3}}),
         "refused value : vertex_indices = 7 in W/caches/mesh/lod_0.ply : face 1 names none of the 7 vertices",
         "vertex >= 0 && vertex < vertex_count"},
        {"a face naming a vertex that does not exist", "caches/mesh/lod_0.ply",
         lod_ply (SEVEN_VERTICES, {{"0 1 2", 3}, {"3 -1 5", 3}}),
         "refused value : vertex_indices = -1 in W/caches/mesh/lod_0.ply : face 1 names none of the 7 vertices",
         "vertex >= 0 && vertex < vertex_count"},
        {"a search count of 0", "setting.xml", setting_xml ({{"mPointCloudSearchCount", "0"}}),
         "refused value : mPointCloudSearchCount = 0 in W/setting.xml : must be from 1 to the 4 points of "
         "W/caches/reconstruction/final_data.ply",
         "index >= 0 && index < size ()"},
        {"a search count above the points, by default", "setting.xml", setting_xml ({}),
         "refused value : mPointCloudSearchCount = 8 in W/setting.xml : must be from 1 to the 4 points of "
         "W/caches/reconstruction/final_data.ply",
         "r1x == int(n)"},
        {"a point that is not a number", "caches/reconstruction/final_data.ply",
         four_points ({0, 0, 1, 1}, "nan 0.2 0"),
         "refused value : x = nan in W/caches/reconstruction/final_data.ply : vertex 1 is not finite", "finite_value"},
        {"a point that is infinite", "caches/reconstruction/final_data.ply", four_points ({0, 0, 1, 1}, "0.5 0.2 -inf"),
         "refused value : z = -inf in W/caches/reconstruction/final_data.ply : vertex 1 is not finite", "finite_value"},
        {"a pose that is infinite", "caches/panorama.json",
         panorama_json (
             {{"hall", "\"x\":0.5,\"y\":0.5,\"z\":1.5", 0}, {"loft", "\"x\":0.5,\"y\":\"inf\",\"z\":4.5", 1}}),
         "refused value : pose.translation.y = +inf in W/caches/panorama.json : panorama 1 is not finite",
         "finite_value"},
    });
}

// Where /proc is not mounted, the PLY inputs are read as they are with it,
// and the meshes saved, also where the kernel links no open file by its
// descriptor.
TEST (VOLMOMeshHostile, RunsWithoutProc) {
    if (const std::string& r1x = proc_hiding_refused (); !r1x.empty ())
        GTEST_SKIP () << r1x;
    const MeshProject r1x;
    r1x.write_two_floors ();
    RunOptions r2x;
    r2x.mWithoutProc = true;
    r2x.mRefusedCalls = descriptor_links_refused ();
    r2x.mEnvironment = {{"VOLMO_STANDIN_MESH", "none"}, {"ASAN_OPTIONS", asan_options_with ("detect_leaks=0")}};
    const RunResult r3x = run_step ("VOLMOMeshProcess", r1x.project (), r2x);
    ASSERT_EQ (r3x.mExitCode, 0) << r3x.mStdout << r3x.mStderr;
    EXPECT_EQ (r1x.obj (0, 0), "v 0 0 0\nv 1 0 0\nv 0 1 0\ng 0\nf 1 2 3\n");
}

// A floor folder that this user cannot write into ends the run naming the
// file, the writer's reason first.
TEST (VOLMOMeshHostile, ReadOnlyFloorFolderNamesTheFile) {
    if (const std::string& r1x = unprivileged_run_blocked (); !r1x.empty ())
        GTEST_SKIP () << r1x;
    const MeshProject r1x;
    r1x.write_two_floors ();
    const fs::path r2x = r1x.mesh_folder () / "floor_1/lod_0";
    fs::create_directories (r2x);
    open_to_everyone (r1x.root ());
    if (!make_read_only (r2x))
        GTEST_SKIP () << "this user writes into a read-only folder";
    RunOptions r3x;
    r3x.mUnprivileged = true;
    r3x.mEnvironment["VOLMO_STANDIN_MESH"] = "none";
    const RunResult r4x = run_step ("VOLMOMeshProcess", r1x.project (), r3x);
    fs::permissions (r2x, fs::perms::all);
    EXPECT_EQ (r4x.mExitCode, 1);
    const std::string r5x = (r2x / "partition.obj").string ();
    ASSERT_GE (r4x.mLog.size (), 2u);
    EXPECT_TRUE (r4x.mLog[r4x.mLog.size () - 2].mMessage.starts_with ("file not saved : " + r5x + " : "))
        << r4x.mStdout;
    EXPECT_EQ (r4x.mLog.back (), (LogLine{"ERROR", "partition.obj not written : " + r5x}));
    EXPECT_EQ (r1x.obj (0, 0), "v 0 0 0\nv 1 0 0\nv 0 1 0\ng 0\nf 1 2 3\n");
    EXPECT_TRUE (folder_names (r2x).empty ());
}

// What the library's mesh run writes is made safe before it is called: a
// mesh or its list linked out of the project is refused before the call,
// and a mesh that shares its file with a name outside gets its own.
TEST (VOLMOMeshHostile, LibraryOutputsAreMadeSafeBeforeTheCall) {
    struct Case {
        std::string mName;
        bool mHardLink;
        std::string mError;
    };
    for (const Case& i : std::vector<Case>{
             {"caches/mesh/lod_0.ply", false, "outside the project : W/caches/mesh/lod_0.ply"},
             {"caches/mesh/lod_mesh.json", false, "outside the project : W/caches/mesh/lod_mesh.json"},
             {"caches/mesh/lod_1.ply", true, ""},
         }) {
        SCOPED_TRACE (i.mName);
        const MeshProject r1x;
        Sentinel r2x = outside_folder (r1x);
        fs::create_directories ((r1x.project () / i.mName).parent_path ());
        if (i.mHardLink)
            fs::create_hard_link (r2x.folder () / "keep.txt", r1x.project () / i.mName);
        else
            link_at (r1x.project () / i.mName, r2x.folder () / "keep.txt");
        r2x.remember ();
        const RunResult r3x = r1x.run ("fixture");
        r2x.expect_untouched ();
        if (i.mError.empty ()) {
            EXPECT_EQ (r3x.mExitCode, 0) << r3x.mStdout;
            EXPECT_EQ (fs::hard_link_count (r1x.project () / i.mName), 1u);
            continue;
        }
        EXPECT_EQ (r3x.mExitCode, 1);
        ASSERT_FALSE (r3x.mLog.empty ());
        EXPECT_EQ (r3x.mLog.back (), (LogLine{"ERROR", with_working_path (i.mError, r1x.working_path ())}))
            << r3x.mStdout;
        EXPECT_FALSE (fs::exists (r1x.project () / "caches/volmo_args.txt"));
    }
}

} // namespace
} // namespace mesh_test
