// What the step writes and what it refuses: the images list byte for byte,
// each of its four files against a buffer one byte too small, path texts of
// the stitch data that would leave the project, and a working path that
// reaches the conversion script as one argument whatever it holds.

#include "stereo_rot_run.hpp"

#include <gtest/gtest.h>

namespace stereo_rot_test {
namespace {

TEST (StereoRotFiles, ImagesListEscapesTextAndKeepsUtf8) {
    const StitchProject r1x;
    r1x.control ("outputs=none\n");
    r1x.write (
        "caches/stitch_data.json",
        "{\"image_file\":[{\"name\":\"q\\\"u/o\\\\te\",\"raw1\":\"r\\u00e4w\",\"raw2\":\"t\\tab\",\"is_main\":true,"
        "\"dst1\":\"caches/images/q.jpg\",\"config\":\"c.json\",\"src1_0\":\"s.png\",\"resolution\":2},"
        "{\"resolution\":1,\"raw1\":\"caf\xC3\xA9\",\"src1_0\":\"s.png\"}]}");
    r1x.picture ("s.png", 4, 4);
    ASSERT_EQ (r1x.run ().mExitCode, 0);
    EXPECT_EQ (r1x.read ("caches/images.json"), crlf ({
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
    const std::vector<std::string> r1x = {"caches/images.json", "caches/videos/videos_hdr_param.json",
                                          "caches/upload.part6.json", "project.json"};
    const auto prepare = [&] (const StitchProject& project, const std::string& buffer) {
        const std::string r2x (200, 'd');
        project.stitch_data (
            "normal", {{"a", "caches/images/a.jpg"}},
            {{std::string (250, 'v'), "caches/videos/" + r2x + ".mp4", "caches/videos/" + r2x + ".flv"}});
        project.picture ("src/a_1_0.png", 8, 4);
        project.write ("caches/images/a.jpg", "there");
        for (const std::string& i : r1x)
            project.write (i, "old");
        project.write ("project.json", "{\"uuid\":\"" + std::string (1000, 'u') + "\"}");
        if (!buffer.empty ())
            project.write ("setting.xml", "<?xml version=\"1.0\"?><_Quorlane><StereoRotStitchMainProcess>"
                                          "<mFileWriterBufferSize value=\"" +
                                              buffer + "\"/></StereoRotStitchMainProcess></_Quorlane>");
    };
    std::vector<std::size_t> r3x;
    {
        const StitchProject r4x;
        prepare (r4x, "");
        ASSERT_EQ (r4x.run ().mExitCode, 0);
        for (const std::string& i : r1x)
            r3x.push_back (r4x.read (i).size ());
    }
    for (std::size_t i = 0; i < r1x.size (); i++) {
        SCOPED_TRACE (r1x[i]);
        ASSERT_TRUE (i == 0 || r3x[i] > r3x[i - 1]);
        const StitchProject r5x;
        prepare (r5x, std::to_string (r3x[i] - 1));
        const std::string r6x = r5x.read (r1x[i]);
        const RunResult r7x = r5x.run ();
        EXPECT_EQ (r7x.mExitCode, 1);
        EXPECT_NE (r7x.mStderr.find ("dynamic_assert failed : "), std::string::npos);
        EXPECT_EQ (r5x.read (r1x[i]), r6x);
        for (std::size_t k = 0; k < i; k++)
            EXPECT_EQ (r5x.read (r1x[k]).size (), r3x[k]) << r1x[k];
    }
}

// The file and the setting are named before the writer's own check fails.
TEST (StereoRotFiles, BufferTooSmallForTheImagesListNamesTheFileAndTheSetting) {
    const StitchProject r1x;
    r1x.stitch_data ("normal", {{std::string (300, 'n'), "caches/images/a.jpg"}}, {});
    r1x.write ("caches/images/a.jpg", "there");
    r1x.write ("caches/images.json", "old");
    r1x.write ("setting.xml", "<?xml version=\"1.0\"?><_Quorlane><StereoRotStitchMainProcess>"
                              "<mFileWriterBufferSize value=\"100\"/></StereoRotStitchMainProcess></_Quorlane>");
    const RunResult r2x = r1x.run ();
    EXPECT_EQ (r2x.mExitCode, 1);
    EXPECT_EQ (r2x.mLog.back (), (LogLine{"ERROR", "file not saved : " + r1x.wp () +
                                                       "caches/images.json : larger than mFileWriterBufferSize "
                                                       "(100 bytes)"}));
    EXPECT_NE (r2x.mStderr.find ("dynamic_assert failed : "), std::string::npos);
    EXPECT_EQ (r1x.read ("caches/images.json"), "old");
}

// Each path text is checked as its record is read: nothing is written and
// the library is not loaded.
TEST (StereoRotFiles, PathsThatLeaveTheProjectAreRefused) {
    struct Case {
        std::string mStitchData;
        std::string mValue;
    };
    const std::string r1x = "\"resolution\":1,\"src1_0\":\"s.png\"";
    for (const Case& i : {
             Case{"{\"image_file\":[{" + r1x + ",\"dst1\":\"/tmp/x.jpg\"}]}", "/tmp/x.jpg"},
             Case{"{\"image_file\":[{" + r1x + ",\"src3_5\":\"a/../../x.png\"}]}", "a/../../x.png"},
             Case{"{\"image_file\":[{" + r1x + ",\"config\":\"../c.json\"}]}", "../c.json"},
             Case{"{\"video_file\":[{\"dst1\":\"caches/videos/a.mp4\",\"dst4\":\"caches/videos/a.flv\",\"src3\":"
                  "\"/in/a.mp4\"}]}",
                  "/in/a.mp4"},
             Case{"{\"video_file\":[{\"dst1\":\"caches/videos/a.mp4\",\"dst4\":\"../../a.flv\"}]}", "../../a.flv"},
         }) {
        SCOPED_TRACE (i.mValue);
        const StitchProject r2x;
        r2x.write ("caches/stitch_data.json", i.mStitchData);
        r2x.picture ("s.png", 4, 4);
        const RunResult r3x = r2x.run ();
        EXPECT_EQ (r3x.mExitCode, 1);
        EXPECT_TRUE (
            r3x.logged ({"ERROR", "refused path : " + i.mValue + " in " + r2x.wp () + "caches/stitch_data.json"}));
        EXPECT_FALSE (r2x.exists ("caches/images.json"));
        EXPECT_FALSE (fs::exists (r2x.current () / "StereoRotCam.calls.log"));
    }
}

TEST (StereoRotFiles, WorkingPathReachesTheScriptAsOneArgument) {
    const StitchProject r1x;
    r1x.control ("outputs=none\n");
    r1x.stitch_data ("normal", {{"a", "caches/images/a.jpg"}}, {});
    r1x.picture ("src/a_1_0.png", 8, 4);
    const fs::path r2x = r1x.root () / "scan 07;'x\" $(false)";
    fs::rename (r1x.project (), r2x);
    const RunResult r3x = r1x.run_at (r2x);
    ASSERT_EQ (r3x.mExitCode, 0) << r3x.mStderr;
    EXPECT_EQ (read_file (r2x / "caches/DataConverter.log"),
               "argc=2\narg=IMAGE\narg=" + r2x.string () + "/\nimages.json=yes\n");
    EXPECT_TRUE (r3x.logged ({"WARN", "in scan 07;'x\" $(false) (" + r2x.string () + "/)"}));
}

} // namespace
} // namespace stereo_rot_test
