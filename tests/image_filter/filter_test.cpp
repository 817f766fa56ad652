// The image filter step end to end: its frame, the library calls with their
// arguments and order, the request file's rules, failures inside the pass
// (reported, the run goes on) and outside it (the run ends), and the ids that
// are refused before any image is filtered.

#include "filter_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace filter_test {
namespace {

TEST (ImageFilterRun, DisabledStepPrintsOnlyItsFrameAndLoadsNothing) {
    for (const std::string& i : {std::string ("{}"), std::string ("{\"ImageFilterProcess\":null}")}) {
        SCOPED_TRACE (i);
        const FilterProject r1x;
        r1x.write ("caches/split_data.json", i);
        const RunResult r2x = r1x.run ();
        EXPECT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
        EXPECT_EQ (r2x.stable_log (), (std::vector<LogLine>{
                                          {"PRINT", ""},
                                          {"INFO", "ImageFilterProcess:"},
                                          {"INFO", "BUILD-TIME = *"},
                                          {"WARN", "in scan07 (" + r1x.working_path () + ")"},
                                          {"WARN", "skip ImageFilterProcess"},
                                          {"WARN", "total time costs : *"},
                                          {"INFO", "all done"},
                                          {"PRINT", ""},
                                      }));
        EXPECT_EQ (folder_names (r1x.project ()), (std::vector<std::string>{"caches", "console.log", "extras"}));
        EXPECT_FALSE (r1x.library_loaded ());
    }
}

// One worker, so the images go in file order. The request fields show the
// integer and flag readers: text that spells a number or flag counts, a
// fraction does not, and the library gets the low 32 bits.
TEST (ImageFilterRun, FiltersEveryRequestInOrderAndReleasesTheFilterFirst) {
    const FilterProject r1x (request ("A", "{\"x\":12.5,\"y\":\"7\",\"width\":-3,\"height\":4294967297}",
                                      ",\"resolution\":{\"x\":4096,\"y\":2048},\"type\":\"5\",\"preview\":\"TRUE\"") +
                             "," + request ("B") + "," + request ("C", "{}", ",\"type\":2,\"preview\":false"));
    r1x.workers (STEP, "1");
    r1x.control ("echo_calls=1\n");
    r1x.write ("extras/images/A.jpg", "image A");
    r1x.write ("extras/images/C.jpg", "image C");
    const RunResult r2x = r1x.run ();
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStderr;

    EXPECT_EQ (r1x.call_names (),
               (std::vector<std::string>{"TROV_CreateFilterHandle", "TROV_InitFilterHandle", "TROV_ExecuteFilterHandle",
                                         "TROV_ExecuteFilterHandle", "TROV_ExecuteFilterHandle", "TROV_GetFilterCode",
                                         "TROV_DestroyFilterHandle", "unload"}));
    const std::string W = r1x.working_path ();
    EXPECT_EQ (r1x.calls_of ("TROV_ExecuteFilterHandle"),
               (std::vector<CallRow>{
                   {W + "extras/images/A.jpg", W + "caches/images/A.jpg", "5", "true", "0", "7", "-3", "1"},
                   {W + "extras/images/B.jpg", W + "caches/images/B.jpg", "0", "false", "1", "2", "3", "4"},
                   {W + "extras/images/C.jpg", W + "caches/images/C.jpg", "2", "false", "0", "0", "0", "0"},
               }));
    // The filter is gone, and with it the library, before the run ends.
    const std::size_t r3x = line_at (r2x.mStdout, "StereoRotCam: TROV_DestroyFilterHandle");
    EXPECT_LT (line_at (r2x.mStdout, "StereoRotCam: TROV_GetFilterCode"), r3x);
    EXPECT_LT (r3x, line_at (r2x.mStdout, "total time costs : "));

    // ACT_mWorkingPath first, then the nodes in two groups of dependency
    // depth; the order within a group is open.
    const std::vector<std::string> r4x = r2x.info_lines ();
    ASSERT_EQ (r4x.size (), 11u);
    EXPECT_EQ (r4x[2], "ACT_mWorkingPath");
    std::vector<std::string> r5x (r4x.begin () + 3, r4x.begin () + 6);
    std::vector<std::string> r6x (r4x.begin () + 6, r4x.begin () + 9);
    std::sort (r5x.begin (), r5x.end ());
    std::sort (r6x.begin (), r6x.end ());
    EXPECT_EQ (r5x, (std::vector<std::string>{"CON_mImageFilterHandle", "CON_mImageFilterJson", "CON_mSettingXml"}));
    EXPECT_EQ (r6x, (std::vector<std::string>{"CON_mImageFilterData", "CON_mSetting", "SUB_mOptFlowStitchHandle"}));
    EXPECT_EQ (r4x[9], "ACT_mImageFilter");

    // The library's std::cout lines are captured into the log.
    EXPECT_EQ (log_from (r2x, {"INFO", "ACT_mImageFilter"}, 16), (std::vector<LogLine>{
                                                                     {"INFO", "ACT_mImageFilter"},
                                                                     {"PRINT", ""},
                                                                     {"DEBUG", "initializing filter"},
                                                                     {"DEBUG", "async processing 3"},
                                                                     {"DEBUG", "processing image [A]"},
                                                                     {"PRINT", "filter: A.jpg type 5"},
                                                                     {"DEBUG", "processing image [B]"},
                                                                     {"PRINT", "filter: B.jpg type 0"},
                                                                     {"DEBUG", "processing image [C]"},
                                                                     {"PRINT", "filter: C.jpg type 2"},
                                                                     {"WARN", "time costs : *"},
                                                                     {"PRINT", ""},
                                                                     {"DEBUG", "return value = 0"},
                                                                     {"WARN", "total time costs : *"},
                                                                     {"INFO", "all done"},
                                                                     {"PRINT", ""},
                                                                 }));
    EXPECT_EQ (r1x.read ("caches/images/A.jpg"), "image A");
    EXPECT_EQ (r1x.read ("caches/images/C.jpg"), "image C");
    // A missing source is still passed on; the stand-in marks its output.
    EXPECT_EQ (r1x.read ("caches/images/B.jpg").rfind ("stand-in output; source unreadable", 0), 0u);
    EXPECT_TRUE (fs::is_directory (r1x.project () / "results/images"));
    EXPECT_TRUE (folder_names (r1x.project () / "results/images").empty ());
}

// Anything but exactly one region ends the run before the pass, naming the
// file and the count, also when only a later request breaks the rule.
TEST (ImageFilterRun, EveryRequestNeedsExactlyOneRegion) {
    struct Case {
        std::string mName;
        std::string mImages;
        std::string mCount;
    };
    const std::vector<Case> r1x = {
        {"two regions", request ("A", "{\"x\":1},{\"x\":2}"), "2 regions"},
        {"no region", request ("A", ""), "0 regions"},
        {"region object", "{\"panoId\":\"A\",\"rect\":{\"x\":1}}", "0 regions"},
        {"no rect", "{\"panoId\":\"A\"}", "0 regions"},
        {"element no object", "5", "0 regions"},
        {"second request", request ("A") + "," + request ("B", ""), "0 regions"},
    };
    for (const Case& i : r1x) {
        SCOPED_TRACE (i.mName);
        const FilterProject r2x (i.mImages);
        const RunResult r3x = r2x.run ();
        EXPECT_EQ (r3x.mExitCode, 1);
        EXPECT_TRUE (r3x.logged (
            {"ERROR", "refused value : rect = " + i.mCount + " in " + r2x.working_path () + "extras/image-ROI.json"}))
            << r3x.mStdout;
        EXPECT_NE (r3x.mStderr.find ("dynamic_assert failed : r2x.length () == 1 : at "), std::string::npos)
            << r3x.mStderr;
        EXPECT_TRUE (r2x.calls_of ("TROV_InitFilterHandle").empty ());
        EXPECT_TRUE (r2x.calls_of ("TROV_ExecuteFilterHandle").empty ());
        EXPECT_FALSE (r3x.logged_prefix ("WARN", "total time costs : "));
    }
}

// A failure inside the pass is reported and the run goes on. Worker counts
// of 0 and below run on one worker.
TEST (ImageFilterRun, PassEndsWithTheLibraryCodeOrItsFailure) {
    struct Case {
        std::string mName;
        std::string mControl;
        std::string mWorkers;
        std::vector<LogLine> mEnd;
    };
    const std::vector<Case> r1x = {
        {"code 3",
         "filter_code=3\n",
         "",
         {{"PRINT", ""}, {"ERROR", "ImageFilterProcess error"}, {"DEBUG", "return value = 3"}}},
        {"no workers", "", "0", {{"PRINT", ""}, {"DEBUG", "return value = 0"}}},
        {"negative workers", "", "-3", {{"PRINT", ""}, {"DEBUG", "return value = 0"}}},
    };
    for (const Case& i : r1x) {
        SCOPED_TRACE (i.mName);
        const FilterProject r2x (request ("A") + "," + request ("B"));
        r2x.control (i.mControl);
        if (!i.mWorkers.empty ())
            r2x.workers (STEP, i.mWorkers);
        const RunResult r3x = r2x.run ();
        EXPECT_EQ (r3x.mExitCode, 0) << r3x.mStderr;
        EXPECT_EQ (r2x.calls_of ("TROV_ExecuteFilterHandle").size (), 2u);
        std::vector<LogLine> r4x = i.mEnd;
        r4x.insert (r4x.end (), {{"WARN", "total time costs : *"}, {"INFO", "all done"}, {"PRINT", ""}});
        const std::vector<LogLine> r5x = r3x.stable_log ();
        ASSERT_GE (r5x.size (), r4x.size ());
        EXPECT_EQ (std::vector<LogLine> (r5x.end () - r4x.size (), r5x.end ()), r4x);
        EXPECT_EQ (r2x.call_names ().back (), "unload");
        EXPECT_EQ (r2x.calls_of ("TROV_DestroyFilterHandle").size (), 1u);
    }
}

TEST (ImageFilterRun, NoRequestsStillInitialisesAndAsksForTheCode) {
    for (const std::string& i :
         {std::string ("{\"images\":[]}"), std::string ("{}"), std::string ("{\"images\":{\"A\":{}}}")}) {
        SCOPED_TRACE (i);
        const FilterProject r1x;
        r1x.write ("extras/image-ROI.json", i);
        const RunResult r2x = r1x.run ();
        ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
        EXPECT_EQ (r1x.call_names (),
                   (std::vector<std::string>{"TROV_CreateFilterHandle", "TROV_InitFilterHandle", "TROV_GetFilterCode",
                                             "TROV_DestroyFilterHandle", "unload"}));
        EXPECT_TRUE (r2x.logged ({"DEBUG", "async processing 0"}));
        EXPECT_FALSE (r2x.logged_prefix ("DEBUG", "processing image ["));
        EXPECT_TRUE (r2x.logged ({"DEBUG", "return value = 0"}));
    }
}

// Failures outside the pass end the run: a null filter, no library, a
// library without the code entry, no request file.
TEST (ImageFilterRun, FailuresOutsideThePassEndTheRun) {
    struct Case {
        std::string mName;
        std::function<void (const FilterProject&)> mSetUp;
        std::string mSign;
    };
    const std::vector<Case> r1x = {
        {"null filter", [] (const FilterProject& p) { p.control ("create_filter=null\n"); }, "me.mP1 != nullptr"},
        {"no library", [] (const FilterProject& p) { fs::remove (p.current () / "libStereoRotCam.so"); },
         "/current/libStereoRotCam.so' failed"},
        {"no code entry", [] (const FilterProject& p) { p.standin ("no-filter-code"); },
         "function : TROV_GetFilterCode"},
        {"no request file", [] (const FilterProject& p) { fs::remove (p.project () / "extras/image-ROI.json"); },
         "dynamic_assert failed : "},
    };
    for (const Case& i : r1x) {
        SCOPED_TRACE (i.mName);
        const FilterProject r2x (request ("A"));
        i.mSetUp (r2x);
        const RunResult r3x = r2x.run ();
        EXPECT_EQ (r3x.mExitCode, 1);
        EXPECT_NE ((r3x.mStdout + r3x.mStderr).find (i.mSign), std::string::npos) << r3x.mStdout << r3x.mStderr;
        EXPECT_TRUE (r2x.calls_of ("TROV_ExecuteFilterHandle").empty ());
        EXPECT_FALSE (r3x.logged_prefix ("WARN", "total time costs : "));
        EXPECT_FALSE (r3x.logged ({"ERROR", "ImageFilterProcess error"}));
    }
}

// An id names two files, so it must be a plain file name that no earlier
// request has; otherwise the run ends before any image is filtered.
TEST (ImageFilterRun, IdsThatLeaveTheFolderOrRepeatAreRefused) {
    const FilterProject r0x;
    const std::string r1x = " in " + r0x.working_path () + "extras/image-ROI.json";
    const std::vector<std::pair<std::string, std::string>> r2x = {
        {request ("A") + "," + request ("../x"), "refused file name : ../x" + r1x},
        {request ("a/b"), "refused file name : a/b" + r1x},
        {request ("/etc/x"), "refused file name : /etc/x" + r1x},
        {request (".."), "refused file name : .." + r1x},
        {request (""), "refused file name : " + r1x},
        {request ("A") + "," + request ("B") + "," + request ("A"), "refused duplicate output : A" + r1x},
    };
    for (const auto& [images, error] : r2x) {
        SCOPED_TRACE (images);
        r0x.requests (images);
        fs::remove (r0x.current () / "StereoRotCam.calls.log");
        const RunResult r3x = r0x.run ();
        EXPECT_EQ (r3x.mExitCode, 1);
        EXPECT_TRUE (r3x.logged ({"ERROR", error}));
        EXPECT_TRUE (r0x.calls_of ("TROV_InitFilterHandle").empty ());
        EXPECT_TRUE (r0x.calls_of ("TROV_ExecuteFilterHandle").empty ());
    }
}

} // namespace
} // namespace filter_test
