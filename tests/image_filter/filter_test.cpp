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

// Two spellings of "off" are covered: the step's key missing from the split data, and the key
// present with a null value. Both must end with exit code 0, so a disabled step counts as a
// success. The empty object the constructor writes for the key enables the step, so null and {}
// must not be treated alike.
TEST (ImageFilterRun, DisabledStepPrintsOnlyItsFrameAndLoadsNothing) {
    for (const std::string& i : {std::string ("{}"), std::string ("{\"ImageFilterProcess\":null}")}) {
        SCOPED_TRACE (i);
        const FilterProject project;
        // Must come after the constructor, which has already enabled the step; this text then
        // decides what the run sees.
        project.write ("caches/split_data.json", i);
        const RunResult run = project.run ();
        EXPECT_EQ (run.mExitCode, 0) << run.mStderr;
        // The whole log is compared, so an extra line from a disabled step fails here too. The *
        // stands where the text differs between runs, such as the build time and the duration.
        EXPECT_EQ (run.stable_log (), (std::vector<LogLine>{
                                          {"PRINT", ""},
                                          {"INFO", "ImageFilterProcess:"},
                                          {"INFO", "BUILD-TIME = *"},
                                          {"WARN", "in scan07 (" + project.working_path () + ")"},
                                          {"WARN", "skip ImageFilterProcess"},
                                          {"WARN", "total time costs : *"},
                                          {"INFO", "all done"},
                                          {"PRINT", ""},
                                      }));
        // An exact listing: an enabled run also creates results/images, so a results folder here
        // would mean the step did some of its work before it checked whether it was enabled.
        EXPECT_EQ (folder_names (project.project ()), (std::vector<std::string>{"caches", "console.log", "extras"}));
        EXPECT_FALSE (project.library_loaded ());
    }
}

// One worker, so the images go in file order. The request fields show the
// integer and flag readers: text that spells a number or flag counts, a
// fraction does not, and the library gets the low 32 bits.
TEST (ImageFilterRun, FiltersEveryRequestInOrderAndReleasesTheFilterFirst) {
    // Request A carries the odd values: x 12.5 is a fraction and arrives as 0, y "7" as 7, width
    // -3 unchanged, and height 4294967297, which is 2^32 + 1, as 1. Type "5" and preview "TRUE"
    // are read from text. B has neither type nor preview and gets 0 and false. C's empty object
    // still counts as one region, with all four numbers 0.
    const FilterProject project (
        request ("A", "{\"x\":12.5,\"y\":\"7\",\"width\":-3,\"height\":4294967297}",
                 ",\"resolution\":{\"x\":4096,\"y\":2048},\"type\":\"5\",\"preview\":\"TRUE\"") +
        "," + request ("B") + "," + request ("C", "{}", ",\"type\":2,\"preview\":false"));
    project.workers (STEP, "1");
    project.control ("echo_calls=1\n");
    // A and C get a source image and B does not, so B shows what happens to a missing source in
    // the middle of the list.
    project.write ("extras/images/A.jpg", "image A");
    project.write ("extras/images/C.jpg", "image C");
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;

    // The complete call sequence: the filter code is asked for once, after the last image and
    // before the filter is destroyed, and the library is unloaded at the very end.
    EXPECT_EQ (project.call_names (),
               (std::vector<std::string>{"TROV_CreateFilterHandle", "TROV_InitFilterHandle", "TROV_ExecuteFilterHandle",
                                         "TROV_ExecuteFilterHandle", "TROV_ExecuteFilterHandle", "TROV_GetFilterCode",
                                         "TROV_DestroyFilterHandle", "unload"}));
    const std::string W = project.working_path ();
    // Each row holds source path, target path, type, preview, then x, y, width and height of the
    // region.
    EXPECT_EQ (project.calls_of ("TROV_ExecuteFilterHandle"),
               (std::vector<CallRow>{
                   {W + "extras/images/A.jpg", W + "caches/images/A.jpg", "5", "true", "0", "7", "-3", "1"},
                   {W + "extras/images/B.jpg", W + "caches/images/B.jpg", "0", "false", "1", "2", "3", "4"},
                   {W + "extras/images/C.jpg", W + "caches/images/C.jpg", "2", "false", "0", "0", "0", "0"},
               }));
    // The filter is gone, and with it the library, before the run ends.
    const std::size_t destroyed_at = line_at (run.mStdout, "StereoRotCam: TROV_DestroyFilterHandle");
    EXPECT_LT (line_at (run.mStdout, "StereoRotCam: TROV_GetFilterCode"), destroyed_at);
    EXPECT_LT (destroyed_at, line_at (run.mStdout, "total time costs : "));

    // ACT_mWorkingPath first, then the nodes in two groups of dependency
    // depth; the order within a group is open.
    const std::vector<std::string> infos = run.info_lines ();
    // An assertion that stops the test, because the fixed indexes and iterator offsets below would
    // run past the end of a shorter list. Entries 0 and 1 are the step name and the build time,
    // entry 10 is "all done".
    ASSERT_EQ (infos.size (), 11u);
    EXPECT_EQ (infos[2], "ACT_mWorkingPath");
    // The end of each range is exclusive: entries 3 to 5 form the first group and 6 to 8 the
    // second. Sorting both makes the comparison independent of the order inside a group, while a
    // node that moves to the other group still fails.
    std::vector<std::string> first_group (infos.begin () + 3, infos.begin () + 6);
    std::vector<std::string> second_group (infos.begin () + 6, infos.begin () + 9);
    std::sort (first_group.begin (), first_group.end ());
    std::sort (second_group.begin (), second_group.end ());
    EXPECT_EQ (first_group,
               (std::vector<std::string>{"CON_mImageFilterHandle", "CON_mImageFilterJson", "CON_mSettingXml"}));
    EXPECT_EQ (second_group,
               (std::vector<std::string>{"CON_mImageFilterData", "CON_mSetting", "SUB_mOptFlowStitchHandle"}));
    EXPECT_EQ (infos[9], "ACT_mImageFilter");

    // The library's std::cout lines are captured into the log.
    EXPECT_EQ (log_from (run, {"INFO", "ACT_mImageFilter"}, 16), (std::vector<LogLine>{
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
    EXPECT_EQ (project.read ("caches/images/A.jpg"), "image A");
    EXPECT_EQ (project.read ("caches/images/C.jpg"), "image C");
    // A missing source is still passed on; the stand-in marks its output.
    EXPECT_EQ (project.read ("caches/images/B.jpg").rfind ("stand-in output; source unreadable", 0), 0u);
    // The results folder is created but stays empty, since the filtered images go to
    // caches/images.
    EXPECT_TRUE (fs::is_directory (project.project () / "results/images"));
    EXPECT_TRUE (folder_names (project.project () / "results/images").empty ());
}

// Anything but exactly one region ends the run before the pass, naming the
// file and the count, also when only a later request breaks the rule.
TEST (ImageFilterRun, EveryRequestNeedsExactlyOneRegion) {
    struct Case {
        std::string mName;
        std::string mImages;
        std::string mCount;
    };
    // A region object that is not wrapped in an array counts as 0 regions, not 1, and so does an
    // element that is a bare number. The last case puts a valid request first, so checking just
    // the first element would not pass.
    const std::vector<Case> cases = {
        {"two regions", request ("A", "{\"x\":1},{\"x\":2}"), "2 regions"},
        {"no region", request ("A", ""), "0 regions"},
        {"region object", "{\"panoId\":\"A\",\"rect\":{\"x\":1}}", "0 regions"},
        {"no rect", "{\"panoId\":\"A\"}", "0 regions"},
        {"element no object", "5", "0 regions"},
        {"second request", request ("A") + "," + request ("B", ""), "0 regions"},
    };
    for (const Case& i : cases) {
        SCOPED_TRACE (i.mName);
        const FilterProject project (i.mImages);
        const RunResult run = project.run ();
        EXPECT_EQ (run.mExitCode, 1);
        EXPECT_TRUE (run.logged ({"ERROR", "refused value : rect = " + i.mCount + " in " + project.working_path () +
                                               "extras/image-ROI.json"}))
            << run.mStdout;
        // The refusal is looked for in the log and the failed condition on standard error. The
        // text stops after "at " because the source location follows.
        EXPECT_NE (run.mStderr.find ("dynamic_assert failed : r2x.length () == 1 : at "), std::string::npos)
            << run.mStderr;
        // No initialisation, not just no filtering: the regions of all requests are checked before
        // the filter is set up.
        EXPECT_TRUE (project.calls_of ("TROV_InitFilterHandle").empty ());
        EXPECT_TRUE (project.calls_of ("TROV_ExecuteFilterHandle").empty ());
        // The total time line belongs to runs that reach their end, so its absence shows that the
        // run broke off.
        EXPECT_FALSE (run.logged_prefix ("WARN", "total time costs : "));
    }
}

// A failure inside the pass is reported and the run goes on. Worker counts
// of 0 and below run on one worker.
TEST (ImageFilterRun, PassEndsWithTheLibraryCodeOrItsFailure) {
    // mEnd holds the lines that differ per case; the closing lines common to all cases are
    // appended below. An empty mWorkers leaves the worker count unset.
    struct Case {
        std::string mName;
        std::string mControl;
        std::string mWorkers;
        std::vector<LogLine> mEnd;
    };
    // Code 3 adds an error line before the return value, yet the exit code checked below is still
    // 0: the library's code is logged and does not become the result of the run.
    const std::vector<Case> cases = {
        {"code 3",
         "filter_code=3\n",
         "",
         {{"PRINT", ""}, {"ERROR", "ImageFilterProcess error"}, {"DEBUG", "return value = 3"}}},
        {"no workers", "", "0", {{"PRINT", ""}, {"DEBUG", "return value = 0"}}},
        {"negative workers", "", "-3", {{"PRINT", ""}, {"DEBUG", "return value = 0"}}},
    };
    for (const Case& i : cases) {
        SCOPED_TRACE (i.mName);
        const FilterProject project (request ("A") + "," + request ("B"));
        project.control (i.mControl);
        if (!i.mWorkers.empty ())
            project.workers (STEP, i.mWorkers);
        const RunResult run = project.run ();
        EXPECT_EQ (run.mExitCode, 0) << run.mStderr;
        // Just the number of calls is checked, as the order is not fixed here when the worker
        // count is left unset. With 0 or -3 workers both images must still be filtered.
        EXPECT_EQ (project.calls_of ("TROV_ExecuteFilterHandle").size (), 2u);
        std::vector<LogLine> expected_tail = i.mEnd;
        expected_tail.insert (expected_tail.end (),
                              {{"WARN", "total time costs : *"}, {"INFO", "all done"}, {"PRINT", ""}});
        const std::vector<LogLine> log = run.stable_log ();
        // Guards the iterator arithmetic below, which would start before the beginning of a log
        // shorter than the expected tail.
        ASSERT_GE (log.size (), expected_tail.size ());
        EXPECT_EQ (std::vector<LogLine> (log.end () - expected_tail.size (), log.end ()), expected_tail);
        // Release must also happen after a failure code: one destroy call, and the unload as the
        // last call.
        EXPECT_EQ (project.call_names ().back (), "unload");
        EXPECT_EQ (project.calls_of ("TROV_DestroyFilterHandle").size (), 1u);
    }
}

// An empty array, a missing "images" key and an object in place of the array all mean zero
// requests. The object's member "A" must not be taken for a request.
TEST (ImageFilterRun, NoRequestsStillInitialisesAndAsksForTheCode) {
    for (const std::string& i :
         {std::string ("{\"images\":[]}"), std::string ("{}"), std::string ("{\"images\":{\"A\":{}}}")}) {
        SCOPED_TRACE (i);
        const FilterProject project;
        project.write ("extras/image-ROI.json", i);
        const RunResult run = project.run ();
        ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
        // The usual sequence without any execute call, so an empty list does not skip setting up
        // or releasing the filter.
        EXPECT_EQ (project.call_names (),
                   (std::vector<std::string>{"TROV_CreateFilterHandle", "TROV_InitFilterHandle", "TROV_GetFilterCode",
                                             "TROV_DestroyFilterHandle", "unload"}));
        EXPECT_TRUE (run.logged ({"DEBUG", "async processing 0"}));
        EXPECT_FALSE (run.logged_prefix ("DEBUG", "processing image ["));
        EXPECT_TRUE (run.logged ({"DEBUG", "return value = 0"}));
    }
}

// Failures outside the pass end the run: a null filter, no library, a
// library without the code entry, no request file.
TEST (ImageFilterRun, FailuresOutsideThePassEndTheRun) {
    // mSetUp spoils one thing in an otherwise working project, and mSign is a piece of text that
    // identifies the resulting failure.
    struct Case {
        std::string mName;
        std::function<void (const FilterProject&)> mSetUp;
        std::string mSign;
    };
    // The code entry is used last in a normal run, yet its absence must end the run before any
    // image is filtered, as the checks below require for all four cases.
    const std::vector<Case> cases = {
        {"null filter", [] (const FilterProject& p) { p.control ("create_filter=null\n"); }, "me.mP1 != nullptr"},
        {"no library", [] (const FilterProject& p) { fs::remove (p.current () / "libStereoRotCam.so"); },
         "/current/libStereoRotCam.so' failed"},
        {"no code entry", [] (const FilterProject& p) { p.standin ("no-filter-code"); },
         "function : TROV_GetFilterCode"},
        {"no request file", [] (const FilterProject& p) { fs::remove (p.project () / "extras/image-ROI.json"); },
         "dynamic_assert failed : "},
    };
    for (const Case& i : cases) {
        SCOPED_TRACE (i.mName);
        const FilterProject project (request ("A"));
        i.mSetUp (project);
        const RunResult run = project.run ();
        EXPECT_EQ (run.mExitCode, 1);
        // Both streams are joined, so a sign may turn up in either of them.
        EXPECT_NE ((run.mStdout + run.mStderr).find (i.mSign), std::string::npos) << run.mStdout << run.mStderr;
        EXPECT_TRUE (project.calls_of ("TROV_ExecuteFilterHandle").empty ());
        EXPECT_FALSE (run.logged_prefix ("WARN", "total time costs : "));
        // This error line marks a failure inside the pass, after which the run would go on; here
        // it must not appear.
        EXPECT_FALSE (run.logged ({"ERROR", "ImageFilterProcess error"}));
    }
}

// An id names two files, so it must be a plain file name that no earlier
// request has; otherwise the run ends before any image is filtered.
TEST (ImageFilterRun, IdsThatLeaveTheFolderOrRepeatAreRefused) {
    // One project serves all cases, so whatever a run leaves behind has to be reset in the loop
    // where it matters to the checks.
    const FilterProject project;
    const std::string in_request_file = " in " + project.working_path () + "extras/image-ROI.json";
    // The first case has a valid id before the bad one, and A must still not be filtered. The
    // empty id leaves nothing between the colon and " in", hence two spaces in that message. In
    // the last case B stands between the two A's, so comparing neighbours alone would miss the
    // repeat.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {request ("A") + "," + request ("../x"), "refused file name : ../x" + in_request_file},
        {request ("a/b"), "refused file name : a/b" + in_request_file},
        {request ("/etc/x"), "refused file name : /etc/x" + in_request_file},
        {request (".."), "refused file name : .." + in_request_file},
        {request (""), "refused file name : " + in_request_file},
        {request ("A") + "," + request ("B") + "," + request ("A"), "refused duplicate output : A" + in_request_file},
    };
    for (const auto& [images, error] : cases) {
        SCOPED_TRACE (images);
        project.requests (images);
        // Clears the calls recorded by the previous case, so the checks below see this run's calls
        // alone. Removing a file that does not exist is no error, which covers the first case.
        fs::remove (project.current () / "StereoRotCam.calls.log");
        const RunResult run = project.run ();
        EXPECT_EQ (run.mExitCode, 1);
        EXPECT_TRUE (run.logged ({"ERROR", error}));
        EXPECT_TRUE (project.calls_of ("TROV_InitFilterHandle").empty ());
        EXPECT_TRUE (project.calls_of ("TROV_ExecuteFilterHandle").empty ());
    }
}

} // namespace
} // namespace filter_test
