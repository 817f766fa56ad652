// Filing of the library's results: which entries of the two manifests are
// linked into results/, and what stops the filing. The library is skipped
// ("caches/vision.json" is there), so the manifests are the tests' own.

#include "volmo_run.hpp"

#include <gtest/gtest.h>

namespace volmo_test {
namespace {

// A project whose library part is done, with these two manifests.
void prepare (const ProjectFolder& project, const std::string& part3, const std::string& part9) {
    project.enable ("full");
    project.write ("caches/vision.json", "{}");
    project.write ("caches/upload.part3.json", part3);
    project.write ("caches/upload.part9.json", part9);
}

TEST (VOLMOMainFiling, EntriesOfTheirFolderAreLinked) {
    const ProjectFolder r1x;
    prepare (r1x,
             "{\"upload\":["
             "{\"file\":\"updown/a.jpg\",\"clazz\":3},"
             "{\"file\":\"ar/b.bin\"},"
             "{\"file\":\"updown\\/c.jpg\"},"
             "{\"file\":\"x/updown/d.jpg\"},"
             "{\"file\":\"Updown/e.jpg\"},"
             "{\"file\":\"updownx/f.jpg\"},"
             "{\"file\":\"g.jpg\"},"
             "{\"file\":\"updown\\\\h.jpg\"},"
             "{\"clazz\":3},"
             "\"updown/i.jpg\","
             "{\"file\":7},"
             "{\"file\":\"updown/a.jpg\"}"
             "],\"other\":1}",
             "{\"upload\":[{\"file\":\"ar/m.bin\"},{\"file\":\"updown/n.bin\"}]}");
    for (const std::string& i :
         std::vector<std::string>{"a.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg", "g.jpg", "h.jpg", "i.jpg"})
        r1x.write ("caches/updown/" + i, i);
    r1x.write ("caches/ar/m.bin", "m");
    r1x.write ("caches/ar/b.bin", "b");
    r1x.write ("caches/ar/n.bin", "n");
    // A copy left by an earlier run is replaced by a link.
    r1x.write ("results/updown/c.jpg", "c.jpg");
    const RunResult r2x = run_step (r1x.project ());
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
    EXPECT_EQ (folder_names (r1x.project () / "results/updown"),
               (std::vector<std::string>{"a.jpg", "c.jpg", "d.jpg", "h.jpg"}));
    EXPECT_EQ (folder_names (r1x.project () / "results/ar"), std::vector<std::string>{"m.bin"});
    for (const std::string& i :
         std::vector<std::string>{"updown/a.jpg", "updown/c.jpg", "updown/d.jpg", "updown/h.jpg", "ar/m.bin"})
        EXPECT_TRUE (same_inode (r1x.project () / "caches" / i, r1x.project () / "results" / i)) << i;
}

TEST (VOLMOMainFiling, NoManifestOrNoListFilesNothing) {
    for (const std::string& i :
         {std::string (), std::string ("{}"), std::string ("{\"upload\":{\"file\":\"updown/a.jpg\"}}"),
          std::string ("{\"upload\":null}"), std::string ("[1,2]")}) {
        SCOPED_TRACE (i);
        const ProjectFolder r1x;
        prepare (r1x, i, i);
        if (i.empty ()) {
            fs::remove (r1x.project () / "caches/upload.part3.json");
            fs::remove (r1x.project () / "caches/upload.part9.json");
        }
        r1x.write ("caches/updown/a.jpg", "a");
        const RunResult r2x = run_step (r1x.project ());
        ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStderr;
        EXPECT_TRUE (folder_names (r1x.project () / "results/updown").empty ());
        EXPECT_TRUE (folder_names (r1x.project () / "results/ar").empty ());
        EXPECT_FALSE (r2x.logged_prefix ("ERROR", ""));
    }
}

// Names before the missing one stay filed; the rest is not reached.
TEST (VOLMOMainFiling, MissingSourceEndsTheRun) {
    const ProjectFolder r1x;
    prepare (r1x,
             "{\"upload\":[{\"file\":\"updown/a.jpg\"},{\"file\":\"updown/gone.jpg\"},{\"file\":\"updown/z.jpg\"}]}",
             "{}");
    r1x.write ("caches/updown/a.jpg", "a");
    r1x.write ("caches/updown/z.jpg", "z");
    const RunResult r2x = run_step (r1x.project ());
    EXPECT_EQ (r2x.mExitCode, 1);
    ASSERT_FALSE (r2x.mLog.empty ());
    EXPECT_EQ (r2x.mLog.back (),
               (LogLine{"ERROR", "missing file : " + r1x.working_path () + "caches/updown/gone.jpg"}));
    EXPECT_EQ (folder_names (r1x.project () / "results/updown"), std::vector<std::string>{"a.jpg"});
    EXPECT_FALSE (r1x.exists ("project.json"));
}

// A name that is no plain file name would reach outside its folder.
TEST (VOLMOMainFiling, NameThatCouldLeaveItsFolderIsRefused) {
    for (const std::string& i : {std::string ("updown/"), std::string ("updown/."), std::string ("updown/..")}) {
        SCOPED_TRACE (i);
        const ProjectFolder r1x;
        prepare (r1x, "{\"upload\":[{\"file\":\"" + i + "\"}]}", "{}");
        const RunResult r2x = run_step (r1x.project ());
        EXPECT_EQ (r2x.mExitCode, 1);
        ASSERT_FALSE (r2x.mLog.empty ());
        EXPECT_EQ (r2x.mLog.back (), (LogLine{"ERROR", "refused file name : " + i.substr (7) + " in " +
                                                           r1x.working_path () + "caches/upload.part3.json"}));
        EXPECT_TRUE (folder_names (r1x.project () / "results/updown").empty ());
        EXPECT_FALSE (r1x.exists ("project.json"));
    }
}

// A link that the file system refuses is a failure naming both paths, never
// a silent success.
TEST (VOLMOMainFiling, RefusedLinkEndsTheRun) {
    const ProjectFolder r1x;
    prepare (r1x, "{}", "{\"upload\":[{\"file\":\"ar/m.bin\"}]}");
    r1x.write ("caches/ar/m.bin", "m");
    r1x.write ("results/ar/m.bin/inside", "a folder where the link should go");
    const RunResult r2x = run_step (r1x.project ());
    EXPECT_EQ (r2x.mExitCode, 1);
    const std::string r3x = r1x.working_path ();
    EXPECT_TRUE (
        r2x.logged_prefix ("ERROR", "hard link failed : " + r3x + "results/ar/m.bin -> " + r3x + "caches/ar/m.bin : "));
    EXPECT_FALSE (r1x.exists ("project.json"));
}

} // namespace
} // namespace volmo_test
