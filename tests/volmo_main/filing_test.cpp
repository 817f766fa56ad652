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
    // The texts go in exactly as given, so a test can pass a manifest of the wrong shape. Names in
    // part3 are filed from caches/updown to results/updown, those in part9 from caches/ar to
    // results/ar.
    project.write ("caches/upload.part3.json", part3);
    project.write ("caches/upload.part9.json", part9);
}

TEST (VOLMOMainFiling, EntriesOfTheirFolderAreLinked) {
    const ProjectFolder project;
    // An entry counts only when the folder right before its file name is exactly "updown" for
    // part3 or "ar" for part9: "x/updown/d.jpg" is filed as d.jpg, while "Updown/e.jpg",
    // "updownx/f.jpg" and the bare "g.jpg" are passed over. After JSON unescaping, c.jpg follows a
    // slash and h.jpg a backslash, and both separate folder from name. Entries without a text
    // under "file" are skipped, and the repeated a.jpg does no harm.
    prepare (project,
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
    // Sources exist for the skipped names too, so that their absence from results/ comes from the
    // choice of entries and not from a missing file, which would end the run.
    for (const std::string& i :
         std::vector<std::string>{"a.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg", "g.jpg", "h.jpg", "i.jpg"})
        project.write ("caches/updown/" + i, i);
    project.write ("caches/ar/m.bin", "m");
    // b.bin and n.bin are each listed in the manifest of the other folder, so neither may appear
    // in results/ar although both sources are there.
    project.write ("caches/ar/b.bin", "b");
    project.write ("caches/ar/n.bin", "n");
    // A copy left by an earlier run is replaced by a link.
    project.write ("results/updown/c.jpg", "c.jpg");
    const RunResult run = run_step (project.project ());
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    EXPECT_EQ (folder_names (project.project () / "results/updown"),
               (std::vector<std::string>{"a.jpg", "c.jpg", "d.jpg", "h.jpg"}));
    EXPECT_EQ (folder_names (project.project () / "results/ar"), std::vector<std::string>{"m.bin"});
    // The earlier c.jpg holds the same bytes as its source, so only the inode tells a link from a
    // leftover copy.
    for (const std::string& i :
         std::vector<std::string>{"updown/a.jpg", "updown/c.jpg", "updown/d.jpg", "updown/h.jpg", "ar/m.bin"})
        EXPECT_TRUE (same_inode (project.project () / "caches" / i, project.project () / "results" / i)) << i;
}

TEST (VOLMOMainFiling, NoManifestOrNoListFilesNothing) {
    for (const std::string& i :
         {std::string (), std::string ("{}"), std::string ("{\"upload\":{\"file\":\"updown/a.jpg\"}}"),
          std::string ("{\"upload\":null}"), std::string ("[1,2]")}) {
        SCOPED_TRACE (i);
        const ProjectFolder project;
        prepare (project, i, i);
        // The first case stands for absent manifests, and prepare has just written both, so they
        // are deleted again.
        if (i.empty ()) {
            fs::remove (project.project () / "caches/upload.part3.json");
            fs::remove (project.project () / "caches/upload.part9.json");
        }
        // With the source in place, an object under "upload" wrongly taken for a list would show
        // up as a filed a.jpg.
        project.write ("caches/updown/a.jpg", "a");
        const RunResult run = run_step (project.project ());
        ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
        EXPECT_TRUE (folder_names (project.project () / "results/updown").empty ());
        EXPECT_TRUE (folder_names (project.project () / "results/ar").empty ());
        EXPECT_FALSE (run.logged_prefix ("ERROR", ""));
    }
}

// Names before the missing one stay filed; the rest is not reached.
TEST (VOLMOMainFiling, MissingSourceEndsTheRun) {
    const ProjectFolder project;
    prepare (project,
             "{\"upload\":[{\"file\":\"updown/a.jpg\"},{\"file\":\"updown/gone.jpg\"},{\"file\":\"updown/z.jpg\"}]}",
             "{}");
    project.write ("caches/updown/a.jpg", "a");
    // z.jpg could be filed, so its absence below shows that the run stopped at gone.jpg.
    project.write ("caches/updown/z.jpg", "z");
    const RunResult run = run_step (project.project ());
    EXPECT_EQ (run.mExitCode, 1);
    ASSERT_FALSE (run.mLog.empty ());
    EXPECT_EQ (run.mLog.back (),
               (LogLine{"ERROR", "missing file : " + project.working_path () + "caches/updown/gone.jpg"}));
    EXPECT_EQ (folder_names (project.project () / "results/updown"), std::vector<std::string>{"a.jpg"});
    EXPECT_FALSE (project.exists ("project.json"));
}

// A name that is no plain file name would reach outside its folder.
TEST (VOLMOMainFiling, NameThatCouldLeaveItsFolderIsRefused) {
    for (const std::string& i : {std::string ("updown/"), std::string ("updown/."), std::string ("updown/..")}) {
        SCOPED_TRACE (i);
        const ProjectFolder project;
        prepare (project, "{\"upload\":[{\"file\":\"" + i + "\"}]}", "{}");
        const RunResult run = run_step (project.project ());
        EXPECT_EQ (run.mExitCode, 1);
        ASSERT_FALSE (run.mLog.empty ());
        // substr (7) drops "updown/", leaving an empty name, "." or ".." as the part the message
        // quotes.
        EXPECT_EQ (run.mLog.back (), (LogLine{"ERROR", "refused file name : " + i.substr (7) + " in " +
                                                           project.working_path () + "caches/upload.part3.json"}));
        EXPECT_TRUE (folder_names (project.project () / "results/updown").empty ());
        EXPECT_FALSE (project.exists ("project.json"));
    }
}

// A link that the file system refuses is a failure naming both paths, never
// a silent success.
TEST (VOLMOMainFiling, RefusedLinkEndsTheRun) {
    const ProjectFolder project;
    prepare (project, "{}", "{\"upload\":[{\"file\":\"ar/m.bin\"}]}");
    project.write ("caches/ar/m.bin", "m");
    // Writing a file below m.bin makes the link's target a non-empty folder, which a file cannot
    // replace.
    project.write ("results/ar/m.bin/inside", "a folder where the link should go");
    const RunResult run = run_step (project.project ());
    EXPECT_EQ (run.mExitCode, 1);
    const std::string working = project.working_path ();
    // Only the start of the message is compared, target before source; the reason after the last
    // colon is left open.
    EXPECT_TRUE (run.logged_prefix ("ERROR", "hard link failed : " + working + "results/ar/m.bin -> " + working +
                                                 "caches/ar/m.bin : "));
    EXPECT_FALSE (project.exists ("project.json"));
}

} // namespace
} // namespace volmo_test
