// The transfer step on a project folder that came from outside: links and
// named pipes where it reads, where the library reads or writes and where
// it files, a results folder linked into the cache, a folder it may not
// write, names that are not UTF-8 and names too long for what they
// become. Each refusal names the file and the problem, comes before any
// conversion where it can, and nothing outside the project is touched.

#include "video_transfer_run.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace video_transfer_test {
namespace {

using video_roi_test::video_sentinel;

// HDR video A with four sources, plain video B with two and a "src4" that
// its entry is never handed.
const std::string RECORDS =
    "{\"name\":\"A\",\"hdr\":true,\"src1\":\"videos/a1.mp4\",\"src2\":\"videos/a2.mp4\",\"src3\":\"videos/a3.mp4\","
    "\"src4\":\"videos/a4.mp4\"},"
    "{\"name\":\"B\",\"src1\":\"videos/b1.mp4\",\"src3\":\"videos/b3.mp4\",\"src4\":\"videos/b4.mp4\"}";
const std::string REQUESTS = "{\"name\":\"A\"},{\"name\":\"B\"}";

// Every source there as a plain file.
void prepare_sources (const ProjectFolder& project) {
    project.prepare (RECORDS, REQUESTS, "");
    for (const std::string i : {"a1", "a2", "a3", "a4", "b1", "b3", "b4"})
        project.write ("videos/" + i + ".mp4", "source " + i);
}

// Nothing was converted, written into the cache or filed.
void expect_nothing_delivered (const ProjectFolder& project) {
    EXPECT_TRUE (project.transfer_calls ().empty ());
    EXPECT_FALSE (project.exists ("caches/videos/videos_hdr_param.json"));
    EXPECT_FALSE (project.exists ("caches/upload.part10.json"));
    // A results folder linked outside is the sentinel's to check.
    if (!fs::is_symlink (project.project () / "results/videos")) {
        EXPECT_TRUE (folder_names (project.project () / "results/videos").empty ());
    }
}

// Each is refused before the library is first called: the step reads,
// hands the library or files nothing through a link that leaves the
// project, and never waits on a pipe.
TEST (VideoTransferHostile, LinksAndPipesAreRefusedBeforeAnyConversion) {
    struct Case {
        std::string mName;
        std::function<void (const ProjectFolder&, const fs::path&)> mSetup;
        std::string mError;
    };
    for (const Case& i : std::vector<Case>{
             {"request a pipe", pipe_setup ("extras/required_videos.json"),
              "not a regular file : W/extras/required_videos.json"},
             {"request linked outside", relative_link_setup ("extras/required_videos.json", "request.json"),
              "outside the project : W/extras/required_videos.json"},
             {"HDR input linked outside", relative_link_setup ("extras/videos_hdr_param.json", "request.json"),
              "outside the project : W/extras/videos_hdr_param.json"},
             {"output linked to a file outside", relative_link_setup ("caches/videos/B.mp4", "secret.txt"),
              "not a regular file : W/caches/videos/B.mp4"},
             // Nothing is there yet: the library would create the file
             // outside through it.
             {"unlisted output linked to nothing outside", relative_link_setup ("caches/videos/A-ios.mp4", "created"),
              "not a regular file : W/caches/videos/A-ios.mp4"},
             {"source linked outside", relative_link_setup ("videos/b1.mp4", "secret.txt"),
              "outside the project : W/videos/b1.mp4"},
             {"HDR source a pipe", pipe_setup ("videos/a4.mp4"), "not a regular file : W/videos/a4.mp4"},
             {"output folder linked outside", relative_link_setup ("caches/videos", ""),
              "outside the project : W/caches/videos"},
             {"results folder linked outside", relative_link_setup ("results/videos", ""),
              "outside the project : W/results/videos"},
         }) {
        SCOPED_TRACE (i.mName);
        const ProjectFolder project;
        prepare_sources (project);
        fs::create_directories (project.project () / "caches/videos");
        const Sentinel sentinel = video_sentinel (project.root ());
        i.mSetup (project, sentinel.folder ());
        const RunResult result = project.run ();
        expect_assertion_refused (result, "", {{"ERROR", i.mError}}, project.working_path ());
        EXPECT_FALSE (result.logged ({"INFO", "ACT_mVideoTransfer"}));
        expect_nothing_delivered (project);
        sentinel.expect_untouched ();
    }
}

// A source that names an output of the run (of its own conversion or
// another's, spelt as it is or otherwise), or is another name of one, would
// be erased before the library reads it: it is refused before anything is
// erased. A source that its entry is never handed is no input.
TEST (VideoTransferHostile, SourcesThatAreOutputsOfTheRunAreRefused) {
    struct Case {
        std::string mName;
        std::string mFrom;
        std::string mTo;
        // Empty when the run goes through.
        std::string mRefused;
    };
    for (const Case& i : std::vector<Case>{
             {"another conversion's output", "videos/b1.mp4", "caches/videos/A.mp4", "caches/videos/A.mp4"},
             {"its own output spelt another way", "videos/a2.mp4", "caches/videos/./A-ios.mp4",
              "caches/videos/./A-ios.mp4"},
             {"a hard link", "", "", "videos/b3.mp4"},
             {"a source never handed over", "videos/b4.mp4", "caches/videos/B.mp4", ""},
         }) {
        SCOPED_TRACE (i.mName);
        const ProjectFolder project;
        std::string records = RECORDS;
        if (!i.mFrom.empty ())
            records.replace (records.find (i.mFrom), i.mFrom.size (), i.mTo);
        project.prepare (records, REQUESTS, "");
        for (const std::string k : {"a1", "a2", "a3", "a4", "b1", "b3", "b4"})
            project.write ("videos/" + k + ".mp4", "source " + k);
        project.write ("caches/videos/B.flv", "old video");
        if (i.mFrom.empty ()) {
            fs::remove (project.project () / "videos/b3.mp4");
            fs::create_hard_link (project.project () / "caches/videos/B.flv", project.project () / "videos/b3.mp4");
        }
        const RunResult result = project.run ();
        if (i.mRefused.empty ()) {
            EXPECT_EQ (result.mExitCode, 0) << result.mStdout;
            continue;
        }
        expect_refusal_last (result, "refused path : " + i.mRefused + " in " + project.working_path () +
                                         "caches/stitch_data.json");
        expect_nothing_delivered (project);
        EXPECT_EQ (project.read ("caches/videos/B.flv"), "old video");
    }
}

// Each request file that is missing or no JSON is named, with the place
// where the text went wrong, before any conversion.
TEST (VideoTransferHostile, RequestFilesThatAreMissingOrNoJsonAreNamed) {
    struct Case {
        std::string mFile;
        std::string mText;
        std::string mLastInfo;
        std::string mError;
    };
    for (const Case& i : std::vector<Case>{
             {"extras/required_videos.json", "", "CON_mVideoTransferJson",
              "missing file : W/extras/required_videos.json"},
             {"extras/required_videos.json", "{\"required_videos\":[", "CON_mVideoTransferJson",
              "not valid JSON : W/extras/required_videos.json : line 1, column 21 : expected a value"},
             {"extras/videos_hdr_param.json", "{\"hdr_param\":[}", "CON_mVideosHDRParamsOldJson",
              "not valid JSON : W/extras/videos_hdr_param.json : line 1, column 15 : expected a value"},
         }) {
        SCOPED_TRACE (i.mError);
        const ProjectFolder project;
        prepare_sources (project);
        fs::remove (project.project () / i.mFile);
        if (!i.mText.empty ())
            project.write (i.mFile, i.mText);
        const RunResult result = project.run ();
        EXPECT_EQ (result.mExitCode, 1);
        expect_last_lines (result, {{"INFO", i.mLastInfo}, {"PRINT", ""}, {"ERROR", i.mError}},
                           project.working_path ());
        expect_nothing_delivered (project);
    }
}

// A requested video that no stitched video has is named, in the request,
// before any conversion: names are matched exactly, letter case included.
TEST (VideoTransferHostile, RequestedVideoThatNoRecordHasIsNamed) {
    for (const auto& [requests, name] : std::vector<std::pair<std::string, std::string>>{
             {"{\"name\":\"a\"}", "a"},
             {"{\"name\":\"A\"},{\"name\":\"C\"}", "C"},
             {"{\"name\":\"B\\u00C4\"}", "B\xC3\x84"},
             {"{\"x\":0}", ""},
         }) {
        SCOPED_TRACE (requests);
        const ProjectFolder project;
        prepare_sources (project);
        project.write ("extras/required_videos.json", "{\"required_videos\":[" + requests + "]}");
        const RunResult result = project.run ();
        expect_assertion_refused (result, "ix != VAR_NONE : at ",
                                  {{"INFO", "CON_mVideoTransferDataFile"},
                                   {"PRINT", ""},
                                   {"ERROR", "refused value : name = " + name + " in W/extras/required_videos.json"}},
                                  project.working_path ());
        expect_nothing_delivered (project);
        EXPECT_TRUE (folder_names (project.project () / "caches/videos").empty ());
    }
}

// A writer buffer so large that it cannot be allocated is named with the
// file it was for and the setting; the videos converted so far are not
// filed.
TEST (VideoTransferHostile, WriterBufferTooLargeToAllocateIsNamed) {
    // The sanitizer's allocator then fails the allocation as the system's
    // does, instead of ending the program.
    const std::string allocator_options = asan_options_with ("allocator_may_return_null=1");
    for (const std::string i : {"9223372036854775807", "4611686018427387904"}) {
        SCOPED_TRACE (i);
        const ProjectFolder project;
        prepare_sources (project);
        project.write ("setting.xml", "<_Quorlane><VideoTransferProcess><mFileWriterBufferSize v=\"" + i +
                                          "\"/></VideoTransferProcess></_Quorlane>");
        RunOptions options;
        options.mCurrent = project.current ();
        options.mEnvironment = {{"ASAN_OPTIONS", allocator_options}};
        const RunResult result = run_step ("VideoTransferProcess", project.project (), options);
        EXPECT_EQ (result.mExitCode, 1);
        // The sanitizer may say so first.
        EXPECT_NE (result.mStderr.find ("dynamic_assert failed : r2x != nullptr : at "), std::string::npos)
            << result.mStderr;
        expect_last_lines (
            result,
            {{"ERROR", "file not saved : W/caches/videos/videos_hdr_param.json : mFileWriterBufferSize (" + i +
                           " bytes) too large to allocate"}},
            project.working_path ());
        EXPECT_FALSE (project.exists ("caches/videos/videos_hdr_param.json"));
        EXPECT_FALSE (project.exists ("caches/upload.part10.json"));
        EXPECT_TRUE (folder_names (project.project () / "results/videos").empty ());
    }
}

// Links that the step does not follow out of the project are no refusal:
// a source linked to another file of the project, a source that the plain
// entry is never handed, and a results folder that is the cache itself,
// where filing links each video onto itself and leaves no temporary name.
TEST (VideoTransferHostile, LinksThatStayInsideOrGoUnusedAreAccepted) {
    const ProjectFolder project;
    prepare_sources (project);
    const Sentinel sentinel = video_sentinel (project.root ());
    project.write ("other/a1.mp4", "source a1");
    relative_link_at (project.project () / "videos/a1.mp4", project.project () / "other/a1.mp4");
    relative_link_at (project.project () / "videos/b4.mp4", sentinel.folder () / "secret.txt");
    fs::create_directories (project.project () / "caches/videos");
    link_at (project.project () / "results/videos", "../caches/videos");
    const RunResult result = project.run ();
    ASSERT_EQ (result.mExitCode, 0) << result.mStderr;
    EXPECT_EQ (project.transfer_calls ().size (), 2u);
    EXPECT_EQ (folder_names (project.project () / "caches/videos"),
               (std::vector<std::string>{"A-ios.mp4", "A.flv", "A.mp4", "B-ios.mp4", "B.flv", "B.mp4",
                                         "videos_hdr_param.json"}));
    EXPECT_EQ (project.read ("caches/videos/B.mp4").rfind ("TROV_VideoTransfer\t", 0), 0u);
    EXPECT_EQ (project.read ("caches/upload.part10.json"),
               video_manifest ({"A.mp4", "A.flv", "B.mp4", "B.flv", "videos_hdr_param.json"}, 20));
    sentinel.expect_untouched ();
}

// A user who may not write the cache learns which file was not saved, or
// which earlier output could not be cleared, and nothing old is filed.
TEST (VideoTransferHostile, UnwritableCacheIsNamedAndNothingOldIsFiled) {
    if (const std::string& blocked = unprivileged_run_blocked (); !blocked.empty ())
        GTEST_SKIP () << blocked;
    struct Case {
        bool mOldOutputs;
        std::string mError;
        bool mConverted;
    };
    for (const Case& i : std::vector<Case>{
             {true, "stale result not erased : W/caches/videos/A.mp4 : Permission denied", false},
             {false, "file not saved : W/caches/videos/videos_hdr_param.json : Permission denied", true},
         }) {
        SCOPED_TRACE (i.mError);
        const ProjectFolder project;
        prepare_sources (project);
        fs::create_directories (project.project () / "caches/videos");
        fs::create_directories (project.project () / "results/videos");
        if (i.mOldOutputs) {
            for (const std::string k : {"A.mp4", "A.flv", "A-ios.mp4", "B.mp4", "B.flv", "B-ios.mp4"})
                project.write ("caches/videos/" + k, "old");
        }
        open_to_everyone (project.root ());
        if (!make_read_only (project.project () / "caches/videos"))
            GTEST_SKIP () << "this user writes a read-only folder all the same";
        RunOptions options;
        options.mCurrent = project.current ();
        options.mUnprivileged = true;
        const RunResult result = run_step ("VideoTransferProcess", project.project (), options);
        fs::permissions (project.project () / "caches/videos", fs::perms::all);
        EXPECT_EQ (result.mExitCode, 1);
        expect_last_lines (result, {{"ERROR", i.mError}}, project.working_path ());
        EXPECT_EQ (project.transfer_calls ().size (), i.mConverted ? 2u : 0u);
        EXPECT_TRUE (folder_names (project.project () / "results/videos").empty ());
    }
}

// A name that is not valid UTF-8 is refused with its bytes, in the request
// or in the stitch data, never made an empty name that files ".mp4".
TEST (VideoTransferHostile, NamesThatAreNotUtf8AreRefusedWithTheirBytes) {
    struct Case {
        std::string mRecords;
        std::string mRequests;
        std::string mLastInfo;
        std::string mError;
    };
    for (const Case& i : std::vector<Case>{
             {"{\"name\":\"A\"}", "{\"name\":\"\xFF\xFE\"}", "CON_mVideoTransferData",
              "refused text : name = FF FE in W/extras/required_videos.json"},
             {"{\"name\":\"\xFF\xFE\"}", "{\"name\":\"\xFF\xFE\"}", "CON_mStitchData",
              "refused text : name = FF FE in W/caches/stitch_data.json"},
             {"{\"name\":\"A\"}", "{\"name\":\"A\xED\xB0\x80\"}", "CON_mVideoTransferData",
              "refused text : name = 41 ED B0 80 in W/extras/required_videos.json"},
         }) {
        SCOPED_TRACE (i.mError);
        const ProjectFolder project;
        project.prepare (i.mRecords, i.mRequests, "");
        const RunResult result = project.run ();
        expect_assertion_refused (result, "valid_utf8 : at ",
                                  {{"INFO", i.mLastInfo}, {"PRINT", ""}, {"ERROR", i.mError}}, project.working_path ());
        expect_nothing_delivered (project);
        EXPECT_TRUE (folder_names (project.project () / "caches/videos").empty ());
    }
}

// A name too long for what it becomes ends the run where it did before,
// now after a line that names the request, the member and the problem; a
// path that would not fit fails before the pool, not on a worker.
TEST (VideoTransferHostile, OverlongNamesAreNamedWhereTheRunEnds) {
    const ProjectFolder reference;
    const std::string limit = std::to_string (file_name_limit (reference.project ()));
    // Every project's working path has the same length.
    const std::size_t w = reference.working_path ().size ();
    const std::string refusal = "refused value : name in W/extras/required_videos.json : makes ";
    struct Case {
        std::size_t mLength;
        std::vector<LogLine> mTail;
        std::string mCondition;
    };
    const std::size_t overlong_path = 8194 - 14 - 4 - w + 1;
    for (const Case& i : std::vector<Case>{
             // The library can write no such file, so filing finds none.
             {5000,
              {{"PRINT", ""},
               {"ERROR", refusal + "a file name of 5004 bytes, more than " + limit},
               {"PRINT", ""},
               {"ERROR", "missing file : W/caches/videos/" + std::string (5000, 'n') + ".mp4"}},
              "false"},
             // Its "caches/videos/" path is one character too long.
             {overlong_path,
              {{"INFO", "CON_mVideoTransferDataFile"},
               {"PRINT", ""},
               {"ERROR", refusal + "a path of 8195 characters, more than 8194"}},
              "mWrite < mStream.size ()"},
             // "-ios.mp4" makes the output name itself too long.
             {8190,
              {{"INFO", "CON_mVideoTransferDataFile"},
               {"PRINT", ""},
               {"ERROR", refusal + "an output name of 8198 characters, more than 8194"}},
              "mWrite < mStream.size ()"},
         }) {
        SCOPED_TRACE (i.mLength);
        const std::string name (i.mLength, 'n');
        const ProjectFolder project;
        project.prepare ("{\"name\":\"" + name + "\",\"src1\":\"s1\"}", "{\"name\":\"" + name + "\"}", "");
        const RunResult result = project.run ();
        expect_assertion_refused (result, i.mCondition + " : at ", i.mTail, project.working_path ());
        EXPECT_EQ (project.transfer_calls ().size (), i.mLength == 5000 ? 1u : 0u);
    }
}

} // namespace
} // namespace video_transfer_test
