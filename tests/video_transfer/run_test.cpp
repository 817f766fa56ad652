// The video transfer step end to end through zorv-run: the frame, the full
// case with its calls, HDR file, links and manifest, the empty request,
// what stops a run before any conversion, the library's results, and both
// video steps on one project.

#include "video_transfer_run.hpp"

#include <gtest/gtest.h>

namespace video_transfer_test {
namespace {

// A plain video B, an HDR video A with four sources and C, whose "hdr" of 1
// is no flag.
const std::string RECORDS =
    "{\"name\":\"A\",\"hdr\":true,\"src1\":\"videos/a1.mp4\",\"src2\":\"videos/a2.mp4\",\"src3\":\"videos/a3.mp4\","
    "\"src4\":\"videos/a4.mp4\",\"dst1\":\"caches/videos/A.mp4\",\"dst4\":\"caches/videos/A.flv\"},"
    "{\"name\":\"B\",\"hdr\":false,\"src1\":\"videos/b1.mp4\",\"src2\":\"videos/b2.mp4\",\"src3\":\"videos/b3.mp4\"},"
    "{\"name\":\"C\",\"hdr\":1,\"src1\":\"videos/c1.mp4\"}";
// B comes before A, the reverse of the records, so the tests can tell request order from record
// order. The x of A is 2^32 + 1, which does not fit in 32 bits and reaches the library as 1. Its
// other region fields are absent and arrive as -1.
const std::string REQUESTS = "{\"name\":\"B\",\"x\":0,\"y\":0,\"width\":1920,\"height\":1080},"
                             "{\"name\":\"A\",\"x\":4294967297}";
// Covers the ways a value can be supplied: A has both, one of them as text; C has an unreadable
// "fov" and falls back to 7; B has no entry and gets 1 and 7; Z matches no record and leaves no
// trace in the output.
const std::string HDR_PARAMS = "{\"name\":\"A\",\"value\":\"0.5\",\"fov\":90},{\"name\":\"C\",\"value\":2,\"fov\":"
                               "\"abc\"},{\"name\":\"Z\",\"value\":9}";

// The fields of a call but its thread, which no two runs share.
std::map<std::string, std::string> without_thread (const TransferCall& call) {
    std::map<std::string, std::string> ret = call.mFields;
    ret.erase ("thread");
    // The entry name joins the fields under its own key, so a single map comparison checks which
    // function was called together with its arguments.
    ret["entry"] = call.mEntry;
    return ret;
}

TEST (VideoTransferRun, DisabledMakesNoFolderAndTrailingSeparatorIsDropped) {
    // An absent section and a null one both mean the step is switched off, and the run still ends
    // with exit code 0.
    for (const std::string& i : {std::string ("{}"), std::string ("{\"VideoTransferProcess\":null}")}) {
        SCOPED_TRACE (i);
        const ProjectFolder project;
        project.write ("caches/split_data.json", i);
        const RunResult result = project.run ();
        EXPECT_EQ (result.mExitCode, 0) << result.mStderr;
        // The asterisks replace build time and durations, which differ between runs. Everything
        // else in the log has to match line by line, including the empty PRINT lines at both ends.
        EXPECT_EQ (result.stable_log (), (std::vector<LogLine>{{"PRINT", ""},
                                                               {"INFO", "VideoTransferProcess:"},
                                                               {"INFO", "BUILD-TIME = *"},
                                                               {"WARN", "in scan07 (" + project.working_path () + ")"},
                                                               {"WARN", "skip VideoTransferProcess"},
                                                               {"WARN", "total time costs : *"},
                                                               {"INFO", "all done"},
                                                               {"PRINT", ""}}));
        // The caches folder was made by the test and the log by the run. A results folder here
        // would mean that the step created its folders before checking whether it was enabled.
        EXPECT_EQ (folder_names (project.project ()), (std::vector<std::string>{"caches", "console.log"}));
        EXPECT_TRUE (project.transfer_calls ().empty ());
    }
    // A folder named with a trailing separator, as a shell completes it, is
    // the folder itself.
    const ProjectFolder project;
    project.prepare (RECORDS, REQUESTS, HDR_PARAMS);
    RunOptions options;
    options.mCurrent = project.current ();
    // Goes through run_step directly, since the path has to carry the extra slash. The working
    // path in the log must still match the one the fixture reports for the same folder.
    const RunResult result = run_step ("VideoTransferProcess", project.project ().string () + "/", options);
    EXPECT_EQ (result.mExitCode, 0) << result.mStderr;
    EXPECT_TRUE (result.logged ({"WARN", "in scan07 (" + project.working_path () + ")"}));
    EXPECT_TRUE (project.exists ("caches/videos/videos_hdr_param.json"));
}

TEST (VideoTransferRun, RequestedVideosAreConvertedFiledAndListed) {
    const ProjectFolder project;
    project.prepare (RECORDS, REQUESTS, HDR_PARAMS);
    const RunResult result = project.run ();
    ASSERT_EQ (result.mExitCode, 0) << result.mStderr;
    const std::string w = project.working_path ();
    // This order is part of the expected behaviour. Records, requests and parameters are read
    // before the library is loaded, conversions follow, and the parameter file is written after
    // them because the library may change its values. Filing and the manifest come last, so a
    // failure leaves the later outputs unwritten.
    EXPECT_EQ (result.stable_log (), (std::vector<LogLine>{
                                         {"PRINT", ""},
                                         {"INFO", "VideoTransferProcess:"},
                                         {"INFO", "BUILD-TIME = *"},
                                         {"WARN", "in scan07 (" + w + ")"},
                                         {"INFO", "ACT_mWorkingPath"},
                                         {"INFO", "CON_mStitchDataJson"},
                                         {"INFO", "CON_mVideoTransferJson"},
                                         {"INFO", "CON_mStitchData"},
                                         {"INFO", "CON_mVideoStitchFileMappingSet"},
                                         {"INFO", "CON_mVideoTransferData"},
                                         {"INFO", "CON_mVideoTransferDataFile"},
                                         {"INFO", "CON_mSettingXml"},
                                         {"INFO", "CON_mVideosHDRParamsOldJson"},
                                         {"INFO", "SUB_mVideoStitchFovParam"},
                                         {"INFO", "CON_mSetting"},
                                         {"INFO", "VAR_mVideoStitchHdrParam"},
                                         {"INFO", "CON_mVideoTransferHandle"},
                                         {"INFO", "ACT_mVideoTransfer"},
                                         {"DEBUG", "async processing 2"},
                                         {"DEBUG", "processing [B]"},
                                         {"DEBUG", "processing [A] with hdr"},
                                         {"WARN", "time costs : *"},
                                         {"INFO", "ACT_mVideosHDRParamsJson"},
                                         {"INFO", "CON_mEnumVideoStitchFile"},
                                         {"INFO", "ACT_mResultsVideosDire"},
                                         {"INFO", "ACT_mUploadPart10Json"},
                                         {"WARN", "total time costs : *"},
                                         {"INFO", "all done"},
                                         {"PRINT", ""},
                                     }));
    const std::vector<TransferCall> calls = project.transfer_calls ();
    // Stops here on a wrong count, because both calls are indexed below.
    ASSERT_EQ (calls.size (), 2u);
    const std::string cv = w + "caches/videos/";
    // B has no HDR flag, so the entry without src4 is used. In "1->1.25" the left number is the
    // default handed in, and the right one is the value that ends up in the parameter file. The
    // fov stays at its default of 7. An in_flight of 1 means that no other call was running at the
    // time.
    EXPECT_EQ (without_thread (calls[0]), (std::map<std::string, std::string>{{"entry", "TROV_VideoTransfer"},
                                                                              {"src3", w + "videos/b3.mp4"},
                                                                              {"src1", w + "videos/b1.mp4"},
                                                                              {"src2", w + "videos/b2.mp4"},
                                                                              {"out_mp4", cv + "B.mp4"},
                                                                              {"out_flv", cv + "B.flv"},
                                                                              {"out_ios_mp4", cv + "B-ios.mp4"},
                                                                              {"x", "0"},
                                                                              {"y", "0"},
                                                                              {"width", "1920"},
                                                                              {"height", "1080"},
                                                                              {"hdr_value", "1->1.25"},
                                                                              {"fov", "7->7"},
                                                                              {"in_flight", "1"}}));
    // The HDR entry takes src4 as well. The requested x of 4294967297 arrives as 1, its low 32
    // bits, and the absent region fields arrive as -1. The text "0.5" was read as a number and
    // leaves the call as 0.75. The dst1 and dst4 fields of the record do not decide the outputs;
    // those are composed from the name.
    EXPECT_EQ (without_thread (calls[1]), (std::map<std::string, std::string>{{"entry", "TROV_VideoTransferHDR"},
                                                                              {"src3", w + "videos/a3.mp4"},
                                                                              {"src4", w + "videos/a4.mp4"},
                                                                              {"src1", w + "videos/a1.mp4"},
                                                                              {"src2", w + "videos/a2.mp4"},
                                                                              {"out_mp4", cv + "A.mp4"},
                                                                              {"out_flv", cv + "A.flv"},
                                                                              {"out_ios_mp4", cv + "A-ios.mp4"},
                                                                              {"x", "1"},
                                                                              {"y", "-1"},
                                                                              {"width", "-1"},
                                                                              {"height", "-1"},
                                                                              {"hdr_value", "0.5->0.75"},
                                                                              {"fov", "90->90"},
                                                                              {"in_flight", "1"}}));
    // One worker, never the host's own thread.
    EXPECT_EQ (calls[0].field ("thread"), calls[1].field ("thread"));
    EXPECT_EQ (calls[0].field ("thread").rfind ("worker:", 0), 0u);
    // Written in record order A, B, C and not in request order. C was never requested but is
    // listed all the same, with its input value 2 and the default fov 7 in place of "abc". A and B
    // carry the values changed during their conversions.
    EXPECT_EQ (project.read ("caches/videos/videos_hdr_param.json"),
               hdr_param_file ({{"A", "0.75", "90"}, {"B", "1.25", "7"}, {"C", "2", "7"}}));
    // Request order, with mp4 before flv for each video and the parameter file last. The manifest
    // must keep this order.
    const std::vector<std::string> delivered = {"B.mp4", "B.flv", "A.mp4", "A.flv", "videos_hdr_param.json"};
    // The folder listing comes sorted by name, so it is compared with a sorted copy while the
    // original order is kept for the manifest check.
    std::vector<std::string> sorted = delivered;
    std::sort (sorted.begin (), sorted.end ());
    EXPECT_EQ (folder_names (project.project () / "results/videos"), sorted);
    // The same inode means that the result is a hard link to the cached file and not a copy, so
    // both names share one content.
    for (const std::string& i : delivered)
        EXPECT_TRUE (same_inode (project.project () / "caches/videos" / i, project.project () / "results/videos" / i))
            << i;
    // The iOS output stays in the caches: it is converted but neither filed nor listed.
    EXPECT_TRUE (project.exists ("caches/videos/A-ios.mp4"));
    EXPECT_EQ (project.read ("caches/upload.part10.json"), video_manifest (delivered, 20));
}

// Sources are passed as composed, without a check: an HDR record without
// "src4" passes the bare working path.
TEST (VideoTransferRun, EmptySourcePassesTheWorkingPath) {
    const ProjectFolder project;
    // Just src3 is given. The empty object text for the parameters supplies no values, so defaults
    // apply.
    project.prepare ("{\"name\":\"H\",\"hdr\":true,\"src3\":\"h3\"}", "{\"name\":\"H\"}", "{}");
    ASSERT_EQ (project.run ().mExitCode, 0);
    const std::vector<TransferCall> calls = project.transfer_calls ();
    ASSERT_EQ (calls.size (), 1u);
    EXPECT_EQ (calls[0].mEntry, "TROV_VideoTransferHDR");
    // The given source becomes the working path plus "h3". The three absent ones are empty
    // strings, and joining an empty string to the working path leaves the path alone, for src1 and
    // src2 just as for src4.
    EXPECT_EQ ((std::vector<std::string>{calls[0].field ("src3"), calls[0].field ("src4"), calls[0].field ("src1"),
                                         calls[0].field ("src2")}),
               (std::vector<std::string>{project.working_path () + "h3", project.working_path (),
                                         project.working_path (), project.working_path ()}));
}

// Nothing requested: the library is loaded all the same, nothing is filed,
// and every stitched video is written with its input or default values.
TEST (VideoTransferRun, NoRequestsFileNothingButTheParameters) {
    const ProjectFolder project;
    // The empty request text yields no conversions. A has an infinite value and B a fov with more
    // digits than the output keeps, so this input also tests how numbers are written.
    project.prepare (RECORDS, "", "{\"name\":\"A\",\"value\":\"inf\",\"fov\":45},{\"name\":\"B\",\"fov\":1.2345678}");
    const RunResult result = project.run ();
    ASSERT_EQ (result.mExitCode, 0) << result.mStderr;
    EXPECT_TRUE (result.logged ({"INFO", "CON_mVideoTransferHandle"}));
    EXPECT_TRUE (result.logged ({"DEBUG", "async processing 0"}));
    // The timing line appears even when there was nothing to convert.
    EXPECT_TRUE (result.logged_prefix ("WARN", "time costs : "));
    EXPECT_TRUE (project.transfer_calls ().empty ());
    // Infinity has no JSON form and is written as null. 1.2345678 comes out with six significant
    // digits as 1.23457. No call changed anything, so the remaining numbers are inputs or the
    // defaults 1 and 7.
    EXPECT_EQ (project.read ("caches/videos/videos_hdr_param.json"),
               hdr_param_file ({{"A", "null", "45"}, {"B", "1", "1.23457"}, {"C", "1", "7"}}));
    // The parameter file exists in the caches, yet it is not filed when no video was converted.
    EXPECT_TRUE (folder_names (project.project () / "results/videos").empty ());
    // The manifest is still written, with an empty list and CRLF line ends.
    EXPECT_EQ (project.read ("caches/upload.part10.json"), crlf_lines ({"{", "\t\"upload\":[", "\t]", "}"}));
}

// Each stops the run before any conversion; the library is loaded only
// where the run gets that far.
TEST (VideoTransferRun, RunStopsBeforeAnyConversion) {
    struct Case {
        std::string mName;
        std::string mRecords;
        std::string mRequests;
        // Empty: no HDR input file at all.
        std::string mHdrParams;
        // Chooses the library the run finds: a complete one, none at all, or one that lacks the
        // HDR function.
        Library mLibrary;
        // The INFO line of the step that was under way when the run stopped. It pins down how far
        // the run got.
        std::string mLastInfo;
        // Expected ERROR lines in order. Path marks are filled in per run, and the loader's own
        // lines are added in the loop.
        std::vector<LogLine> mErrors;
        // Start of the failed condition as printed on stderr. When empty, the check covers just
        // the fixed text before it.
        std::string mCondition;
    };
    // Each run has its own folders: "{W}" stands for its working path and
    // "{C}" for its current directory.
    const std::string rq = " in {W}extras/required_videos.json";
    const std::string sd = " in {W}caches/stitch_data.json";
    // Two records whose outputs collide: the iOS output of A is A-ios.mp4, which is also the plain
    // mp4 of the record named A-ios.
    const std::string ab = "{\"name\":\"A\",\"src1\":\"a1\"},{\"name\":\"A-ios\"}";
    // Name matching is case-sensitive, so "a" does not find A. The suffix cases request the
    // colliding pair in both orders, and the second request is refused each time. Bad source paths
    // are refused while the records are read, even though D is never requested:
    // "videos/../../x.mp4" goes down one folder and up two, ending above the project. Library
    // failures come last, after the input has passed.
    for (const Case& i : std::vector<Case>{
             {"unmatched",
              RECORDS,
              "{\"name\":\"a\"}",
              "{}",
              Library::STANDIN,
              "CON_mVideoTransferDataFile",
              {{"ERROR", "refused value : name = a" + rq}},
              "ix != VAR_NONE"},
             {"no HDR input",
              RECORDS,
              REQUESTS,
              "",
              Library::STANDIN,
              "CON_mVideosHDRParamsOldJson",
              {{"ERROR", "missing file : {W}extras/videos_hdr_param.json"}},
              ""},
             {"twice",
              ab,
              "{\"name\":\"A\"},{\"name\":\"A\"}",
              "{}",
              Library::STANDIN,
              "CON_mVideoTransferDataFile",
              {{"ERROR", "refused duplicate output : A.mp4" + rq}},
              ""},
             {"suffix after",
              ab,
              "{\"name\":\"A\"},{\"name\":\"A-ios\"}",
              "{}",
              Library::STANDIN,
              "CON_mVideoTransferDataFile",
              {{"ERROR", "refused duplicate output : A-ios.mp4" + rq}},
              ""},
             {"suffix before",
              ab,
              "{\"name\":\"A-ios\"},{\"name\":\"A\"}",
              "{}",
              Library::STANDIN,
              "CON_mVideoTransferDataFile",
              {{"ERROR", "refused duplicate output : A-ios.mp4" + rq}},
              ""},
             {"slash",
              "{\"name\":\"a/b\"}",
              "{\"name\":\"a/b\"}",
              "{}",
              Library::STANDIN,
              "CON_mVideoTransferDataFile",
              {{"ERROR", "refused file name : a/b.mp4" + rq}},
              ""},
             {"backslash",
              "{\"name\":\"a\\\\b\"}",
              "{\"name\":\"a\\\\b\"}",
              "{}",
              Library::STANDIN,
              "CON_mVideoTransferDataFile",
              {{"ERROR", "refused file name : a\\b.mp4" + rq}},
              ""},
             {"absolute source",
              RECORDS + ",{\"name\":\"D\",\"src4\":\"/etc/passwd\"}",
              REQUESTS,
              "{}",
              Library::STANDIN,
              "CON_mStitchData",
              {{"ERROR", "refused path : /etc/passwd" + sd}},
              ""},
             {"climbing source",
              RECORDS + ",{\"name\":\"D\",\"src2\":\"videos/../../x.mp4\"}",
              "",
              "{}",
              Library::STANDIN,
              "CON_mStitchData",
              {{"ERROR", "refused path : videos/../../x.mp4" + sd}},
              ""},
             {"no library",
              RECORDS,
              "",
              "{}",
              Library::NONE,
              "CON_mVideoTransferHandle",
              {{"ERROR", "loading '{C}/libStitch.so' failed"}},
              ""},
             {"no HDR entry",
              RECORDS,
              REQUESTS,
              "{}",
              Library::NO_TRANSFER_HDR,
              "CON_mVideoTransferHandle",
              {{"ERROR", "function : TROV_VideoTransferHDR"}},
              ""},
         }) {
        SCOPED_TRACE (i.mName);
        const ProjectFolder project (i.mLibrary);
        project.prepare (i.mRecords, i.mRequests, i.mHdrParams);
        // An empty text marks the case without an input file, so the file is removed after
        // prepare. Otherwise the run might meet an empty file and fail for another reason.
        if (i.mHdrParams.empty ())
            fs::remove (project.project () / "extras/videos_hdr_param.json");
        // The library lies in the project, where it is not looked for.
        fs::copy_file (BIN_DIR / "libStitch.so", project.project () / "libStitch.so");
        const RunResult result = project.run ();
        EXPECT_EQ (result.mExitCode, 1);
        // A search from position 0 that must return 0 is a prefix test, so whatever follows the
        // condition on stderr does not matter.
        EXPECT_EQ (result.mStderr.rfind ("dynamic_assert failed : " + i.mCondition, 0), 0u) << result.mStderr;
        // Guards the call to back(), which is undefined on an empty list.
        ASSERT_FALSE (result.info_lines ().empty ());
        EXPECT_EQ (result.info_lines ().back (), i.mLastInfo);
        std::vector<LogLine> errors;
        for (const LogLine& k : result.mLog) {
            // What follows "Error = " is the system loader's own code and text, which varies
            // between machines, so it is cut to the fixed start. Other errors are compared in
            // full.
            if (k.mLevel == "ERROR")
                errors.push_back (k.mMessage.rfind ("Error = ", 0) == 0 ? LogLine{"ERROR", "Error = "} : k);
        }
        // A copy, because the case is const and the marks are replaced by paths of this run's own
        // project.
        std::vector<LogLine> expected = i.mErrors;
        for (LogLine& k : expected) {
            for (const auto& [mark, text] :
                 {std::pair ("{W}", project.working_path ()), std::pair ("{C}", project.current ().string ())}) {
                // Replaces one occurrence of each mark, which is enough because no expected
                // message repeats one. The 3 in the replacement is the length of "{W}" and of
                // "{C}".
                const std::size_t position = k.mMessage.find (mark);
                if (position != std::string::npos)
                    k.mMessage.replace (position, 3, text);
            }
        }
        // The loader's code and text come first when it fails to load, next
        // when it fails to link.
        if (i.mLibrary == Library::NONE)
            expected.insert (expected.begin (), LogLine{"ERROR", "Error = "});
        if (i.mLibrary == Library::NO_TRANSFER_HDR)
            expected.push_back (LogLine{"ERROR", "Error = "});
        EXPECT_EQ (errors, expected);
        EXPECT_TRUE (project.transfer_calls ().empty ());
        // The parameter file is written after the conversions, so its absence confirms that the
        // run never got past them.
        EXPECT_FALSE (project.exists ("caches/videos/videos_hdr_param.json"));
    }
}

// The result is not read; an output the library leaves out shows only when
// filing, and an exception from the library ends the run.
TEST (VideoTransferRun, WhatTheLibraryDoesDecidesTheFiling) {
    struct Case {
        std::string mControl;
        int mExitCode;
        // Names in sorted order, as the folder listing returns them, and not in filing order.
        std::vector<std::string> mResults;
        bool mHdrFile;
    };
    // A result of -1 changes nothing. With B.flv left out, both conversions finish and the
    // parameter file is written; filing then links B.mp4, stops at B.flv and never reaches the
    // files of A. An exception on B.mp4, the first output, ends the run before the parameter file
    // and before any filing.
    for (const Case& i : std::vector<Case>{
             {"transfer_code=-1\n", 0, {"A.flv", "A.mp4", "B.flv", "B.mp4", "videos_hdr_param.json"}, true},
             {"fail_write=B.flv\n", 1, {"B.mp4"}, true},
             {"throw_on=B.mp4\n", 1, {}, false},
         }) {
        SCOPED_TRACE (i.mControl);
        const ProjectFolder project;
        project.prepare (RECORDS, REQUESTS, HDR_PARAMS);
        // Has to be in place before the run, since it steers what the library does during it.
        project.control (i.mControl);
        // Left by an earlier run: never filed as this run's.
        project.write ("caches/videos/B.flv", "old");
        const RunResult result = project.run ();
        EXPECT_EQ (result.mExitCode, i.mExitCode) << result.mStderr;
        EXPECT_EQ (folder_names (project.project () / "results/videos"), i.mResults);
        EXPECT_EQ (project.exists ("caches/videos/videos_hdr_param.json"), i.mHdrFile);
        // The manifest is written after filing, so it exists for successful runs alone.
        EXPECT_EQ (project.exists ("caches/upload.part10.json"), i.mExitCode == 0);
        if (i.mControl.rfind ("fail_write", 0) == 0) {
            ASSERT_FALSE (result.mLog.empty ());
            // The old B.flv placed above must not satisfy the check: the file counts as missing
            // although an earlier one lay at that path before the run.
            EXPECT_EQ (result.mLog.back (),
                       (LogLine{"ERROR", "missing file : " + project.working_path () + "caches/videos/B.flv"}));
        }
        if (i.mControl.rfind ("throw_on", 0) == 0) {
            // The timing line is logged after the last conversion, so an exception skips it. The
            // single recorded call shows that A was not attempted after B failed.
            EXPECT_FALSE (result.logged_prefix ("WARN", "time costs : "));
            EXPECT_EQ (project.transfer_calls ().size (), 1u);
            EXPECT_FALSE (result.mStderr.empty ());
        }
    }
}

// Both video steps write the one manifest: the last one's entries stay,
// and the other step's results remain filed.
TEST (VideoTransferRun, LastVideoStepLeavesTheOnlyManifest) {
    // Runs both orders, so the outcome depends on which step came last and not on which step it
    // is.
    for (const bool transfer_last : {true, false}) {
        SCOPED_TRACE (transfer_last);
        const ProjectFolder project;
        // Prepares the transfer input first. The split data written next enables both steps in one
        // file, and each run below executes the one step named for it.
        project.prepare (RECORDS, REQUESTS, HDR_PARAMS);
        // The overlay step's request on the same project.
        project.split_data ("\"VideoTransferProcess\":{},\"VideoROIProcess\":{}");
        project.write ("extras/video-ROI.json",
                       "{\"name\":\"clip\",\"panoId\":\"p1\",\"rect\":{\"leftBottom\":{\"x\":0.9,\"y\":0.2},"
                       "\"rightTop\":{\"x\":0.1,\"y\":0.6}}}");
        std::vector<uchar> png;
        // The image is encoded as PNG although the file it goes into is named .jpg.
        cv::imencode (".png", video_roi_test::gradient_panorama (100, 50), png);
        project.write ("extras/p1.jpg", std::string (png.begin (), png.end ()));
        RunOptions options;
        options.mCurrent = project.current ();
        // The helper folder comes first in PATH, so programs found there win over those of the
        // same name in the system folders.
        options.mEnvironment = {{"PATH", video_roi_test::STANDIN_DIR.string () + ":/usr/bin:/bin"}};
        // Both steps are wrapped in lambdas so that nothing runs until the two assertions below
        // call them in the order under test. The overlay needs the prepared environment, while the
        // transfer uses the fixture's own run.
        const auto overlay = [&] () { return run_step ("VideoROIProcess", project.project (), options).mExitCode; };
        const auto transfer = [&] () { return project.run ().mExitCode; };
        // Each assertion evaluates one branch, so exactly one step runs per line. The first must
        // succeed before the second starts.
        ASSERT_EQ (transfer_last ? overlay () : transfer (), 0);
        ASSERT_EQ (transfer_last ? transfer () : overlay (), 0);
        // The second step replaces the manifest and does not add to it: no entry of the first step
        // is left in either order.
        EXPECT_EQ (project.read ("caches/upload.part10.json"),
                   transfer_last ? video_manifest ({"B.mp4", "B.flv", "A.mp4", "A.flv", "videos_hdr_param.json"}, 20)
                                 : video_manifest ({"clip.mp4", "clip.flv"}, 19));
        // The folder holds the files of both steps whichever ran last, so neither step may clear
        // results/videos before filing its own.
        EXPECT_EQ (folder_names (project.project () / "results/videos"),
                   (std::vector<std::string>{"A.flv", "A.mp4", "B.flv", "B.mp4", "clip.flv", "clip.mp4",
                                             "videos_hdr_param.json"}));
    }
}

} // namespace
} // namespace video_transfer_test
