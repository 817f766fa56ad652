// The repair step on a project folder that came from outside: a request file
// that is no regular file or no JSON, outputs spelt two ways, and links or
// special files where the library reads or writes. Each ends the run before
// the pass, naming the file, and nothing outside the project is touched.

#include "roi_run.hpp"
#include "support/hostile_project.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace roi_test {
namespace {

// A folder beside the project that a hostile project points into; it must
// look the same after the run.
Sentinel outside_folder (const RepairProject& project) {
    return Sentinel (project.root (), {{"P.jpg", "sentinel image"}, {"a.bmp", bmp_file (8, 4)}, {"a.json", "{}"}});
}

// Panorama P on configuration "cfg/a.json", sized by "src/a.bmp", with its
// output at dst1 and more members.
std::string panorama (const std::string& dst1, const std::string& more = "") {
    return "{\"name\":\"P\",\"dst1\":\"" + dst1 +
           "\",\"config\":\"cfg/a.json\",\"hdr\":true,\"resolution\":1,\"src1_0\":\"src/a.bmp\"" + more + "}";
}

// The run ended with the refusal, before the stitcher was initialised.
void expect_refused_before_the_pass (const RepairProject& project, const RunResult& run, const std::string& error) {
    EXPECT_EQ (run.mExitCode, 1);
    EXPECT_TRUE (run.logged ({"ERROR", error})) << run.mStdout;
    EXPECT_TRUE (project.calls_of ("TROV_InitOptFlowStitchHandle").empty ());
    EXPECT_TRUE (project.calls_of ("TROV_ExecutePanoRepairHandle").empty ());
    EXPECT_FALSE (run.logged ({"INFO", "ACT_mImageROI"}));
    EXPECT_TRUE (folder_names (project.project () / "caches/images").empty ());
}

// A pipe there must not hang the run; text that is not JSON says where.
TEST (ImageROIHostile, RequestFileThatIsNoRegularJsonIsNamed) {
    const RepairProject project;
    const std::string request_file = project.working_path () + "extras/image-ROI.json";
    const std::vector<std::pair<std::function<void ()>, std::string>> cases = {
        {[&] () { pipe_at (project.project () / "extras/image-ROI.json"); }, "not a regular file : " + request_file},
        {[&] () {
             fs::remove (project.project () / "extras/image-ROI.json");
             project.write ("extras/image-ROI.json", "{\"images\":[{\"panoId\":\"P\",}]}");
         },
         "not valid JSON : " + request_file + " : line 1, column 26 : expected a member name"},
    };
    project.image ("src/a.bmp", 8, 4);
    project.stitch_data ("normal", stitched ("P", "cfg/a.json", "1", "src/a.bmp"));
    project.requests (request ("P"));
    for (const auto& [set_up, error] : cases) {
        SCOPED_TRACE (error);
        set_up ();
        fs::remove (project.current () / "StereoRotCam.calls.log");
        expect_refused_before_the_pass (project, project.run (), error);
    }
}

// Two requested panoramas whose outputs are one file, however it is spelt.
TEST (ImageROIHostile, OutputsSpeltTwoWaysAreOneOutput) {
    for (const std::string& i : {std::string ("caches/images/./P.jpg"), std::string ("caches//images/P.jpg"),
                                 std::string ("caches/images/P.jpg/")}) {
        SCOPED_TRACE (i);
        const RepairProject project;
        project.image ("src/a.bmp", 8, 4);
        project.requests (request ("P") + "," + request ("Q"));
        project.stitch_data ("normal", stitched ("P", "cfg/a.json", "1", "src/a.bmp") + ",{\"name\":\"Q\",\"dst1\":\"" +
                                           i + "\",\"config\":\"cfg/a.json\",\"hdr\":true,\"resolution\":1}");
        expect_refused_before_the_pass (project, project.run (),
                                        "refused duplicate output : " + i + " in " + project.working_path () +
                                            "caches/stitch_data.json");
    }
}

// Every path the library gets: the output, any of the 18 sources, the
// configuration, and the source that sizes a configuration.
TEST (ImageROIHostile, LinksAndSpecialFilesAreRefusedBeforeThePass) {
    struct Case {
        std::string mName;
        std::string mRecord;
        std::function<void (const RepairProject&, const fs::path&)> mSetUp;
        std::string mError;
    };
    const std::vector<Case> cases = {
        {"images folder outside", panorama ("caches/images/P.jpg"), link_setup ("caches/images", ""),
         "outside the project : W/caches/images"},
        {"output folder outside", panorama ("out/P.jpg"), link_setup ("out", ""), "outside the project : W/out"},
        {"dangling link at the output", panorama ("caches/images/P.jpg"), link_setup ("caches/images/P.jpg", "new.jpg"),
         "not a regular file : W/caches/images/P.jpg"},
        {"link at the output", panorama ("caches/images/P.jpg"), link_setup ("caches/images/P.jpg", "P.jpg"),
         "not a regular file : W/caches/images/P.jpg"},
        {"sizing source outside", panorama ("caches/images/P.jpg"), link_setup ("src/a.bmp", "a.bmp"),
         "outside the project : W/src/a.bmp"},
        {"later source outside", panorama ("caches/images/P.jpg", ",\"src2_3\":\"src/b.bmp\""),
         link_setup ("src/b.bmp", "a.bmp"), "outside the project : W/src/b.bmp"},
        {"source a pipe", panorama ("caches/images/P.jpg", ",\"src3_5\":\"src/pipe\""), pipe_setup ("src/pipe"),
         "not a regular file : W/src/pipe"},
        {"source a folder", panorama ("caches/images/P.jpg", ",\"src1_4\":\"src\""),
         [] (const RepairProject&, const fs::path&) {}, "not a regular file : W/src"},
        {"configuration outside", panorama ("caches/images/P.jpg"), link_setup ("cfg/a.json", "a.json"),
         "outside the project : W/cfg/a.json"},
        {"configuration a pipe", panorama ("caches/images/P.jpg"), pipe_setup ("cfg/a.json"),
         "not a regular file : W/cfg/a.json"},
    };
    for (const Case& i : cases) {
        SCOPED_TRACE (i.mName);
        const RepairProject project;
        const Sentinel outside = outside_folder (project);
        project.image ("src/a.bmp", 8, 4);
        project.requests (request ("P"));
        project.stitch_data ("normal", i.mRecord);
        i.mSetUp (project, outside.folder ());
        const RunResult run = project.run ();
        EXPECT_EQ (run.mExitCode, 1);
        EXPECT_TRUE (run.logged ({"ERROR", with_working_path (i.mError, project.working_path ())})) << run.mStdout;
        EXPECT_TRUE (project.calls_of ("TROV_InitOptFlowStitchHandle").empty ());
        EXPECT_TRUE (project.calls_of ("TROV_ExecutePanoRepairHandle").empty ());
        outside.expect_untouched ();
    }
}

// A link that stays inside the project is an ordinary file.
TEST (ImageROIHostile, LinksInsideTheProjectAreFollowed) {
    const RepairProject project;
    project.image ("raw/a.bmp", 8, 4);
    project.write ("raw/a.json", "{}");
    link_at (project.project () / "src/a.bmp", "../raw/a.bmp");
    link_at (project.project () / "cfg/a.json", "../raw/a.json");
    project.requests (request ("P"));
    project.stitch_data ("normal", stitched ("P", "cfg/a.json", "1", "src/a.bmp"));
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStdout;
    const std::vector<CallRow> inits = project.calls_of ("TROV_InitOptFlowStitchHandle");
    ASSERT_EQ (inits.size (), 1u);
    EXPECT_EQ (CallRow (inits[0].begin (), inits[0].begin () + 4),
               (CallRow{project.working_path () + "cfg/a.json", project.working_path () + "caches/", "8", "4"}));
    EXPECT_EQ (project.read ("caches/images/P.jpg"), bmp_file (8, 4));
}

// A panorama id that is not UTF-8 is refused with its bytes, never read as
// an empty id.
TEST (ImageROIHostile, IdThatIsNotUtf8IsRefusedWithItsBytes) {
    const RepairProject project;
    project.image ("src/a.bmp", 8, 4);
    project.stitch_data ("normal", stitched ("P", "cfg/a.json", "1", "src/a.bmp"));
    project.requests (request ("P") + "," + request ("A\xFF\xC3"));
    expect_refused_before_the_pass (project, project.run (),
                                    "refused text : panoId = 41 FF C3 in " + project.working_path () +
                                        "extras/image-ROI.json");
}

// An output that shares its file with a name outside the project gets a
// file of its own before the library rewrites it.
TEST (ImageROIHostile, AnOutputSharedWithAnotherNameGetsItsOwnFile) {
    const RepairProject project;
    Sentinel outside = outside_folder (project);
    project.image ("src/a.bmp", 8, 4);
    fs::create_directories (project.project () / "caches/images");
    fs::create_hard_link (outside.folder () / "P.jpg", project.project () / "caches/images/P.jpg");
    outside.remember ();
    project.requests (request ("P"));
    project.stitch_data ("normal", stitched ("P", "cfg/a.json", "1", "src/a.bmp"));
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStdout;
    EXPECT_EQ (project.read ("caches/images/P.jpg"), bmp_file (8, 4));
    EXPECT_EQ (fs::hard_link_count (project.project () / "caches/images/P.jpg"), 1u);
    outside.expect_untouched ();
}

} // namespace
} // namespace roi_test
