// The stitching step end to end: the enable decision, the "already done"
// short cuts, the image list, the image and video jobs with their library
// calls, the files the step writes and links, and its refusals.

#include "stitch_run.hpp"

namespace stitch_test {
namespace {

// Lines joined by CR LF, none after the last.
std::string crlf (const std::vector<std::string>& lines) {
    // The separator goes in front of each line but the first, so a single line comes back
    // unchanged and an empty list gives an empty string. The files compared with this text end
    // without a line break, so a writer that added a final CR LF would fail the exact comparisons
    // below.
    std::string ret;
    for (std::size_t i = 0; i < lines.size (); i++)
        ret += (i == 0 ? "" : "\r\n") + lines[i];
    return ret;
}

// With its two tabs and three CR LF pairs this is 1 + 2 + 11 + 2 + 2 + 2 + 1 = 21 bytes, the size
// that the next test but one checks as well, so that a slip in crlf cannot change both sides of
// the comparison unnoticed.
const std::string EMPTY_MANIFEST = crlf ({"{", "\t\"upload\":[", "\t]", "}"});

// Only the presence of a non-null member counts: an absent member and a null one both skip the
// step, while the plain text "yes" enables it although it is no object with options.
TEST (StitchMainRun, SplitDataMemberDecidesWhetherTheStepRuns) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false},
        {"\"StitchMainProcess\":null", false},
        {"\"StitchMainProcess\":\"yes\"", true},
    };
    for (const auto& [members, enabled] : cases) {
        SCOPED_TRACE (members);
        // A new project for each case keeps the folder and the list made by an enabled run from
        // answering the existence checks of another case.
        const StitchProject project;
        project.split_data (members);
        project.stitch_data ({});
        const RunResult run = project.run ();
        ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
        const std::vector<LogLine> log = run.stable_log ();
        // Guards the iterator arithmetic below: four opening lines and three closing ones are cut
        // out, and at least one more must lie between them, such as the skip warning of a disabled
        // run. With fewer lines the two ranges could overlap or run past the ends of the log.
        ASSERT_GE (log.size (), 8u);
        EXPECT_EQ (std::vector<LogLine> (log.begin (), log.begin () + 4),
                   (std::vector<LogLine>{{"PRINT", ""},
                                         {"INFO", "StitchMainProcess:"},
                                         {"INFO", "BUILD-TIME = *"},
                                         {"WARN", "in scan07 (" + project.working_path () + ")"}}));
        EXPECT_EQ (std::vector<LogLine> (log.end () - 3, log.end ()),
                   (std::vector<LogLine>{{"WARN", "total time costs : *"}, {"INFO", "all done"}, {"PRINT", ""}}));
        // The skip warning and the traces of real work are tied to the same flag in opposite
        // senses, so a run that both warns and works fails, and so does one that does neither.
        EXPECT_EQ (run.logged ({"WARN", "skip StitchMainProcess"}), !enabled);
        EXPECT_EQ (run.logged ({"INFO", "ACT_mWorkingPath"}), enabled);
        EXPECT_EQ (project.exists ("results/videos"), enabled);
        // An enabled run writes the image list even for stitch data without records, so the file's
        // existence shows that the step ran and not that there was something to stitch.
        EXPECT_EQ (project.exists ("caches/images.json"), enabled);
    }
}

// Every panorama and video is there: the step writes its lists and needs
// neither the library nor the distortion table nor the script.
TEST (StitchMainRun, NothingToStitchIsAlreadyDoneWithoutTheLibrary) {
    const StitchProject project ("");
    project.stitch_data ({image_record ("p1", "config/a.json")}, {video_record ("v1", "config/a.json")});
    project.source ("extras/p1/1_0.png");
    project.write ("caches/images/p1.jpg", "done");
    project.write ("caches/videos/v1.mp4", "done");
    project.write ("caches/videos/v1.flv", "done");
    project.write ("caches/videos/videos_hdr_param.json", "earlier parameters");
    project.write ("caches/upload.part6.json", "earlier manifest");
    // The folder is left bare on purpose: unlike the test of the distortion table, nothing here
    // calls add_table or add_script. A run that looked for either one too early would therefore
    // end with a failure.
    const HostFolder host;
    RunOptions options;
    options.mHost = host.host ();
    const RunResult run = project.run (options);
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    const std::vector<LogLine> nodes = stable_nodes (run);
    // The first four lines are the opening that the enable test already checks. They are skipped
    // here, and this assertion keeps begin () + 4 inside the list.
    ASSERT_GT (nodes.size (), 4u);
    // The whole sequence is compared, so the order of the nodes is part of the contract. "already
    // done" has to appear three times: after the image job, after the video job and after the
    // parameter file. The nodes that file the results and write the manifest follow without such a
    // warning, because they run again each time.
    EXPECT_EQ (std::vector<LogLine> (nodes.begin () + 4, nodes.end ()), (std::vector<LogLine>{
                                                                            {"INFO", "ACT_mWorkingPath"},
                                                                            {"INFO", "CON_mStitchDataJson"},
                                                                            {"INFO", "CON_mAlwaysInpaint"},
                                                                            {"INFO", "CON_mSettingXml"},
                                                                            {"INFO", "CON_mStitchData"},
                                                                            {"INFO", "CON_mImageStitchRequiredFile"},
                                                                            {"INFO", "CON_mSetting"},
                                                                            {"INFO", "ACT_mImagesJson"},
                                                                            {"INFO", "ACT_mImageStitch"},
                                                                            {"WARN", "already done"},
                                                                            {"INFO", "CON_mVideoStitchRequiredFile"},
                                                                            {"INFO", "ACT_mVideoStitch"},
                                                                            {"WARN", "already done"},
                                                                            {"INFO", "ACT_mVideosHDRParamsJson"},
                                                                            {"WARN", "already done"},
                                                                            {"INFO", "CON_mEnumStitchDataVideo"},
                                                                            {"INFO", "ACT_mResultsVideoFile"},
                                                                            {"INFO", "ACT_mUploadPart6Json"},
                                                                            {"INFO", "ACT_mCleanImage"},
                                                                            {"WARN", "total time costs : *"},
                                                                            {"INFO", "all done"},
                                                                            {"PRINT", ""},
                                                                        }));
    // The two earlier files are treated differently. The manifest is rewritten, here to an empty
    // list because nothing new was stitched, while the parameter file keeps its old content, since
    // no video job ran that could supply new values.
    EXPECT_EQ (project.read ("caches/upload.part6.json"), EMPTY_MANIFEST);
    EXPECT_EQ (EMPTY_MANIFEST.size (), 21u);
    EXPECT_EQ (project.read ("caches/videos/videos_hdr_param.json"), "earlier parameters");
    EXPECT_NE (project.read ("caches/images.json").find ("\"inpaint\":false"), std::string::npos);
    // The folder exists but holds no links: videos that were finished before this run are not
    // filed again.
    EXPECT_TRUE (folder_names (project.project () / "results/videos").empty ());
}

// The image list is written before the library is loaded, so it stands even
// when the load fails; the library is looked for in the current directory
// only.
TEST (StitchMainRun, ImageListIsWrittenThenTheMissingLibraryEndsTheRun) {
    const StitchProject project ("");
    // The two records cover the text rules of the list: a slash and an escaped quote in the first
    // name, and a non-ASCII letter as UTF-8 bytes in the second. The second record also leaves out
    // raw2 and is_main to show their defaults. The hex escape before "w" ends there only because w
    // is no hex digit; a letter from a to f in that place would be read as part of the escape.
    project.stitch_data (
        {"{\"name\":\"a/b\\\"c\",\"raw1\":\"raw/1.dng\",\"raw2\":\"\",\"dst1\":\"caches/images/a.jpg\","
         "\"src1_0\":\"extras/a.png\",\"resolution\":1,\"is_main\":true}",
         "{\"name\":\"d\",\"raw1\":\"r\xC3\xA4w\",\"dst1\":\"caches/images/d.jpg\",\"resolution\":2}"});
    project.source ("extras/a.png");
    project.write ("caches/images/a.jpg", "done");
    // The 500 extra characters make the old file longer than the new list. If the file were
    // overwritten in place without being cut, the tail would remain and the exact comparison below
    // would fail.
    project.write ("caches/images.json", "earlier list, longer than the new one " + std::string (500, 'x'));
    // A decoy: the library lies in the project folder but not in the current directory. If the
    // search also covered the project folder, the load would succeed and the expected error would
    // be missing.
    fs::copy_file (BIN_DIR / "libStitch.so", project.project () / "libStitch.so");
    const RunResult run = project.run ();
    EXPECT_EQ (run.mExitCode, 1);
    // The exact bytes matter. "id" is the position of the record, a slash is written as \/ and a
    // quote as \", and the UTF-8 bytes pass through unchanged. The missing raw2 becomes an empty
    // text and the missing is_main becomes false. Commas stand at the start of a line instead of
    // the end of the one before.
    EXPECT_EQ (project.read ("caches/images.json"), crlf ({"{",
                                                           "\t\"images\":[",
                                                           "\t\t{",
                                                           "\t\t\t\"id\":0",
                                                           ",\t\t\t\"uuid\":\"a\\/b\\\"c\"",
                                                           ",\t\t\t\"raw1_image\":\"raw\\/1.dng\"",
                                                           ",\t\t\t\"raw2_image\":\"\"",
                                                           ",\t\t\t\"is_main\":true",
                                                           ",\t\t\t\"inpaint\":false",
                                                           ",\t\t\t\"remove_people\":false",
                                                           "\t\t}",
                                                           ",\t\t{",
                                                           "\t\t\t\"id\":1",
                                                           ",\t\t\t\"uuid\":\"d\"",
                                                           ",\t\t\t\"raw1_image\":\"r\xC3\xA4w\"",
                                                           ",\t\t\t\"raw2_image\":\"\"",
                                                           ",\t\t\t\"is_main\":false",
                                                           ",\t\t\t\"inpaint\":true",
                                                           ",\t\t\t\"remove_people\":false",
                                                           "\t\t}",
                                                           "\t]",
                                                           "}"}));
    EXPECT_TRUE (run.logged ({"ERROR", "loading '" + project.current ().string () + "/libStitch.so' failed"}));
    EXPECT_TRUE (run.logged_prefix ("ERROR", "Error = "));
    EXPECT_FALSE (run.logged ({"INFO", "ACT_mImageStitch_mEnable"}));
    // A failed load is not a failed job. A job that fails logs this error with a return value of
    // -1 and lets the run go on, whereas here the assertion on stderr ends the process with code 1
    // before the image job is enabled.
    EXPECT_FALSE (run.logged ({"ERROR", "StitchMainProcess error"}));
    EXPECT_NE (run.mStderr.find ("dynamic_assert failed : "), std::string::npos);
}

// Two configurations, each initialised once with the size of its first
// image's first source; the second image of a configuration is not decoded.
TEST (StitchMainRun, ImageJobInitialisesEachConfigurationAndStitchesEverySelectedImage) {
    const StitchProject project;
    // Three records cover the combinations: p0 is plain, p1 and p2 are HDR, and p0 and p2 share a
    // configuration. The name p1 is also the name of a video, which matters for the video flag in
    // the HDR calls below.
    project.stitch_data (
        {
            image_record ("p0", "config/a.json"),
            image_record ("p1", "config/b.json", {{"hdr", "true"}, {"resolution", "2"}}),
            image_record ("p2", "config/a.json", {{"hdr", "true"}}),
        },
        {video_record ("p1", "config/b.json")}, "high");
    // The two sources differ in both width and height, so an initialisation that took the size
    // from the wrong configuration's image would show up in the expected calls.
    project.source ("extras/p0/1_0.png", 40, 30);
    project.source ("extras/p1/1_0.png", 24, 16);
    // This text cannot be decoded, so the run succeeds only if the size for config/a.json is taken
    // from p0 and p2's source is merely passed on by path.
    project.write ("extras/p2/1_0.png", "not an image");
    // The video is there already: only the images are stitched.
    project.write ("caches/videos/p1.mp4", "done");
    project.write ("caches/videos/p1.flv", "done");
    // The library leaves one panorama unwritten.
    project.control ("image_code=3\nfail_write=p2.jpg\n");
    // Lets the conversion script end with 1, which differs from the library's code 3, so that the
    // two "return value" lines can be told apart and their order checked.
    project.write ("caches/DataConverter.exit", "1");
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    const std::string table = (BIN_DIR / "asset/distortion.txt").string ();
    // Calls are compared as a multiset, because the order in which they reach the log is not what
    // is tested, while repeats still count: a configuration initialised twice would fail. The last
    // element names the thread: initialisation belongs to the main thread and the executes below
    // to the workers.
    EXPECT_EQ (project.calls_of ("TROV_InitOptFlowStitchHandle"),
               (std::multiset<Call>{
                   {"TROV_InitOptFlowStitchHandle", "#1", project.path ("config/a.json"), table, "40", "30", "8192",
                    "4096", "8", "main"},
                   {"TROV_InitOptFlowStitchHandle", "#1", project.path ("config/b.json"), table, "24", "16", "4096",
                    "2048", "8", "main"},
               }));
    const auto source_path = [&] (const std::string& name, const std::string& set, const int& k) {
        return project.path ("extras/" + name + "/" + set + "_" + std::to_string (k) + ".png");
    };
    EXPECT_EQ (project.calls_of ("TROV_ExecuteOptFlowStitchHandle"),
               (std::multiset<Call>{{"TROV_ExecuteOptFlowStitchHandle", "#1", project.path ("config/a.json"),
                                     source_path ("p0", "1", 0), source_path ("p0", "1", 1), source_path ("p0", "1", 2),
                                     source_path ("p0", "1", 3), project.path ("caches/images/p0.jpg"), "worker"}}));
    // The HDR entry takes the sources in pairs, one from each set for the same index: 1_0, 2_0,
    // 1_1, 2_1 and so on up to 2_3. With entry name, handle and configuration in front and output,
    // video flag and thread behind, a call has 3 + 8 + 3 = 14 elements. The flag is true for p1
    // alone, whose name a video shares.
    std::multiset<Call> hdr_calls;
    for (const auto& [name, config, video] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"p1", "config/b.json", "true"}, {"p2", "config/a.json", "false"}}) {
        Call call = {"TROV_ExecuteOptFlowStitchHDRHandle", "#1", project.path (config)};
        for (int k = 0; k < 4; k++) {
            call.push_back (source_path (name, "1", k));
            call.push_back (source_path (name, "2", k));
        }
        call.insert (call.end (), {project.path ("caches/images/" + name + ".jpg"), video, "worker"});
        hdr_calls.insert (call);
    }
    EXPECT_EQ (project.calls_of ("TROV_ExecuteOptFlowStitchHDRHandle"), hdr_calls);
    EXPECT_TRUE (run.logged ({"DEBUG", "image stitch : 2 config to go"}));
    EXPECT_TRUE (run.logged ({"DEBUG", "async processing 3"}));
    for (const std::string i : {"p0", "p1", "p2"})
        EXPECT_TRUE (run.logged ({"DEBUG", "processing image [" + i + ".jpg]"})) << i;
    EXPECT_TRUE (run.logged ({"PRINT", "stitch stand-in: TROV_GetOptFlowStitchCode gives 3"}));
    // The library's code, then the script's exit code: both only printed.
    const std::vector<LogLine> log = run.mLog;
    // The three positions have to rise strictly. Because the last one is also checked against the
    // end of the log, and a line that is not found gives that same end, the single expression
    // below proves both that all three lines exist and that they come in this order.
    const auto code_line = std::find (log.begin (), log.end (), LogLine{"DEBUG", "return value = 3"});
    const auto inpainting_line = std::find (log.begin (), log.end (), LogLine{"INFO", "ACT_mImageInpainting_mEnable"});
    const auto exit_line = std::find (log.begin (), log.end (), LogLine{"DEBUG", "return value = 1"});
    EXPECT_TRUE (code_line < inpainting_line && inpainting_line < exit_line && exit_line != log.end ());
    EXPECT_FALSE (run.logged_prefix ("ERROR", ""));
    // The script gets exactly two arguments, the mode and the working path, and it finds the image
    // list in place, so the list has to be written before the script starts.
    EXPECT_EQ (project.read ("caches/DataConverter.log"),
               "argc=2\narg=IMAGE\narg=" + project.working_path () + "\nimages.json=yes\n");
    EXPECT_FALSE (run.logged ({"INFO", "SUB_mVideoStitchHandle"}));
    // The unwritten panorama is stitched again, and then all are there.
    EXPECT_FALSE (project.exists ("caches/images/p2.jpg"));
    // The call log is removed so that the counts below cover the second run alone. Replacing the
    // control text then lifts fail_write, and p2.jpg can be written this time.
    fs::remove (project.current () / "stitch-standin.log");
    project.control ("");
    const RunResult second_run = project.run ();
    ASSERT_EQ (second_run.mExitCode, 0) << second_run.mStderr;
    EXPECT_TRUE (second_run.logged ({"DEBUG", "async processing 1"}));
    // One HDR call is p2. p1, the other HDR image, and the plain p0 already have their panoramas
    // and are left out, which matches the single item handed to the workers.
    EXPECT_EQ (project.calls_of ("TROV_ExecuteOptFlowStitchHDRHandle").size (), 1u);
    EXPECT_TRUE (project.calls_of ("TROV_ExecuteOptFlowStitchHandle").empty ());
    fs::remove (project.current () / "stitch-standin.log");
    const RunResult third_run = project.run ();
    ASSERT_EQ (third_run.mExitCode, 0) << third_run.mStderr;
    // With every panorama present the library is not even loaded, so this run depends on neither
    // the control text nor the configurations.
    EXPECT_FALSE (third_run.logged ({"INFO", "CON_mStitchHandle"}));
    EXPECT_TRUE (project.calls ().empty ());
}

TEST (StitchMainRun, AlwaysInpaintRedoesTheConversionAndStillStitchesTheVideos) {
    // The option is accepted as the text TRUE and as the JSON boolean. The elements are pasted
    // into the JSON as they stand, which is why the first one carries its own quotes.
    for (const std::string i : {"\"TRUE\"", "true"}) {
        SCOPED_TRACE (i);
        const StitchProject project;
        project.split_data ("\"StitchMainProcess\":{\"always_inpaint\":" + i + "}");
        // The second image's configuration is named by no video: it is
        // never built, so its unreadable source does no harm.
        project.stitch_data ({image_record ("p0", "config/a.json"), image_record ("p1", "config/d.json")},
                             {video_record ("v0", "config/a.json")});
        project.source ("extras/p0/1_0.png", 40, 30);
        project.write ("extras/p1/1_0.png", "not an image");
        // Only p0 has a panorama. Its content is a marker: it is compared again at the end to show
        // that the redo does not stitch over it.
        project.write ("caches/images/p0.jpg", "done");
        const RunResult run = project.run ();
        ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
        // Redoing the conversion sends both images through the workers, hence the count of 2, but
        // no configuration is built for them. The image stitcher is created, asked for its code
        // and destroyed, with no Init or Execute entry in between.
        EXPECT_TRUE (run.logged ({"DEBUG", "image stitch : 0 config to go"}));
        EXPECT_TRUE (run.logged ({"DEBUG", "async processing 2"}));
        EXPECT_TRUE (run.logged ({"DEBUG", "processing image [p0.jpg]"}));
        EXPECT_TRUE (run.logged ({"DEBUG", "processing image [p1.jpg]"}));
        const std::vector<std::string> called = project.entries ();
        // Each entry has to occur exactly once. The order is not compared here, and any additional
        // entry, such as an image execute, makes the sets differ.
        EXPECT_EQ (std::multiset<std::string> (called.begin (), called.end ()), (std::multiset<std::string>{
                                                                                    "TROV_CreateOptFlowStitchHandle",
                                                                                    "TROV_GetOptFlowStitchCode",
                                                                                    "TROV_DestroyOptFlowStitchHandle",
                                                                                    "TROV_CreateVideoStitchHandle",
                                                                                    "TROV_InitVideoStitchHandle",
                                                                                    "TROV_ExecuteVideoStitchHandle",
                                                                                    "TROV_GetVideoStitchCode",
                                                                                    "TROV_DestroyVideoStitchHandle",
                                                                                }));
        EXPECT_EQ (project.calls_of ("TROV_InitVideoStitchHandle").begin ()->at (2), project.path ("config/a.json"));
        EXPECT_TRUE (project.exists ("caches/DataConverter.log"));
        EXPECT_EQ (project.read ("caches/images/p0.jpg"), "done");
        EXPECT_FALSE (run.logged_prefix ("ERROR", ""));
        // The filed video has to be the same inode as the one in the caches, which a copy with
        // equal content would not be.
        EXPECT_TRUE (
            same_inode (project.project () / "caches/videos/v0.mp4", project.project () / "results/videos/v0.mp4"));
    }
    // Only those two spellings count.
    const StitchProject other_spelling ("");
    other_spelling.split_data ("\"StitchMainProcess\":{\"always_inpaint\":\"True\"}");
    other_spelling.stitch_data ({image_record ("p0", "config/a.json")});
    other_spelling.write ("caches/images/p0.jpg", "done");
    const RunResult other_run = other_spelling.run ();
    ASSERT_EQ (other_run.mExitCode, 0) << other_run.mStderr;
    // "True" leaves the option off. As p0.jpg is there and the data holds no video, nothing
    // remains to be done, and the missing library node shows it.
    EXPECT_FALSE (other_run.logged ({"INFO", "CON_mStitchHandle"}));
}

// Both videos share one configuration; the library's HDR value and field
// of view come back into the parameter file, non-finite ones as null.
TEST (StitchMainRun, VideoJobStitchesAllVideosAndFilesTheResults) {
    const StitchProject project;
    // The second video's name needs escaping.
    project.stitch_data (
        {image_record ("p0", "config/a.json")},
        {video_record ("v0", "config/a.json"), video_record ("v1", "config/a.json", {{"name", quoted ("v/\\\"1")}})});
    project.source ("extras/p0/1_0.png", 40, 30);
    project.write ("caches/images/p0.jpg", "done");
    // One output of the first video is there already: both are stitched.
    project.write ("caches/videos/v0.mp4", "earlier");
    // A plain file already occupies the place of the link. Filing has to replace it, which the
    // inode comparison at the end proves for this name.
    project.write ("results/videos/v0.mp4", "stale link");
    // Sets what the library hands back for each video, the HDR value first and the field of view
    // second. The second video gets two values that JSON cannot express as numbers.
    project.control ("video_out.v0.mp4=0.5,90\nvideo_out.v1.mp4=nan,inf\nvideo_code=2\n");
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    const std::string table = (BIN_DIR / "asset/distortion.txt").string ();
    // One call for two videos, because both name the same configuration. The 40 x 30 is the size
    // of p0's first source, so a video job takes its input size from the image record of that
    // configuration even when the image itself needs no stitching.
    EXPECT_EQ (project.calls_of ("TROV_InitVideoStitchHandle"),
               (std::multiset<Call>{{"TROV_InitVideoStitchHandle", "#1", project.path ("config/a.json"), table, "40",
                                     "30", "4096", "2048", "main"}}));
    // The third source comes first in the call, then the first and the second, and the flv path is
    // passed twice. The 1 and 7 before the arrow are the values that go in, and the two after it
    // are what the library put in their place. Overriding only "name" leaves the second video's
    // paths built from v1.
    EXPECT_EQ (project.calls_of ("TROV_ExecuteVideoStitchHandle"),
               (std::multiset<Call>{
                   {"TROV_ExecuteVideoStitchHandle", "#1", project.path ("extras/videos/v0_3.mp4"),
                    project.path ("extras/videos/v0_1.mp4"), project.path ("extras/videos/v0_2.mp4"),
                    project.path ("caches/videos/v0.mp4"), project.path ("caches/videos/v0.flv"),
                    project.path ("caches/videos/v0.flv"), "1", "7", "->", "0.5", "90", "worker"},
                   {"TROV_ExecuteVideoStitchHandle", "#1", project.path ("extras/videos/v1_3.mp4"),
                    project.path ("extras/videos/v1_1.mp4"), project.path ("extras/videos/v1_2.mp4"),
                    project.path ("caches/videos/v1.mp4"), project.path ("caches/videos/v1.flv"),
                    project.path ("caches/videos/v1.flv"), "1", "7", "->", "nan", "inf", "worker"},
               }));
    EXPECT_TRUE (run.logged ({"DEBUG", "video stitch : 1 config to go"}));
    EXPECT_TRUE (run.logged ({"DEBUG", "async processing 2"}));
    EXPECT_TRUE (run.logged ({"DEBUG", "return value = 2"}));
    // The entries follow the order of the stitch data, not the order in which workers finish. The
    // name is escaped again on writing: the slash becomes \/ and the quote becomes \". Both nan
    // and inf become null, which keeps the file valid JSON.
    EXPECT_EQ (project.read ("caches/videos/videos_hdr_param.json"), crlf ({
                                                                         "{",
                                                                         "\t\"hdr_param\":[",
                                                                         "\t\t{",
                                                                         "\t\t\t\"name\":\"v0\"",
                                                                         ",\t\t\t\"value\":0.5",
                                                                         ",\t\t\t\"fov\":90",
                                                                         "\t\t}",
                                                                         ",\t\t{",
                                                                         "\t\t\t\"name\":\"v\\/\\\"1\"",
                                                                         ",\t\t\t\"value\":null",
                                                                         ",\t\t\t\"fov\":null",
                                                                         "\t\t}",
                                                                         "\t]",
                                                                         "}",
                                                                     }));
    // This is the order of the manifest: both outputs of each video in data order, then the
    // parameter file. The folder listing below is sorted by name instead, so v0.flv comes before
    // v0.mp4 there.
    const std::vector<std::string> filed = {"v0.mp4", "v0.flv", "v1.mp4", "v1.flv", "videos_hdr_param.json"};
    EXPECT_EQ (project.read ("caches/upload.part6.json"), video_manifest (filed, 11));
    EXPECT_EQ (folder_names (project.project () / "results/videos"),
               (std::vector<std::string>{"v0.flv", "v0.mp4", "v1.flv", "v1.mp4", "videos_hdr_param.json"}));
    for (const std::string& i : filed)
        EXPECT_TRUE (same_inode (project.project () / "caches/videos" / i, project.project () / "results/videos" / i))
            << i;
}

// The configuration that a video names is missing: its job fails before any
// library call, the parameters keep their start values, and the missing
// result ends the run before the manifest is written.
TEST (StitchMainRun, UnknownVideoConfigurationFailsTheJobAndThenTheFiling) {
    const StitchProject project;
    project.stitch_data ({}, {video_record ("v0", "config/none.json")});
    // Serves as a marker: if the manifest were rewritten before the results had been checked, this
    // text would be gone.
    project.write ("caches/upload.part6.json", "earlier manifest");
    const RunResult run = project.run ();
    EXPECT_EQ (run.mExitCode, 1);
    const std::vector<LogLine>& log = run.mLog;
    const auto error_line = std::find (log.begin (), log.end (), LogLine{"ERROR", "StitchMainProcess error"});
    ASSERT_NE (error_line, log.end ());
    // The -1 belongs to the step and not to the library, whose code entry is missing from the
    // calls below.
    EXPECT_EQ (*(error_line + 1), (LogLine{"DEBUG", "return value = -1"}));
    // The stitcher is made before the configuration is looked up, so it has to be destroyed on the
    // failing path too. The comparison is of a sequence, so create must come first.
    EXPECT_EQ (project.entries (),
               (std::vector<std::string>{"TROV_CreateVideoStitchHandle", "TROV_DestroyVideoStitchHandle"}));
    // The parameter file is written even after the failed job, with 1 and 7, the same values that
    // the successful video job passes into the library.
    EXPECT_EQ (project.read ("caches/videos/videos_hdr_param.json"),
               crlf ({"{", "\t\"hdr_param\":[", "\t\t{", "\t\t\t\"name\":\"v0\"", ",\t\t\t\"value\":1",
                      ",\t\t\t\"fov\":7", "\t\t}", "\t]", "}"}));
    // The failed job alone would not end the run. Filing does, because it needs v0.mp4, and its
    // error is the last line of the log.
    EXPECT_EQ (log.back (), (LogLine{"ERROR", "missing file : " + project.path ("caches/videos/v0.mp4")}));
    EXPECT_EQ (project.read ("caches/upload.part6.json"), "earlier manifest");
}

// The sample project as a user gets it: images and a video in one run, one
// library load and one stitcher of each kind, made and destroyed once.
TEST (StitchMainRun, SampleProjectStitchesImagesAndVideoInOneRun) {
    const StitchProject project;
    // The prepared folder has to go first: a recursive copy without an overwrite option reports an
    // error when it meets a file that already exists.
    fs::remove_all (project.project ());
    fs::copy (fs::path (ZORV_TEST_SOURCE_DIR) / "examples/sample-project", project.project (),
              fs::copy_options::recursive);
    // Checks the premise of the test: without this member the step would be skipped, and the
    // failures further down would not point to the cause.
    ASSERT_NE (project.read ("caches/split_data.json").find ("\"StitchMainProcess\""), std::string::npos);
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    EXPECT_FALSE (run.logged_prefix ("ERROR", ""));
    const std::vector<std::string> info = run.info_lines ();
    EXPECT_EQ (std::count (info.begin (), info.end (), "CON_mStitchHandle"), 1);
    // The handles are numbered across both kinds in order of creation, so #1 for the images and #2
    // for the video show that the image stitcher is made first. Creation and destruction both take
    // place on the main thread.
    EXPECT_EQ (project.calls_of ("TROV_CreateOptFlowStitchHandle"),
               (std::multiset<Call>{{"TROV_CreateOptFlowStitchHandle", "#1", "main"}}));
    EXPECT_EQ (project.calls_of ("TROV_DestroyOptFlowStitchHandle"),
               (std::multiset<Call>{{"TROV_DestroyOptFlowStitchHandle", "#1", "main"}}));
    EXPECT_EQ (project.calls_of ("TROV_CreateVideoStitchHandle"),
               (std::multiset<Call>{{"TROV_CreateVideoStitchHandle", "#2", "main"}}));
    EXPECT_EQ (project.calls_of ("TROV_DestroyVideoStitchHandle"),
               (std::multiset<Call>{{"TROV_DestroyVideoStitchHandle", "#2", "main"}}));
    EXPECT_EQ (project.calls_of ("TROV_ExecuteOptFlowStitchHandle").size (), 1u);
    EXPECT_EQ (project.calls_of ("TROV_ExecuteOptFlowStitchHDRHandle").size (), 1u);
    EXPECT_EQ (project.calls_of ("TROV_ExecuteVideoStitchHandle").size (), 1u);
    EXPECT_EQ (folder_names (project.project () / "results/videos"),
               (std::vector<std::string>{"pano_02.flv", "pano_02.mp4", "videos_hdr_param.json"}));
}

// All eleven entries are resolved when the library is loaded, also those
// that the run will not call.
TEST (StitchMainRun, LibraryWithoutTheVideoCodeEntryFailsOnAnImageRun) {
    const StitchProject project (NO_VIDEO_CODE_DIR / "libStitch.so");
    project.stitch_data ({image_record ("p0", "config/a.json")});
    project.source ("extras/p0/1_0.png");
    const RunResult run = project.run ();
    EXPECT_EQ (run.mExitCode, 1);
    // The error names the entry that could not be resolved. Together with the empty call list it
    // shows that loading fails as a whole, before a stitcher is made from the entries that do
    // exist.
    EXPECT_TRUE (run.logged ({"ERROR", "function : TROV_GetVideoStitchCode"}));
    EXPECT_FALSE (run.logged ({"INFO", "SUB_mOptFlowStitchHandle"}));
    EXPECT_TRUE (project.calls ().empty ());
}

// The table comes from the current directory, else from beside the
// executable; without it the image job never starts.
TEST (StitchMainRun, DistortionTableIsLookedUpInTheCurrentDirectoryThenBesideTheExecutable) {
    enum class TABLE { CURRENT, EXECUTABLE, NONE };
    for (const TABLE i : {TABLE::CURRENT, TABLE::EXECUTABLE, TABLE::NONE}) {
        // A scoped enumeration has no stream output, so the trace shows its number: 0 for the
        // current directory, 1 for the executable's folder and 2 for no table.
        SCOPED_TRACE (int (i));
        const StitchProject project;
        project.stitch_data ({image_record ("p0", "config/a.json")});
        project.source ("extras/p0/1_0.png");
        const HostFolder host;
        host.add_script ();
        // The table is put beside the executable in each case at first. In the first case there
        // are then two tables, which is what proves that the current directory takes precedence
        // and is not merely searched as well.
        host.add_table ();
        if (i == TABLE::CURRENT)
            write_file (project.current () / "asset/distortion.txt", "table of the current directory\n");
        // Only the table is taken away and the script stays, so the failure below can have no
        // other cause than the missing table.
        if (i == TABLE::NONE)
            fs::remove_all (host.path () / "asset");
        RunOptions options;
        options.mHost = host.host ();
        const RunResult run = project.run (options);
        if (i == TABLE::NONE) {
            EXPECT_EQ (run.mExitCode, 1);
            EXPECT_NE (run.mStderr.find ("dynamic_assert failed : !ret.empty () : at "), std::string::npos)
                << run.mStderr;
            EXPECT_FALSE (run.logged ({"INFO", "ACT_mImageStitch_mEnable"}));
            EXPECT_FALSE (project.exists ("caches/DataConverter.log"));
            continue;
        }
        ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
        const fs::path table = (i == TABLE::CURRENT ? project.current () : host.path ()) / "asset/distortion.txt";
        // Element 3 of the call is the table path, after the entry name, the handle and the
        // configuration.
        EXPECT_EQ (project.calls_of ("TROV_InitOptFlowStitchHandle").begin ()->at (3), table.string ());
        // The script comes from beside the executable too.
        EXPECT_TRUE (project.exists ("caches/DataConverter.log"));
    }
}

// A library that hands out no stitcher ends the run; nothing is destroyed.
TEST (StitchMainRun, NullStitcherEndsTheRun) {
    for (const std::string i : {"image", "video"}) {
        SCOPED_TRACE (i);
        const StitchProject project;
        // Each case has records of one kind only, so the single call expected below is the create
        // entry of that kind and the other stitcher plays no part.
        if (i == "image")
            project.stitch_data ({image_record ("p0", "config/a.json")});
        else
            project.stitch_data ({}, {video_record ("v0", "config/a.json")});
        project.source ("extras/p0/1_0.png");
        project.control ("null_create=" + i + "\n");
        const RunResult run = project.run ();
        EXPECT_EQ (run.mExitCode, 1);
        // The text of the failed condition is matched up to "at ", which leaves the source
        // position after it free to change.
        EXPECT_NE (run.mStderr.find ("dynamic_assert failed : me.mP1 != nullptr : at "), std::string::npos)
            << run.mStderr;
        // One entry means the create call alone: a null handle is passed neither to an
        // initialisation nor to a destroy call.
        EXPECT_EQ (project.entries ().size (), 1u);
        EXPECT_FALSE (run.logged ({"ERROR", "StitchMainProcess error"}));
    }
}

// "resolution" must be 1, 2 or 3, the text "3" included; keys the step does
// not read change nothing; "hdr" counts only as true or TRUE; an unknown
// preset gives 0 x 0 panoramas.
TEST (StitchMainRun, RecordRulesOfTheStitchData) {
    const StitchProject project;
    // Zero lies just below the accepted range. It is refused with an error that names the key, the
    // value and the data file, after an empty PRINT line. The working path already ends in a
    // separator, so the file's path is appended to it directly.
    project.stitch_data ({image_record ("p0", "config/a.json", {{"resolution", "0"}})});
    const RunResult run = project.run ();
    EXPECT_EQ (run.mExitCode, 1);
    EXPECT_NE (run.mStderr.find ("dynamic_assert failed : false : at "), std::string::npos) << run.mStderr;
    EXPECT_EQ (run.last_lines (2),
               (std::vector<LogLine>{{"PRINT", ""},
                                     {"ERROR", "refused value : resolution = 0 in " + project.working_path () +
                                                   "caches/stitch_data.json"}}));

    const StitchProject lenient;
    // Several rules share one run. The text "3" is accepted as a resolution and the number 1 does
    // not switch HDR on. Paths that would be refused under a key the step reads do no harm under
    // src1_4, src3_0, src4 or dst3, which it ignores. The preset "High" differs from "high" in its
    // first letter and counts as unknown.
    lenient.stitch_data (
        {image_record ("p0", "config/a.json",
                       {{"resolution", quoted ("3")},
                        {"hdr", "1"},
                        {"src1_4", quoted ("x/../../y")},
                        {"src3_0", quoted ("/abs")},
                        {"gain", "[2,2,2]"},
                        {"hdrCnt", "3"},
                        {"src1_2", quoted ("extras/p0/two.png")}})},
        {video_record ("v0", "config/a.json", {{"hdr", "true"}, {"src4", quoted ("/abs")}, {"dst3", quoted ("../x")}})},
        "High");
    lenient.source ("extras/p0/1_0.png", 40, 30);
    const RunResult lenient_run = lenient.run ();
    ASSERT_EQ (lenient_run.mExitCode, 0) << lenient_run.mStderr;
    // Element 6 is the panorama width in the image call, and element 7 is the height in the video
    // call, so the two lines together look at both dimensions of an unknown preset.
    EXPECT_EQ (lenient.calls_of ("TROV_InitOptFlowStitchHandle").begin ()->at (6), "0");
    EXPECT_EQ (lenient.calls_of ("TROV_InitVideoStitchHandle").begin ()->at (7), "0");
    EXPECT_TRUE (lenient.calls_of ("TROV_ExecuteOptFlowStitchHDRHandle").empty ());
    const std::multiset<Call> executes = lenient.calls_of ("TROV_ExecuteOptFlowStitchHandle");
    ASSERT_EQ (executes.size (), 1u);
    // Element 5 is the third source, after name, handle, configuration and two sources, so the
    // overridden src1_2 reaches the library in its own place. The total of 9 is 3 + 4 sources +
    // output + thread, which shows that the ignored src1_4 added nothing.
    EXPECT_EQ (executes.begin ()->at (5), lenient.path ("extras/p0/two.png"));
    EXPECT_EQ (executes.begin ()->size (), 9u);
}

// Two workers never write one file, and no path of the stitch data leaves
// the project: both are refused before any library is loaded.
TEST (StitchMainRun, SharedOutputsAndOutsidePathsAreRefused) {
    // The second case lets the first output of one video collide with the flv of another, so
    // outputs are compared across keys and not just dst1 with dst1. In the third, the first ".."
    // only returns to the project folder and the second one leaves it. The fourth puts an absolute
    // path under src3, a key that is read, unlike the src4 of the test before.
    const std::vector<std::tuple<std::vector<std::string>, std::vector<std::string>, std::string>> cases = {
        {{image_record ("p0", "config/a.json"),
          image_record ("p1", "config/a.json", {{"dst1", quoted ("caches/images/p0.jpg")}})},
         {},
         "refused duplicate output : caches/images/p0.jpg in "},
        {{},
         {video_record ("v0", "config/a.json"),
          video_record ("v1", "config/a.json", {{"dst1", quoted ("caches/videos/v0.flv")}})},
         "refused duplicate output : caches/videos/v0.flv in "},
        {{image_record ("p0", "config/../../a.json")}, {}, "refused path : config/../../a.json in "},
        {{},
         {video_record ("v0", "config/a.json", {{"src3", quoted ("/etc/passwd")}})},
         "refused path : /etc/passwd in "},
    };
    for (const auto& [images, videos, message] : cases) {
        SCOPED_TRACE (message);
        const StitchProject project;
        project.stitch_data (images, videos);
        const RunResult run = project.run ();
        EXPECT_EQ (run.mExitCode, 1);
        // The checks below read the last two log lines, so both have to exist before the log is
        // indexed from its end.
        ASSERT_GE (run.mLog.size (), 2u);
        EXPECT_EQ (run.mLog.back (), (LogLine{"ERROR", message + project.path ("caches/stitch_data.json")}));
        EXPECT_EQ (*(run.mLog.end () - 2), (LogLine{"PRINT", ""}));
        // The refusal comes while the data is being read: neither the library node nor any call
        // appears, so no output file can have been touched by a worker.
        EXPECT_FALSE (run.logged ({"INFO", "CON_mStitchHandle"}));
        EXPECT_TRUE (project.calls ().empty ());
    }
}

} // namespace
} // namespace stitch_test
