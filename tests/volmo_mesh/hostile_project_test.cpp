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
        const MeshProject project;
        Sentinel outside = outside_folder (project);
        project.write_two_floors ();
        outside.move_in_and_link (project.project () / i.mLink);
        const RunResult run = project.run ();
        EXPECT_EQ (run.mExitCode, 1);
        ASSERT_FALSE (run.mLog.empty ());
        EXPECT_EQ (run.mLog.back (), (LogLine{"ERROR", with_working_path (i.mError, project.working_path ())}))
            << run.mStdout;
        EXPECT_NE (failed_condition (run), "");
        EXPECT_FALSE (run.logged ({"DEBUG", "async processing"}));
        expect_no_partition (project);
        outside.expect_untouched ();
    }
}

// A named pipe is refused without being opened, so the run ends at once.
TEST (VOLMOMeshHostile, NamedPipeInPlaceOfAnInputIsRefused) {
    for (const std::string& i : {std::string ("caches/panorama.json"), std::string ("caches/floor_group_fix.json"),
                                 std::string ("caches/mesh/lod_mesh.json"), std::string ("caches/mesh/lod_0.ply"),
                                 std::string ("caches/reconstruction/final_data.ply")}) {
        SCOPED_TRACE (i);
        const MeshProject project;
        project.write_two_floors ();
        pipe_at (project.project () / i);
        const RunResult run = project.run ();
        EXPECT_EQ (run.mExitCode, 1);
        ASSERT_FALSE (run.mLog.empty ());
        EXPECT_EQ (run.mLog.back (), (LogLine{"ERROR", "not a regular file : " + project.working_path () + i}))
            << run.mStdout;
        expect_no_partition (project);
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
        const MeshProject project;
        project.write_two_floors ();
        fs::remove (project.project () / i.mPath);
        const RunResult run = project.run ();
        EXPECT_EQ (run.mExitCode, 1);
        ASSERT_FALSE (run.mLog.empty ());
        EXPECT_EQ (run.mLog.back (), (LogLine{"ERROR", "missing file : " + project.working_path () + i.mPath}));
        if (!i.mCondition.empty ()) {
            EXPECT_EQ (failed_condition (run), i.mCondition);
        }
    }
}

// "partition.obj" is replaced at its own path, so a link there leaves the
// file it named as it was, outside the project or not. A floor folder that
// is a link, even one inside the project, is refused before the library
// writes into the mesh folder: the library would write through it.
TEST (VOLMOMeshHostile, OutputsReplaceTheirLinkAndAFloorLinkIsRefused) {
    const MeshProject project;
    Sentinel outside = outside_folder (project);
    project.write_two_floors ();
    fs::create_directories (project.mesh_folder () / "floor_0/lod_0");
    write_file (outside.folder () / "partition.obj", "kept");
    link_at (project.mesh_folder () / MeshProject::obj_name (0, 0), outside.folder () / "partition.obj");
    outside.remember ();
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStdout;
    outside.expect_untouched ();
    const fs::path partition = project.mesh_folder () / MeshProject::obj_name (0, 0);
    EXPECT_FALSE (fs::is_symlink (partition));
    EXPECT_EQ (read_file (partition), "v 0 0 0\nv 1 0 0\nv 0 1 0\ng 0\nf 1 2 3\n");
    fs::create_directories (project.project () / "caches/floor_store");
    link_at (project.mesh_folder () / "floor_1", "../floor_store");
    const RunResult second_run = project.run ();
    EXPECT_EQ (second_run.mExitCode, 1);
    ASSERT_FALSE (second_run.mLog.empty ());
    EXPECT_EQ (second_run.mLog.back (),
               (LogLine{"ERROR", "not a regular file : " + project.working_path () + "caches/mesh/floor_1"}));
    EXPECT_TRUE (folder_names (project.project () / "caches/floor_store").empty ());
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
        const MeshProject project;
        project.write_two_floors ();
        project.write (i.mPath, i.mText);
        const RunResult run = project.run ();
        EXPECT_EQ (run.mExitCode, 1);
        // UndefinedBehaviorSanitizer reports on the standard error.
        EXPECT_EQ (run.mStderr.find ("runtime error"), std::string::npos) << run.mStderr;
        ASSERT_FALSE (run.mLog.empty ());
        EXPECT_EQ (run.mLog.back (), (LogLine{"ERROR", with_working_path (i.mError, project.working_path ())}))
            << run.mStdout;
        const std::string failure = with_working_path (i.mFailure, project.working_path ());
        if (failure.starts_with ("PLY parser: "))
            EXPECT_TRUE (run.mStderr.starts_with (failure)) << run.mStderr;
        else
            EXPECT_EQ (failed_condition (run), failure) << run.mStderr;
        EXPECT_FALSE (run.logged ({"INFO", "all done"}));
        expect_no_partition (project);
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
    const std::string largest = std::to_string (INT64_LARGEST);
    expect_refusals ({
        {"lengths whose total wraps round to the four points", "caches/reconstruction/final_data.json",
         "{\"chunk\":[" + chunk (INT64_LARGEST, 0, INT64_LARGEST) + "," + chunk (INT64_LARGEST, 0, INT64_LARGEST) +
             "," + chunk (6, 0, 6) + "]}",
         "refused value : length = " + largest + " in W/caches/reconstruction/final_data.json", "chunk_total_in_range"},
        {"a begin and length whose sum wraps round", "caches/reconstruction/final_data.json",
         "{\"chunk\":[" + chunk (4, INT64_LARGEST, 3) + "]}",
         "refused value : begin + length = " + largest + " + 4 in W/caches/reconstruction/final_data.json",
         "chunk_end_in_range"},
        {"a negative length", "caches/reconstruction/final_data.json",
         "{\"chunk\":[" + chunk (5, 0, 5) + "," + chunk (-1, 1, 0) + "]}",
         "refused value : length = -1 in W/caches/reconstruction/final_data.json", "chunk_number_not_negative"},
        {"a negative begin", "caches/reconstruction/final_data.json",
         "{\"chunk\":[" + chunk (4, -INT64_LARGEST, 4) + "]}",
         "refused value : begin = -" + largest + " in W/caches/reconstruction/final_data.json",
         "chunk_number_not_negative"},
        {"a negative level count", "caches/mesh/lod_mesh.json", "{\"lod_size\":-1}",
         "refused value : lod_size = -1 in W/caches/mesh/lod_mesh.json", "lod_size_in_range"},
        {"a level count beyond 32 bits", "caches/mesh/lod_mesh.json", "{\"lod_size\":2147483648}",
         "refused value : lod_size = 2147483648 in W/caches/mesh/lod_mesh.json", "lod_size_in_range"},
        {"the largest level count", "caches/mesh/lod_mesh.json", "{\"lod_size\":" + largest + "}",
         "refused value : lod_size = " + largest + " in W/caches/mesh/lod_mesh.json", "lod_size_in_range"},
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
    const MeshProject project;
    project.write_two_floors ();
    project.write ("caches/mesh/lod_mesh.json", "{\"lod_size\":2147483647}");
    const RunResult run = project.run ();
    EXPECT_EQ (run.mExitCode, 1);
    EXPECT_EQ (failed_condition (run), "FileSystemProc::find_file (r1x)");
    ASSERT_FALSE (run.mLog.empty ());
    EXPECT_EQ (run.mLog.back (),
               (LogLine{"ERROR", "missing file : " + project.working_path () + "caches/mesh/lod_1.ply"}));
}

// A name read from the inputs that the step cannot use names the file it
// came from.
TEST (VOLMOMeshHostile, UnusableNamesNameTheirFile) {
    const MeshProject project;
    project.write_two_floors ();
    project.write ("caches/panorama.json", panorama_json ({{"h\xC3\x28", "\"x\":0.5,\"y\":0.5,\"z\":1.5", 0},
                                                           {"loft", "\"x\":0.5,\"y\":0.5,\"z\":4.5", 1}}));
    const RunResult run = project.run ();
    EXPECT_EQ (run.mExitCode, 1);
    ASSERT_FALSE (run.mLog.empty ());
    EXPECT_EQ (run.mLog.back (), (LogLine{"ERROR", "refused text : uuid = 68 C3 28 in " + project.working_path () +
                                                       "caches/panorama.json"}));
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
    const std::string sum_condition = "mFinalPointCloudChunk[i].mBegin + mFinalPointCloudChunk[i].mLength == "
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
         sum_condition},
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
    if (const std::string& reason = proc_hiding_refused (); !reason.empty ())
        GTEST_SKIP () << reason;
    const MeshProject project;
    project.write_two_floors ();
    RunOptions options;
    options.mWithoutProc = true;
    options.mRefusedCalls = descriptor_links_refused ();
    options.mEnvironment = {{"VOLMO_STANDIN_MESH", "none"}, {"ASAN_OPTIONS", asan_options_with ("detect_leaks=0")}};
    const RunResult run = run_step ("VOLMOMeshProcess", project.project (), options);
    ASSERT_EQ (run.mExitCode, 0) << run.mStdout << run.mStderr;
    EXPECT_EQ (project.obj (0, 0), "v 0 0 0\nv 1 0 0\nv 0 1 0\ng 0\nf 1 2 3\n");
}

// A floor folder that this user cannot write into ends the run naming the
// file, the writer's reason first.
TEST (VOLMOMeshHostile, ReadOnlyFloorFolderNamesTheFile) {
    if (const std::string& reason = unprivileged_run_blocked (); !reason.empty ())
        GTEST_SKIP () << reason;
    const MeshProject project;
    project.write_two_floors ();
    const fs::path floor_folder = project.mesh_folder () / "floor_1/lod_0";
    fs::create_directories (floor_folder);
    open_to_everyone (project.root ());
    if (!make_read_only (floor_folder))
        GTEST_SKIP () << "this user writes into a read-only folder";
    RunOptions options;
    options.mUnprivileged = true;
    options.mEnvironment["VOLMO_STANDIN_MESH"] = "none";
    const RunResult run = run_step ("VOLMOMeshProcess", project.project (), options);
    fs::permissions (floor_folder, fs::perms::all);
    EXPECT_EQ (run.mExitCode, 1);
    const std::string partition = (floor_folder / "partition.obj").string ();
    ASSERT_GE (run.mLog.size (), 2u);
    EXPECT_TRUE (run.mLog[run.mLog.size () - 2].mMessage.starts_with ("file not saved : " + partition + " : "))
        << run.mStdout;
    EXPECT_EQ (run.mLog.back (), (LogLine{"ERROR", "partition.obj not written : " + partition}));
    EXPECT_EQ (project.obj (0, 0), "v 0 0 0\nv 1 0 0\nv 0 1 0\ng 0\nf 1 2 3\n");
    EXPECT_TRUE (folder_names (floor_folder).empty ());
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
        const MeshProject project;
        Sentinel outside = outside_folder (project);
        fs::create_directories ((project.project () / i.mName).parent_path ());
        if (i.mHardLink)
            fs::create_hard_link (outside.folder () / "keep.txt", project.project () / i.mName);
        else
            link_at (project.project () / i.mName, outside.folder () / "keep.txt");
        outside.remember ();
        const RunResult run = project.run ("fixture");
        outside.expect_untouched ();
        if (i.mError.empty ()) {
            EXPECT_EQ (run.mExitCode, 0) << run.mStdout;
            EXPECT_EQ (fs::hard_link_count (project.project () / i.mName), 1u);
            continue;
        }
        EXPECT_EQ (run.mExitCode, 1);
        ASSERT_FALSE (run.mLog.empty ());
        EXPECT_EQ (run.mLog.back (), (LogLine{"ERROR", with_working_path (i.mError, project.working_path ())}))
            << run.mStdout;
        EXPECT_FALSE (fs::exists (project.project () / "caches/volmo_args.txt"));
    }
}

} // namespace
} // namespace mesh_test
