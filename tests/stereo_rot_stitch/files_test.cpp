// What the step writes and what it refuses: the images list byte for byte,
// each of its four files against a buffer one byte too small, path texts of
// the stitch data that would leave the project, and a working path that
// reaches the conversion script as one argument whatever it holds.

#include "stereo_rot_run.hpp"

#include <gtest/gtest.h>

namespace stereo_rot_test {
namespace {

TEST (StereoRotFiles, ImagesListEscapesTextAndKeepsUtf8) {
    const StitchProject project;
    project.control ("outputs=none\n");
    // The first record mixes escapes and the second leaves most members out. The ids follow the
    // order of the array, not the resolution values, and absent texts become "" while an absent
    // is_main becomes false.
    project.write (
        "caches/stitch_data.json",
        "{\"image_file\":[{\"name\":\"q\\\"u/o\\\\te\",\"raw1\":\"r\\u00e4w\",\"raw2\":\"t\\tab\",\"is_main\":true,"
        "\"dst1\":\"caches/images/q.jpg\",\"config\":\"c.json\",\"src1_0\":\"s.png\",\"resolution\":2},"
        "{\"resolution\":1,\"raw1\":\"caf\xC3\xA9\",\"src1_0\":\"s.png\"}]}");
    // Both records name the same source, so one picture serves them.
    project.picture ("s.png", 4, 4);
    ASSERT_EQ (project.run ().mExitCode, 0);
    EXPECT_EQ (project.read ("caches/images.json"), crlf ({
                                                        "{",
                                                        "\t\"images\":[",
                                                        "\t\t{",
                                                        "\t\t\t\"id\":0",
                                                        ",\t\t\t\"uuid\":\"q\\\"u\\/o\\\\te\"",
                                                        ",\t\t\t\"raw1_image\":\"r\xC3\xA4w\"",
                                                        ",\t\t\t\"raw2_image\":\"t\\tab\"",
                                                        ",\t\t\t\"is_main\":true",
                                                        ",\t\t\t\"inpaint\":true",
                                                        ",\t\t\t\"remove_people\":false",
                                                        "\t\t}",
                                                        ",\t\t{",
                                                        "\t\t\t\"id\":1",
                                                        ",\t\t\t\"uuid\":\"\"",
                                                        ",\t\t\t\"raw1_image\":\"caf\xC3\xA9\"",
                                                        ",\t\t\t\"raw2_image\":\"\"",
                                                        ",\t\t\t\"is_main\":false",
                                                        ",\t\t\t\"inpaint\":false",
                                                        ",\t\t\t\"remove_people\":false",
                                                        "\t\t}",
                                                        "\t]",
                                                        "}",
                                                    }));
}

// Long texts make each file longer than the ones written before it, so a
// buffer one byte short of a file's length lets every earlier file through.
TEST (StereoRotFiles, BufferTooSmallForAFileEndsTheRunAndKeepsTheOldFile) {
    // The order is that in which the step writes the files; the length check and the last loop
    // below both rely on it.
    const std::vector<std::string> files = {"caches/images.json", "caches/videos/videos_hdr_param.json",
                                            "caches/upload.part6.json", "project.json"};
    // The reference run and the limited runs share this setup, so their files can be compared by
    // length. An empty buffer text writes no setting.xml and leaves the size at its default.
    const auto prepare = [&] (const StitchProject& project, const std::string& buffer) {
        const std::string long_name (200, 'd');
        project.stitch_data (
            "normal", {{"a", "caches/images/a.jpg"}},
            {{std::string (250, 'v'), "caches/videos/" + long_name + ".mp4", "caches/videos/" + long_name + ".flv"}});
        project.picture ("src/a_1_0.png", 8, 4);
        project.write ("caches/images/a.jpg", "there");
        for (const std::string& i : files)
            project.write (i, "old");
        // Replaces the "old" that the loop has just put here, since this file has to hold a
        // project. Its uuid of 1000 characters is there to make it the longest of the four.
        project.write ("project.json", "{\"uuid\":\"" + std::string (1000, 'u') + "\"}");
        if (!buffer.empty ())
            project.write ("setting.xml", "<?xml version=\"1.0\"?><_Quorlane><StereoRotStitchMainProcess>"
                                          "<mFileWriterBufferSize value=\"" +
                                              buffer + "\"/></StereoRotStitchMainProcess></_Quorlane>");
    };
    // Lengths in the order of files, measured from a run that succeeds, so no byte count has to be
    // kept up to date here.
    std::vector<std::size_t> sizes;
    {
        const StitchProject reference;
        prepare (reference, "");
        ASSERT_EQ (reference.run ().mExitCode, 0);
        for (const std::string& i : files)
            sizes.push_back (reference.read (i).size ());
    }
    for (std::size_t i = 0; i < files.size (); i++) {
        SCOPED_TRACE (files[i]);
        // Lengths must grow strictly for the method to work. With lengths of 300 and 900, a buffer
        // of 899 bytes takes the first file and refuses the second; with equal lengths the first
        // would already fail.
        ASSERT_TRUE (i == 0 || sizes[i] > sizes[i - 1]);
        // A new project for each size keeps files written in one round from passing as the result
        // of the next.
        const StitchProject project;
        prepare (project, std::to_string (sizes[i] - 1));
        // Read before the run, because project.json starts with its own text and not with "old".
        const std::string old = project.read (files[i]);
        const RunResult run = project.run ();
        EXPECT_EQ (run.mExitCode, 1);
        EXPECT_NE (run.mStderr.find ("dynamic_assert failed : "), std::string::npos);
        EXPECT_EQ (project.read (files[i]), old);
        // The files ahead of the failing one have their full length: the run stops at the failure
        // and does not take back what it has already written.
        for (std::size_t k = 0; k < i; k++)
            EXPECT_EQ (project.read (files[k]).size (), sizes[k]) << files[k];
    }
}

// The file and the setting are named before the writer's own check fails.
TEST (StereoRotFiles, BufferTooSmallForTheImagesListNamesTheFileAndTheSetting) {
    const StitchProject project;
    // Three hundred characters in one text are already more than the 100 bytes set below.
    project.stitch_data ("normal", {{std::string (300, 'n'), "caches/images/a.jpg"}}, {});
    project.write ("caches/images/a.jpg", "there");
    project.write ("caches/images.json", "old");
    project.write ("setting.xml", "<?xml version=\"1.0\"?><_Quorlane><StereoRotStitchMainProcess>"
                                  "<mFileWriterBufferSize value=\"100\"/></StereoRotStitchMainProcess></_Quorlane>");
    const RunResult run = project.run ();
    EXPECT_EQ (run.mExitCode, 1);
    // The error has to be the last line of the log; the failed check itself is looked for on
    // stderr. The working path ends in a slash, so the file name follows it directly.
    EXPECT_EQ (run.mLog.back (), (LogLine{"ERROR", "file not saved : " + project.wp () +
                                                       "caches/images.json : larger than mFileWriterBufferSize "
                                                       "(100 bytes)"}));
    EXPECT_NE (run.mStderr.find ("dynamic_assert failed : "), std::string::npos);
    EXPECT_EQ (project.read ("caches/images.json"), "old");
}

// Each path text is checked as its record is read: nothing is written and
// the library is not loaded.
TEST (StereoRotFiles, PathsThatLeaveTheProjectAreRefused) {
    // mValue is the path text exactly as it stands in mStitchData, since the log is expected to
    // quote it unresolved.
    struct Case {
        std::string mStitchData;
        std::string mValue;
    };
    // Gives the image records a resolution and an existing source, so that the member added to it
    // is what gets refused.
    const std::string source_member = "\"resolution\":1,\"src1_0\":\"s.png\"";
    // Absolute paths and climbing ones are both tried, on sources and targets. In a/../../x.png
    // the first .. only undoes a, and the second one leaves the project, so looking at the start
    // of the text would not be enough.
    for (const Case& i : {
             Case{"{\"image_file\":[{" + source_member + ",\"dst1\":\"/tmp/x.jpg\"}]}", "/tmp/x.jpg"},
             Case{"{\"image_file\":[{" + source_member + ",\"src3_5\":\"a/../../x.png\"}]}", "a/../../x.png"},
             Case{"{\"image_file\":[{" + source_member + ",\"config\":\"../c.json\"}]}", "../c.json"},
             Case{"{\"video_file\":[{\"dst1\":\"caches/videos/a.mp4\",\"dst4\":\"caches/videos/a.flv\",\"src3\":"
                  "\"/in/a.mp4\"}]}",
                  "/in/a.mp4"},
             Case{"{\"video_file\":[{\"dst1\":\"caches/videos/a.mp4\",\"dst4\":\"../../a.flv\"}]}", "../../a.flv"},
         }) {
        SCOPED_TRACE (i.mValue);
        const StitchProject project;
        project.write ("caches/stitch_data.json", i.mStitchData);
        // With the source in place, a picture that cannot be found is ruled out as the reason for
        // the exit code.
        project.picture ("s.png", 4, 4);
        const RunResult run = project.run ();
        EXPECT_EQ (run.mExitCode, 1);
        EXPECT_TRUE (
            run.logged ({"ERROR", "refused path : " + i.mValue + " in " + project.wp () + "caches/stitch_data.json"}));
        // The images list is the first file the step writes, so its absence stands for the later
        // ones as well.
        EXPECT_FALSE (project.exists ("caches/images.json"));
        EXPECT_FALSE (fs::exists (project.current () / "StereoRotCam.calls.log"));
    }
}

TEST (StereoRotFiles, WorkingPathReachesTheScriptAsOneArgument) {
    const StitchProject project;
    project.control ("outputs=none\n");
    project.stitch_data ("normal", {{"a", "caches/images/a.jpg"}}, {});
    project.picture ("src/a_1_0.png", 8, 4);
    // A shell given this name unquoted would split it at the blank, end the command at the
    // semicolon and replace $(false) by nothing. The single and the double quote also break a path
    // that is merely wrapped in either kind.
    const fs::path moved = project.root () / "scan 07;'x\" $(false)";
    // The project is filled under its usual name and then moved as a whole, so the odd name
    // matters for the run alone.
    fs::rename (project.project (), moved);
    const RunResult run = project.run_at (moved);
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    // Two arguments, the mode and the whole path with its closing slash, show that nothing was
    // split or expanded on the way.
    EXPECT_EQ (read_file (moved / "caches/DataConverter.log"),
               "argc=2\narg=IMAGE\narg=" + moved.string () + "/\nimages.json=yes\n");
    // The log line gives the folder's own name and then the full path, both without escapes.
    EXPECT_TRUE (run.logged ({"WARN", "in scan 07;'x\" $(false) (" + moved.string () + "/)"}));
}

} // namespace
} // namespace stereo_rot_test
