// The image region repair step end to end: which panoramas are repaired with
// which configuration, sources, regions and gains; failures inside the pass
// (reported, the run goes on) and outside it (the run ends); and the paths
// and outputs that are refused before any panorama is repaired.

#include "roi_run.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace roi_test {
namespace {

// Four stitched panoramas on the configurations a, b, a and c, the last not
// requested; one worker, so they are repaired in record order.
TEST (ImageROIRun, RepairsTheRequestedPanoramasOncePerConfiguration) {
    // P0 and P2 share cfg/a.json, so three repairs need only two initialisations, and the rows
    // below tell which panorama supplied the size.
    const RepairProject project;
    // The calls and the log are compared in exact order further down, which more than one worker
    // could change.
    project.workers (STEP, "1");
    // Puts the library's calls into the output of the run, where their place among the log lines
    // can be compared.
    project.control ("echo_calls=1\n");
    // The two images differ in width and height, so an initialisation with the wrong source shows
    // in its row.
    project.image ("src/a.bmp", 40, 20);
    project.image ("src/b.bmp", 30, 10);
    // Never read: a later panorama of a configuration does not size it.
    project.write ("src/empty.bmp", "");
    // The tables have to exist before the run, or finding them gone at the end would prove
    // nothing.
    project.write ("caches/table_Up.bin", "up");
    project.write ("caches/table_Down.bin", "down");
    // P1's sources: every text but src2_1 (absent), src3_1 (empty) and
    // src2_5 (absent), which give the bare working path.
    std::string more_sources;
    // Adds 15 of the 18 source members: src1_0 is skipped because stitched () writes it already,
    // src2_1 and src2_5 because they are to be absent.
    for (int k = 0; k < 6; k++) {
        for (int g = 1; g <= 3; g++) {
            const std::string key = "src" + std::to_string (g) + "_" + std::to_string (k);
            if ((g == 1 && k == 0) || (g == 2 && (k == 1 || k == 5)))
                continue;
            // The empty text of src3_1 is still written as a member, so that empty and absent are
            // both covered.
            more_sources += ",\"" + key + "\":\"" + (g == 3 && k == 1 ? std::string () : "x/" + key) + "\"";
        }
    }
    // The resolution of P1 is quoted and those of P0 and P2 are bare. The gain lists are one too
    // long, one too short and one absent: [1.5,2,0.25,9] must lose its 9, [2] must be filled up to
    // 2, 1, 1, and P0 without a list must get three ones.
    project.stitch_data (
        "high", stitched ("P0", "cfg/a.json", "3", "src/a.bmp") + "," +
                    stitched ("P1", "cfg/b.json", "\"1\"", "src/b.bmp", more_sources + ",\"gain\":[1.5,2,0.25,9]") +
                    "," + stitched ("P2", "cfg/a.json", "2", "src/empty.bmp", ",\"gain\":[2]") + "," +
                    // Shares P0's output, but is not requested.
                    "{\"name\":\"P3\",\"dst1\":\"caches/images/P0.jpg\",\"config\":\"cfg/c.json\","
                    "\"resolution\":1,\"src1_0\":\"src/none.bmp\"}");
    // Matching is exact; the first request of an id counts.
    project.requests (request ("P0") + "," +
                      request ("P1", "{\"x\":10,\"y\":20,\"width\":30,\"height\":40},"
                                     "{\"x\":50,\"y\":60,\"width\":70,\"height\":80}") +
                      "," + request ("P2", "{\"x\":4294967297,\"width\":5,\"height\":6}") + "," + request ("Nope") +
                      "," + request ("p0") + "," + request ("P3.jpg") + "," +
                      request ("P0", "{\"x\":99,\"y\":99,\"width\":99,\"height\":99}"));
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    const std::string W = project.working_path ();

    // Both configurations are initialised before the first repair. P3 is not requested, so
    // cfg/c.json never reaches the library and its missing source src/none.bmp does no harm. The
    // code is asked for after the last repair, and the handle is destroyed before the library is
    // unloaded.
    EXPECT_EQ (project.call_names (),
               (std::vector<std::string>{"TROV_CreateOptFlowStitchHandle", "TROV_InitOptFlowStitchHandle",
                                         "TROV_InitOptFlowStitchHandle", "TROV_ExecutePanoRepairHandle",
                                         "TROV_ExecutePanoRepairHandle", "TROV_ExecutePanoRepairHandle",
                                         "TROV_GetOptFlowStitchCode", "TROV_DestroyOptFlowStitchHandle", "unload"}));
    // Sized by the first panorama of each: classes 3 and 1 under "high".
    EXPECT_EQ (project.calls_of ("TROV_InitOptFlowStitchHandle"),
               (std::vector<CallRow>{{W + "cfg/a.json", W + "caches/", "40", "20", "8192", "4096"},
                                     {W + "cfg/b.json", W + "caches/", "30", "10", "16384", "8192"}}));
    // The library gets the sources by index first and by group second, so src<g>_<k> stands at 3 *
    // k + g - 1: src2_1 at 4, src3_1 at 5 and src2_5 at 16, the three places that hold the bare
    // working path.
    CallRow p1_sources;
    for (int k = 0; k < 6; k++) {
        for (int g = 1; g <= 3; g++) {
            const std::string key = "src" + std::to_string (g) + "_" + std::to_string (k);
            if (g == 1 && k == 0)
                p1_sources.push_back (W + "src/b.bmp");
            else if ((g == 2 && (k == 1 || k == 5)) || (g == 3 && k == 1))
                p1_sources.push_back (W);
            else
                p1_sources.push_back (W + "x/" + key);
        }
    }
    // A row of the execute call is the 18 sources followed by nine columns: the output, the x, y,
    // width and height of the regions, their number and three gains.
    const auto execute = [] (CallRow sources, const CallRow& rest) {
        sources.insert (sources.end (), rest.begin (), rest.end ());
        return sources;
    };
    // Regions travel as one list per coordinate, so the two of P1 become "10,50" for x and "20,60"
    // for y. The x of P2, 4294967297, arrives as 1, its low 32 bits, and its absent y as 0. The
    // second request for P0 with its 99s leaves no trace.
    EXPECT_EQ (project.calls_of ("TROV_ExecutePanoRepairHandle"),
               (std::vector<CallRow>{
                   execute (first_source_only (W, "src/a.bmp"),
                            {W + "caches/images/P0.jpg", "1", "2", "3", "4", "1", "1", "1", "1"}),
                   execute (p1_sources,
                            {W + "caches/images/P1.jpg", "10,50", "20,60", "30,70", "40,80", "2", "1.5", "2", "0.25"}),
                   execute (first_source_only (W, "src/empty.bmp"),
                            {W + "caches/images/P2.jpg", "1", "0", "5", "6", "1", "2", "1", "1"}),
               }));

    // "2 config to go" counts the configurations a and b, "async processing 3" the panoramas. The
    // regions are logged by coordinate as well, both x of P1 before its first y. Elapsed times
    // differ from run to run and are compared as "*".
    EXPECT_EQ (log_from (run, {"INFO", "ACT_mImageROI"}, 35), (std::vector<LogLine>{
                                                                  {"INFO", "ACT_mImageROI"},
                                                                  {"PRINT", ""},
                                                                  {"DEBUG", "initializing stitch"},
                                                                  {"DEBUG", "image stitch : 2 config to go"},
                                                                  {"DEBUG", "async processing 3"},
                                                                  {"DEBUG", "processing image [P0.jpg]"},
                                                                  {"VERBOSE", "x = 1"},
                                                                  {"VERBOSE", "y = 2"},
                                                                  {"VERBOSE", "width = 3"},
                                                                  {"VERBOSE", "height = 4"},
                                                                  {"PRINT", "repair: P0.jpg with 1 regions"},
                                                                  {"DEBUG", "processing image [P1.jpg]"},
                                                                  {"VERBOSE", "x = 10"},
                                                                  {"VERBOSE", "x = 50"},
                                                                  {"VERBOSE", "y = 20"},
                                                                  {"VERBOSE", "y = 60"},
                                                                  {"VERBOSE", "width = 30"},
                                                                  {"VERBOSE", "width = 70"},
                                                                  {"VERBOSE", "height = 40"},
                                                                  {"VERBOSE", "height = 80"},
                                                                  {"PRINT", "repair: P1.jpg with 2 regions"},
                                                                  {"DEBUG", "processing image [P2.jpg]"},
                                                                  {"VERBOSE", "x = 1"},
                                                                  {"VERBOSE", "y = 0"},
                                                                  {"VERBOSE", "width = 5"},
                                                                  {"VERBOSE", "height = 6"},
                                                                  {"PRINT", "repair: P2.jpg with 1 regions"},
                                                                  {"WARN", "time costs : *"},
                                                                  {"PRINT", ""},
                                                                  {"DEBUG", "return value = 0"},
                                                                  {"INFO", "ACT_mCleanImage"},
                                                                  {"WARN", "total time costs : *"},
                                                                  {"INFO", "all done"},
                                                                  {"PRINT", ""},
                                                              }));
    // The folders come first, the stitcher and the library go before the
    // tables are cleaned.
    EXPECT_EQ (run.info_lines ()[2], "ACT_mWorkingPath");
    // Both lines are looked up in the same stream, so their line numbers give the order in time;
    // this relies on echo_calls above.
    EXPECT_LT (line_at (run.mStdout, "StereoRotCam: TROV_DestroyOptFlowStitchHandle"),
               line_at (run.mStdout, "ACT_mCleanImage"));
    // This test wrote both tables itself, so their absence is the work of the cleaning.
    EXPECT_FALSE (project.exists ("caches/table_Up.bin"));
    EXPECT_FALSE (project.exists ("caches/table_Down.bin"));
    // The output holds the bytes of P0's first source, src/a.bmp, in spite of its .jpg name; P3,
    // which names the same output, has not replaced them.
    EXPECT_EQ (project.read ("caches/images/P0.jpg"), bmp_file (40, 20));
    EXPECT_TRUE (fs::is_directory (project.project () / "caches/videos"));
    EXPECT_TRUE (fs::is_directory (project.project () / "results/videos"));
}

// A failure inside the pass is reported, after the refused value with its
// file, and the run goes on; worker counts of 0 and below run on one worker.
TEST (ImageROIRun, PassEndsWithTheLibraryCodeOrItsFailure) {
    // An empty mHdr leaves the member out of the record, and an empty mWorkers leaves the worker
    // count unset. mResult is the text of the logged return value, mExecutes the number of repair
    // calls that reached the library, and mRefusal the expected message, with W/ for the working
    // path, or empty if no value is refused.
    struct Case {
        std::string mName;
        std::string mHdr;
        std::string mRects;
        std::string mControl;
        std::string mWorkers;
        std::string mResult;
        std::size_t mExecutes;
        std::string mRefusal;
    };
    // The result -1 goes with no execute call, as the panorama is refused before the library is
    // asked; 3 is the library's own code after one call. An absent "hdr" is reported just like a
    // false one. The region {"x":1} is enough, since absent coordinates read as 0.
    const std::vector<Case> cases = {
        {"hdr false", "false", "{\"x\":1}", "", "", "-1", 0, "hdr = false in W/caches/stitch_data.json"},
        {"no hdr", "", "{\"x\":1}", "", "", "-1", 0, "hdr = false in W/caches/stitch_data.json"},
        {"no regions", "true", "", "", "", "-1", 0, "rect = 0 regions in W/extras/image-ROI.json"},
        {"code 3", "true", "{\"x\":1}", "image_code=3\n", "", "3", 1, ""},
        {"no workers", "true", "{\"x\":1}", "", "0", "0", 1, ""},
        {"negative workers", "true", "{\"x\":1}", "", "-3", "0", 1, ""},
    };
    // A new project for each case keeps the call counts below from adding up over the cases.
    for (const Case& i : cases) {
        SCOPED_TRACE (i.mName);
        const RepairProject project;
        project.image ("src/a.bmp", 8, 4);
        // The record is spelt out here because stitched () always writes "hdr" as true.
        project.stitch_data ("normal", "{\"name\":\"P\",\"dst1\":\"caches/images/P.jpg\",\"config\":\"cfg/a.json\"," +
                                           (i.mHdr.empty () ? "" : "\"hdr\":" + i.mHdr + ",") +
                                           "\"resolution\":1,\"src1_0\":\"src/a.bmp\"}");
        project.requests (request ("P", i.mRects));
        project.control (i.mControl);
        if (!i.mWorkers.empty ())
            project.workers (STEP, i.mWorkers);
        const RunResult run = project.run ();
        // The exit code stays 0 even with the results -1 and 3; these show only in the log.
        EXPECT_EQ (run.mExitCode, 0) << run.mStderr;
        EXPECT_EQ (project.calls_of ("TROV_ExecutePanoRepairHandle").size (), i.mExecutes);
        // Logged in the refused cases too, so the panorama is announced before its values are
        // checked.
        EXPECT_TRUE (run.logged ({"DEBUG", "processing image [P.jpg]"}));
        // Swaps the two characters W/ for the real path and puts the common prefix in front, as in
        // "refused value : hdr = false in " and then the path of the stitch data. A refusal
        // without W/ would make replace () throw, so a new case must contain it.
        std::string refusal = i.mRefusal;
        if (!refusal.empty ())
            refusal = "refused value : " + refusal.replace (refusal.find ("W/"), 2, project.working_path ());
        // Comparing with !refusal.empty () tests both ways: the message must be there if one is
        // expected, and the prefix on the next line must be absent if none is, whatever text would
        // follow it.
        EXPECT_EQ (run.logged ({"ERROR", refusal}), !refusal.empty ()) << run.mStdout;
        EXPECT_EQ (run.logged_prefix ("ERROR", "refused value : "), !refusal.empty ());
        // The error line appears for a result other than 0, and always between the blank line and
        // the return value.
        std::vector<LogLine> expected_tail = {{"PRINT", ""}};
        if (i.mResult != "0")
            expected_tail.push_back ({"ERROR", "ImageROIProcess error"});
        expected_tail.insert (expected_tail.end (), {{"DEBUG", "return value = " + i.mResult},
                                                     {"INFO", "ACT_mCleanImage"},
                                                     {"WARN", "total time costs : *"},
                                                     {"INFO", "all done"},
                                                     {"PRINT", ""}});
        const std::vector<LogLine> log = run.stable_log ();
        // Without this check a short log would make the subtraction below step in front of its
        // first element.
        ASSERT_GE (log.size (), expected_tail.size ());
        EXPECT_EQ (std::vector<LogLine> (log.end () - expected_tail.size (), log.end ()), expected_tail);
        // The handle is destroyed exactly once, after a refused panorama as after a repaired one.
        EXPECT_EQ (project.calls_of ("TROV_DestroyOptFlowStitchHandle").size (), 1u);
    }
}

// Failures outside the pass end the run before any panorama is repaired:
// a bad "resolution" on any record, an unreadable first source of a
// configuration, no library, a library without the code entry, a null
// stitcher.
TEST (ImageROIRun, FailuresOutsideThePassEndTheRun) {
    // mSetUp spoils a project that would otherwise run through, and mSign is a part of the message
    // that the failure must leave.
    struct Case {
        std::string mName;
        std::function<void (const RepairProject&)> mSetUp;
        std::string mSign;
    };
    // This record is valid and stays in place in all cases, so that a failure comes from what the
    // case adds, removes or replaces.
    const std::string record = stitched ("P", "cfg/a.json", "1", "src/a.bmp");
    // The inner function runs long after this one has returned, so it keeps its own copies of both
    // texts; a reference to more would dangle by then.
    const auto with_records = [record] (const std::string& more) {
        return [record, more] (const RepairProject& p) { p.stitch_data ("normal", record + "," + more); };
    };
    // The record Q is never requested, and yet its bad or absent resolution ends the run, as does
    // an element that is no object. The signs of the failed assertions stop at "at ", which leaves
    // the position out of the comparison.
    const std::vector<Case> cases = {
        {"resolution 4", with_records ("{\"name\":\"Q\",\"resolution\":4}"), "dynamic_assert failed : false : at "},
        {"no resolution", with_records ("{\"name\":\"Q\"}"), "dynamic_assert failed : false : at "},
        {"record no object", with_records ("5"), "dynamic_assert failed : false : at "},
        {"missing first source", [] (const RepairProject& p) { fs::remove (p.project () / "src/a.bmp"); },
         "dynamic_assert failed : !rax.empty () : at "},
        {"no library", [] (const RepairProject& p) { fs::remove (p.current () / "libStereoRotCam.so"); },
         "/current/libStereoRotCam.so' failed"},
        {"no code entry", [] (const RepairProject& p) { p.standin ("no-stitch-code"); },
         "function : TROV_GetOptFlowStitchCode"},
        {"null stitcher", [] (const RepairProject& p) { p.control ("create_image=null\n"); }, "me.mP1 != nullptr"},
    };
    for (const Case& i : cases) {
        SCOPED_TRACE (i.mName);
        const RepairProject project;
        project.image ("src/a.bmp", 8, 4);
        project.stitch_data ("normal", record);
        project.requests (request ("P"));
        // Has to come after the valid files are written, since some cases delete or overwrite
        // them; a missing src/a.bmp, for instance, must first exist to be removed.
        i.mSetUp (project);
        const RunResult run = project.run ();
        EXPECT_EQ (run.mExitCode, 1);
        // The message may be in either stream, so both are searched.
        EXPECT_NE ((run.mStdout + run.mStderr).find (i.mSign), std::string::npos) << run.mStdout << run.mStderr;
        EXPECT_TRUE (project.calls_of ("TROV_InitOptFlowStitchHandle").empty ());
        EXPECT_TRUE (project.calls_of ("TROV_ExecutePanoRepairHandle").empty ());
        // This line closes a run that got to its end, even one with a failed pass; its absence
        // shows that the run broke off.
        EXPECT_FALSE (run.logged_prefix ("WARN", "total time costs : "));
    }
}

// "stitch_main_param" picks the panorama sizes; only the exact words count.
TEST (ImageROIRun, PanoramaSizeFollowsTheStitchMode) {
    // All cases use resolution 1. "high2" gives the size of "normal", a quarter of the width and
    // height of "high". The unknown word "High" is no failure: the run ends with 0 and the library
    // gets a size of 0 by 0.
    const std::vector<std::pair<std::string, CallRow>> cases = {
        {"normal", {"4096", "2048"}},
        {"high2", {"4096", "2048"}},
        {"high", {"16384", "8192"}},
        {"High", {"0", "0"}},
    };
    for (const auto& [mode, size] : cases) {
        SCOPED_TRACE (mode);
        const RepairProject project;
        project.image ("src/a.bmp", 8, 4);
        project.stitch_data (mode, stitched ("P", "cfg/a.json", "1", "src/a.bmp"));
        project.requests (request ("P"));
        ASSERT_EQ (project.run ().mExitCode, 0);
        const std::vector<CallRow> inits = project.calls_of ("TROV_InitOptFlowStitchHandle");
        ASSERT_EQ (inits.size (), 1u);
        // The panorama size follows the configuration, the caches folder and the width and height
        // of the source, so it starts at column 4.
        EXPECT_EQ (CallRow (inits[0].begin () + 4, inits[0].end ()), size);
    }
}

// Under the "C" locale the UTF-8 of a name passes unchanged both ways.
TEST (ImageROIRun, NameBeyondAsciiMatchesUnderTheCLocale) {
    const RepairProject project;
    // The last letter is given as its two UTF-8 bytes, both outside ASCII, so the encoding of this
    // source does not matter.
    const std::string name = "Zimmer_\xC3\xA4";
    project.image ("src/a.bmp", 8, 4);
    project.stitch_data ("normal", stitched (name, "cfg/a.json", "1", "src/a.bmp"));
    project.requests (request (name));
    // LC_ALL takes precedence over the other locale variables, so the locale of the machine that
    // runs the test has no influence.
    const RunResult run = project.run ({{"LC_ALL", "C"}});
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    EXPECT_TRUE (run.logged ({"DEBUG", "processing image [" + name + ".jpg]"}));
    const std::vector<CallRow> executes = project.calls_of ("TROV_ExecutePanoRepairHandle");
    ASSERT_EQ (executes.size (), 1u);
    // Columns 0 to 17 are the sources, so 18 is the output; here the name has gone from the stitch
    // data into a path, where the log line above shows it as a file name.
    EXPECT_EQ (executes[0][18], project.working_path () + "caches/images/" + name + ".jpg");
}

// Every path text of the stitch data must stay inside the project, on any
// record; no two requested panoramas may share an output. Either ends the
// run before the pass.
TEST (ImageROIRun, PathsThatLeaveTheFolderAndSharedOutputsAreRefused) {
    // One project serves all cases, as only the stitch data changes between them.
    const RepairProject project;
    project.image ("src/a.bmp", 8, 4);
    // Q has to be requested as well, because the duplicate output counts only between requested
    // panoramas.
    project.requests (request ("P") + "," + request ("Q"));
    const std::string in_stitch_data = " in " + project.working_path () + "caches/stitch_data.json";
    const std::string record = stitched ("P", "cfg/a.json", "1", "src/a.bmp");
    // The first case puts the bad path on R, which nobody requests, and is refused all the same.
    // In a/../../b the first .. only leaves a and the second climbs out of the project, so looking
    // at the start of a path would not be enough. The message repeats the path as it was spelt.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {record + ",{\"name\":\"R\",\"dst1\":\"../x.jpg\",\"resolution\":1}",
         "refused path : ../x.jpg" + in_stitch_data},
        {stitched ("P", "/etc/cfg.json", "1", "src/a.bmp"), "refused path : /etc/cfg.json" + in_stitch_data},
        {stitched ("P", "cfg/a.json", "1", "src/a.bmp", ",\"src2_3\":\"a/../../b\""),
         "refused path : a/../../b" + in_stitch_data},
        {record + ",{\"name\":\"Q\",\"dst1\":\"caches/images/P.jpg\",\"config\":\"cfg/a.json\",\"hdr\":true,"
                  "\"resolution\":1,\"src1_0\":\"src/a.bmp\"}",
         "refused duplicate output : caches/images/P.jpg" + in_stitch_data},
    };
    for (const auto& [records, error] : cases) {
        SCOPED_TRACE (error);
        project.stitch_data ("normal", records);
        // Removes the calls of the case before, so that the checks below see this run alone;
        // remove () accepts that there may be no such file.
        fs::remove (project.current () / "StereoRotCam.calls.log");
        const RunResult run = project.run ();
        EXPECT_EQ (run.mExitCode, 1);
        EXPECT_TRUE (run.logged ({"ERROR", error}));
        // Neither an initialisation nor a repair has happened, so the valid record P is not worked
        // on either before the refusal.
        EXPECT_TRUE (project.calls_of ("TROV_InitOptFlowStitchHandle").empty ());
        EXPECT_TRUE (project.calls_of ("TROV_ExecutePanoRepairHandle").empty ());
    }
}

// No image, request or stitch data is written, so the step must be skipped before it looks for its
// input.
TEST (ImageROIRun, DisabledStepPrintsOnlyItsFrameAndLoadsNothing) {
    const RepairProject project;
    // Replaces the entry {} that the constructor wrote; null is what turns the step off.
    project.split_data ("\"ImageROIProcess\":null");
    const RunResult run = project.run ();
    EXPECT_EQ (run.mExitCode, 0) << run.mStderr;
    // The whole log is compared, not just its tail, so a single line from the repair itself would
    // fail the test.
    EXPECT_EQ (run.stable_log (), (std::vector<LogLine>{
                                      {"PRINT", ""},
                                      {"INFO", "ImageROIProcess:"},
                                      {"INFO", "BUILD-TIME = *"},
                                      {"WARN", "in scan07 (" + project.working_path () + ")"},
                                      {"WARN", "skip ImageROIProcess"},
                                      {"WARN", "total time costs : *"},
                                      {"INFO", "all done"},
                                      {"PRINT", ""},
                                  }));
    // A run that is not skipped makes folders such as results/videos; here there is no results
    // folder at all.
    EXPECT_EQ (folder_names (project.project ()), (std::vector<std::string>{"caches", "console.log"}));
    EXPECT_FALSE (project.library_loaded ());
}

} // namespace
} // namespace roi_test
