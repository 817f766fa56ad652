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
    const RepairProject r1x;
    r1x.workers (STEP, "1");
    r1x.control ("echo_calls=1\n");
    r1x.image ("src/a.bmp", 40, 20);
    r1x.image ("src/b.bmp", 30, 10);
    // Never read: a later panorama of a configuration does not size it.
    r1x.write ("src/empty.bmp", "");
    r1x.write ("caches/table_Up.bin", "up");
    r1x.write ("caches/table_Down.bin", "down");
    // P1's sources: every text but src2_1 (absent), src3_1 (empty) and
    // src2_5 (absent), which give the bare working path.
    std::string r2x;
    for (int k = 0; k < 6; k++) {
        for (int g = 1; g <= 3; g++) {
            const std::string r3x = "src" + std::to_string (g) + "_" + std::to_string (k);
            if ((g == 1 && k == 0) || (g == 2 && (k == 1 || k == 5)))
                continue;
            r2x += ",\"" + r3x + "\":\"" + (g == 3 && k == 1 ? std::string () : "x/" + r3x) + "\"";
        }
    }
    r1x.stitch_data ("high", stitched ("P0", "cfg/a.json", "3", "src/a.bmp") + "," +
                                 stitched ("P1", "cfg/b.json", "\"1\"", "src/b.bmp", r2x + ",\"gain\":[1.5,2,0.25,9]") +
                                 "," + stitched ("P2", "cfg/a.json", "2", "src/empty.bmp", ",\"gain\":[2]") + "," +
                                 // Shares P0's output, but is not requested.
                                 "{\"name\":\"P3\",\"dst1\":\"caches/images/P0.jpg\",\"config\":\"cfg/c.json\","
                                 "\"resolution\":1,\"src1_0\":\"src/none.bmp\"}");
    // Matching is exact; the first request of an id counts.
    r1x.requests (request ("P0") + "," +
                  request ("P1", "{\"x\":10,\"y\":20,\"width\":30,\"height\":40},"
                                 "{\"x\":50,\"y\":60,\"width\":70,\"height\":80}") +
                  "," + request ("P2", "{\"x\":4294967297,\"width\":5,\"height\":6}") + "," + request ("Nope") + "," +
                  request ("p0") + "," + request ("P3.jpg") + "," +
                  request ("P0", "{\"x\":99,\"y\":99,\"width\":99,\"height\":99}"));
    const RunResult r4x = r1x.run ();
    ASSERT_EQ (r4x.mExitCode, 0) << r4x.mStderr;
    const std::string W = r1x.working_path ();

    EXPECT_EQ (r1x.call_names (),
               (std::vector<std::string>{"TROV_CreateOptFlowStitchHandle", "TROV_InitOptFlowStitchHandle",
                                         "TROV_InitOptFlowStitchHandle", "TROV_ExecutePanoRepairHandle",
                                         "TROV_ExecutePanoRepairHandle", "TROV_ExecutePanoRepairHandle",
                                         "TROV_GetOptFlowStitchCode", "TROV_DestroyOptFlowStitchHandle", "unload"}));
    // Sized by the first panorama of each: classes 3 and 1 under "high".
    EXPECT_EQ (r1x.calls_of ("TROV_InitOptFlowStitchHandle"),
               (std::vector<CallRow>{{W + "cfg/a.json", W + "caches/", "40", "20", "8192", "4096"},
                                     {W + "cfg/b.json", W + "caches/", "30", "10", "16384", "8192"}}));
    CallRow r5x;
    for (int k = 0; k < 6; k++) {
        for (int g = 1; g <= 3; g++) {
            const std::string r6x = "src" + std::to_string (g) + "_" + std::to_string (k);
            if (g == 1 && k == 0)
                r5x.push_back (W + "src/b.bmp");
            else if ((g == 2 && (k == 1 || k == 5)) || (g == 3 && k == 1))
                r5x.push_back (W);
            else
                r5x.push_back (W + "x/" + r6x);
        }
    }
    const auto execute = [] (CallRow sources, const CallRow& rest) {
        sources.insert (sources.end (), rest.begin (), rest.end ());
        return sources;
    };
    EXPECT_EQ (
        r1x.calls_of ("TROV_ExecutePanoRepairHandle"),
        (std::vector<CallRow>{
            execute (first_source_only (W, "src/a.bmp"),
                     {W + "caches/images/P0.jpg", "1", "2", "3", "4", "1", "1", "1", "1"}),
            execute (r5x, {W + "caches/images/P1.jpg", "10,50", "20,60", "30,70", "40,80", "2", "1.5", "2", "0.25"}),
            execute (first_source_only (W, "src/empty.bmp"),
                     {W + "caches/images/P2.jpg", "1", "0", "5", "6", "1", "2", "1", "1"}),
        }));

    EXPECT_EQ (log_from (r4x, {"INFO", "ACT_mImageROI"}, 35), (std::vector<LogLine>{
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
    EXPECT_EQ (r4x.info_lines ()[2], "ACT_mWorkingPath");
    EXPECT_LT (line_at (r4x.mStdout, "StereoRotCam: TROV_DestroyOptFlowStitchHandle"),
               line_at (r4x.mStdout, "ACT_mCleanImage"));
    EXPECT_FALSE (r1x.exists ("caches/table_Up.bin"));
    EXPECT_FALSE (r1x.exists ("caches/table_Down.bin"));
    EXPECT_EQ (r1x.read ("caches/images/P0.jpg"), bmp_file (40, 20));
    EXPECT_TRUE (fs::is_directory (r1x.project () / "caches/videos"));
    EXPECT_TRUE (fs::is_directory (r1x.project () / "results/videos"));
}

// A failure inside the pass is reported, after the refused value with its
// file, and the run goes on; worker counts of 0 and below run on one worker.
TEST (ImageROIRun, PassEndsWithTheLibraryCodeOrItsFailure) {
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
    const std::vector<Case> r1x = {
        {"hdr false", "false", "{\"x\":1}", "", "", "-1", 0, "hdr = false in W/caches/stitch_data.json"},
        {"no hdr", "", "{\"x\":1}", "", "", "-1", 0, "hdr = false in W/caches/stitch_data.json"},
        {"no regions", "true", "", "", "", "-1", 0, "rect = 0 regions in W/extras/image-ROI.json"},
        {"code 3", "true", "{\"x\":1}", "image_code=3\n", "", "3", 1, ""},
        {"no workers", "true", "{\"x\":1}", "", "0", "0", 1, ""},
        {"negative workers", "true", "{\"x\":1}", "", "-3", "0", 1, ""},
    };
    for (const Case& i : r1x) {
        SCOPED_TRACE (i.mName);
        const RepairProject r2x;
        r2x.image ("src/a.bmp", 8, 4);
        r2x.stitch_data ("normal", "{\"name\":\"P\",\"dst1\":\"caches/images/P.jpg\",\"config\":\"cfg/a.json\"," +
                                       (i.mHdr.empty () ? "" : "\"hdr\":" + i.mHdr + ",") +
                                       "\"resolution\":1,\"src1_0\":\"src/a.bmp\"}");
        r2x.requests (request ("P", i.mRects));
        r2x.control (i.mControl);
        if (!i.mWorkers.empty ())
            r2x.workers (STEP, i.mWorkers);
        const RunResult r3x = r2x.run ();
        EXPECT_EQ (r3x.mExitCode, 0) << r3x.mStderr;
        EXPECT_EQ (r2x.calls_of ("TROV_ExecutePanoRepairHandle").size (), i.mExecutes);
        EXPECT_TRUE (r3x.logged ({"DEBUG", "processing image [P.jpg]"}));
        std::string r6x = i.mRefusal;
        if (!r6x.empty ())
            r6x = "refused value : " + r6x.replace (r6x.find ("W/"), 2, r2x.working_path ());
        EXPECT_EQ (r3x.logged ({"ERROR", r6x}), !r6x.empty ()) << r3x.mStdout;
        EXPECT_EQ (r3x.logged_prefix ("ERROR", "refused value : "), !r6x.empty ());
        std::vector<LogLine> r4x = {{"PRINT", ""}};
        if (i.mResult != "0")
            r4x.push_back ({"ERROR", "ImageROIProcess error"});
        r4x.insert (r4x.end (), {{"DEBUG", "return value = " + i.mResult},
                                 {"INFO", "ACT_mCleanImage"},
                                 {"WARN", "total time costs : *"},
                                 {"INFO", "all done"},
                                 {"PRINT", ""}});
        const std::vector<LogLine> r5x = r3x.stable_log ();
        ASSERT_GE (r5x.size (), r4x.size ());
        EXPECT_EQ (std::vector<LogLine> (r5x.end () - r4x.size (), r5x.end ()), r4x);
        EXPECT_EQ (r2x.calls_of ("TROV_DestroyOptFlowStitchHandle").size (), 1u);
    }
}

// Failures outside the pass end the run before any panorama is repaired:
// a bad "resolution" on any record, an unreadable first source of a
// configuration, no library, a library without the code entry, a null
// stitcher.
TEST (ImageROIRun, FailuresOutsideThePassEndTheRun) {
    struct Case {
        std::string mName;
        std::function<void (const RepairProject&)> mSetUp;
        std::string mSign;
    };
    const std::string r0x = stitched ("P", "cfg/a.json", "1", "src/a.bmp");
    const auto with_records = [r0x] (const std::string& more) {
        return [r0x, more] (const RepairProject& p) { p.stitch_data ("normal", r0x + "," + more); };
    };
    const std::vector<Case> r1x = {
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
    for (const Case& i : r1x) {
        SCOPED_TRACE (i.mName);
        const RepairProject r2x;
        r2x.image ("src/a.bmp", 8, 4);
        r2x.stitch_data ("normal", r0x);
        r2x.requests (request ("P"));
        i.mSetUp (r2x);
        const RunResult r3x = r2x.run ();
        EXPECT_EQ (r3x.mExitCode, 1);
        EXPECT_NE ((r3x.mStdout + r3x.mStderr).find (i.mSign), std::string::npos) << r3x.mStdout << r3x.mStderr;
        EXPECT_TRUE (r2x.calls_of ("TROV_InitOptFlowStitchHandle").empty ());
        EXPECT_TRUE (r2x.calls_of ("TROV_ExecutePanoRepairHandle").empty ());
        EXPECT_FALSE (r3x.logged_prefix ("WARN", "total time costs : "));
    }
}

// "stitch_main_param" picks the panorama sizes; only the exact words count.
TEST (ImageROIRun, PanoramaSizeFollowsTheStitchMode) {
    const std::vector<std::pair<std::string, CallRow>> r1x = {
        {"normal", {"4096", "2048"}},
        {"high2", {"4096", "2048"}},
        {"high", {"16384", "8192"}},
        {"High", {"0", "0"}},
    };
    for (const auto& [mode, size] : r1x) {
        SCOPED_TRACE (mode);
        const RepairProject r2x;
        r2x.image ("src/a.bmp", 8, 4);
        r2x.stitch_data (mode, stitched ("P", "cfg/a.json", "1", "src/a.bmp"));
        r2x.requests (request ("P"));
        ASSERT_EQ (r2x.run ().mExitCode, 0);
        const std::vector<CallRow> r3x = r2x.calls_of ("TROV_InitOptFlowStitchHandle");
        ASSERT_EQ (r3x.size (), 1u);
        EXPECT_EQ (CallRow (r3x[0].begin () + 4, r3x[0].end ()), size);
    }
}

// Under the "C" locale the UTF-8 of a name passes unchanged both ways.
TEST (ImageROIRun, NameBeyondAsciiMatchesUnderTheCLocale) {
    const RepairProject r1x;
    const std::string r2x = "Zimmer_\xC3\xA4";
    r1x.image ("src/a.bmp", 8, 4);
    r1x.stitch_data ("normal", stitched (r2x, "cfg/a.json", "1", "src/a.bmp"));
    r1x.requests (request (r2x));
    const RunResult r3x = r1x.run ({{"LC_ALL", "C"}});
    ASSERT_EQ (r3x.mExitCode, 0) << r3x.mStderr;
    EXPECT_TRUE (r3x.logged ({"DEBUG", "processing image [" + r2x + ".jpg]"}));
    const std::vector<CallRow> r4x = r1x.calls_of ("TROV_ExecutePanoRepairHandle");
    ASSERT_EQ (r4x.size (), 1u);
    EXPECT_EQ (r4x[0][18], r1x.working_path () + "caches/images/" + r2x + ".jpg");
}

// Every path text of the stitch data must stay inside the project, on any
// record; no two requested panoramas may share an output. Either ends the
// run before the pass.
TEST (ImageROIRun, PathsThatLeaveTheFolderAndSharedOutputsAreRefused) {
    const RepairProject r0x;
    r0x.image ("src/a.bmp", 8, 4);
    r0x.requests (request ("P") + "," + request ("Q"));
    const std::string r1x = " in " + r0x.working_path () + "caches/stitch_data.json";
    const std::string r2x = stitched ("P", "cfg/a.json", "1", "src/a.bmp");
    const std::vector<std::pair<std::string, std::string>> r3x = {
        {r2x + ",{\"name\":\"R\",\"dst1\":\"../x.jpg\",\"resolution\":1}", "refused path : ../x.jpg" + r1x},
        {stitched ("P", "/etc/cfg.json", "1", "src/a.bmp"), "refused path : /etc/cfg.json" + r1x},
        {stitched ("P", "cfg/a.json", "1", "src/a.bmp", ",\"src2_3\":\"a/../../b\""), "refused path : a/../../b" + r1x},
        {r2x + ",{\"name\":\"Q\",\"dst1\":\"caches/images/P.jpg\",\"config\":\"cfg/a.json\",\"hdr\":true,"
               "\"resolution\":1,\"src1_0\":\"src/a.bmp\"}",
         "refused duplicate output : caches/images/P.jpg" + r1x},
    };
    for (const auto& [records, error] : r3x) {
        SCOPED_TRACE (error);
        r0x.stitch_data ("normal", records);
        fs::remove (r0x.current () / "StereoRotCam.calls.log");
        const RunResult r4x = r0x.run ();
        EXPECT_EQ (r4x.mExitCode, 1);
        EXPECT_TRUE (r4x.logged ({"ERROR", error}));
        EXPECT_TRUE (r0x.calls_of ("TROV_InitOptFlowStitchHandle").empty ());
        EXPECT_TRUE (r0x.calls_of ("TROV_ExecutePanoRepairHandle").empty ());
    }
}

TEST (ImageROIRun, DisabledStepPrintsOnlyItsFrameAndLoadsNothing) {
    const RepairProject r1x;
    r1x.split_data ("\"ImageROIProcess\":null");
    const RunResult r2x = r1x.run ();
    EXPECT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
    EXPECT_EQ (r2x.stable_log (), (std::vector<LogLine>{
                                      {"PRINT", ""},
                                      {"INFO", "ImageROIProcess:"},
                                      {"INFO", "BUILD-TIME = *"},
                                      {"WARN", "in scan07 (" + r1x.working_path () + ")"},
                                      {"WARN", "skip ImageROIProcess"},
                                      {"WARN", "total time costs : *"},
                                      {"INFO", "all done"},
                                      {"PRINT", ""},
                                  }));
    EXPECT_EQ (folder_names (r1x.project ()), (std::vector<std::string>{"caches", "console.log"}));
    EXPECT_FALSE (r1x.library_loaded ());
}

} // namespace
} // namespace roi_test
