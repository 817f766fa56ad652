// The reconstruction step on a project folder that came from outside: links
// where the results are filed or the cleaning erases, sources that are links
// leaving the project, named pipes in place of the files it reads, and
// manifest names that are not UTF-8. Each refusal names the path, and
// nothing outside the project is touched.

#include "support/hostile_project.hpp"
#include "volmo_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace volmo_test {
namespace {

// A project whose library part is done, with one result of each kind and
// its manifest entry.
void prepare_filing (const ProjectFolder& project) {
    project.enable ("full");
    project.write ("caches/vision.json", "{}");
    project.write ("caches/upload.part3.json", "{\"upload\":[{\"file\":\"updown/a.jpg\"}]}");
    project.write ("caches/upload.part9.json", "{\"upload\":[{\"file\":\"ar/m.bin\"}]}");
    project.write ("caches/updown/a.jpg", "a");
    project.write ("caches/ar/m.bin", "m");
}

TEST (VOLMOMainHostile, LinksLeavingTheProjectAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        std::string mName;
        // Library already done (the filing cases) or still to run.
        bool mFiling;
        // What is moved into the sentinel and linked there.
        std::string mLink;
        std::string mError;
    };
    const std::vector<Case> cases = {
        {"results/updown outside", true, "results/updown", "outside the project : W/results/updown"},
        {"results/ar outside", true, "results/ar", "outside the project : W/results/ar"},
        {"results outside", true, "results", "outside the project : W/results/updown"},
        {"a source linked into results/ outside", true, "caches/updown/a.jpg",
         "outside the project : W/caches/updown/a.jpg"},
        {"caches/floorplan outside", false, "caches/floorplan", "outside the project : W/caches/floorplan"},
        {"caches outside", false, "caches", "outside the project : W/caches/split_data.json"},
        {"project.json outside", true, "project.json", "outside the project : W/project.json"},
    };
    for (const Case& i : cases) {
        SCOPED_TRACE (i.mName);
        const ProjectFolder project;
        Sentinel sentinel (project.root (), {{"keep.txt", "outside the project\n"}});
        if (i.mFiling)
            prepare_filing (project);
        else
            project.enable ("full");
        // What the cleaning would erase.
        project.write ("caches/floorplan.json", "old floor plan");
        project.write ("caches/mesh.json", "old mesh");
        project.write ("project.json", "{\"uuid\":\"u\"}");
        sentinel.move_in_and_link (project.project () / i.mLink);
        const RunResult run = run_step (project.project ());
        EXPECT_EQ (run.mExitCode, 1);
        EXPECT_EQ (run.last_error (), (LogLine{"ERROR", with_working_path (i.mError, project.working_path ())}))
            << run.mStdout;
        EXPECT_NE (run.mStderr.find ("dynamic_assert failed : "), std::string::npos);
        EXPECT_FALSE (run.logged ({"INFO", "all done"}));
        EXPECT_FALSE (project.exists ("caches/volmo_args.txt"));
        sentinel.expect_untouched ();
        if (i.mLink != "caches") {
            EXPECT_EQ (project.read ("caches/floorplan.json"), "old floor plan");
            EXPECT_EQ (project.read ("caches/mesh.json"), "old mesh");
        }
        if (i.mLink != "project.json") {
            EXPECT_EQ (project.read ("project.json"), "{\"uuid\":\"u\"}");
        }
        if (i.mLink != "project.json" && i.mLink.starts_with ("results")) {
            EXPECT_TRUE (folder_names (project.project () / "results/updown").empty ());
        }
    }
}

// Links that stay inside the project are ordinary folders and files: the
// results are filed through them, and "project.json" is replaced at its own
// path, so the file it named keeps its bytes.
TEST (VOLMOMainHostile, LinksInsideTheProjectAreFollowed) {
    const ProjectFolder project;
    prepare_filing (project);
    fs::create_directories (project.project () / "other_inside");
    link_at (project.project () / "results/updown", "../other_inside");
    project.write ("history/project.json", "{\"uuid\":\"u\"}");
    link_at (project.project () / "project.json", "history/project.json");
    const RunResult run = run_step (project.project ());
    ASSERT_EQ (run.mExitCode, 0) << run.mStdout;
    EXPECT_TRUE (same_inode (project.project () / "caches/updown/a.jpg", project.project () / "other_inside/a.jpg"));
    EXPECT_TRUE (same_inode (project.project () / "caches/ar/m.bin", project.project () / "results/ar/m.bin"));
    EXPECT_FALSE (fs::is_symlink (project.project () / "project.json"));
    EXPECT_NE (project.read ("project.json").find ("\"uuid\":\"u\""), std::string::npos);
    EXPECT_EQ (project.read ("history/project.json"), "{\"uuid\":\"u\"}");
}

// Filing into the result folder itself: source and target are one file, so
// nothing is removed and no temporary name is left.
TEST (VOLMOMainHostile, FilingIntoTheCacheFolderItselfKeepsEveryResult) {
    const ProjectFolder project;
    prepare_filing (project);
    link_at (project.project () / "results/updown", "../caches/updown");
    const RunResult run = run_step (project.project ());
    ASSERT_EQ (run.mExitCode, 0) << run.mStdout;
    EXPECT_EQ (folder_names (project.project () / "caches/updown"), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ (project.read ("caches/updown/a.jpg"), "a");
    EXPECT_TRUE (same_inode (project.project () / "caches/ar/m.bin", project.project () / "results/ar/m.bin"));
}

// A named pipe is refused without being opened, so the run ends at once.
TEST (VOLMOMainHostile, NamedPipeInPlaceOfAnInputIsRefused) {
    for (const std::string& i : {std::string ("caches/split_data.json"), std::string ("project.json"),
                                 std::string ("caches/upload.part9.json")}) {
        SCOPED_TRACE (i);
        const ProjectFolder project;
        prepare_filing (project);
        pipe_at (project.project () / i);
        const RunResult run = run_step (project.project ());
        EXPECT_EQ (run.mExitCode, 1);
        EXPECT_EQ (run.last_error (), (LogLine{"ERROR", "not a regular file : " + project.working_path () + i}))
            << run.mStdout;
        EXPECT_FALSE (run.logged ({"INFO", "all done"}));
        EXPECT_TRUE (fs::is_fifo (project.project () / i));
    }
}

// A manifest name that is not UTF-8 is refused with its bytes, never read
// as another or an empty name.
TEST (VOLMOMainHostile, ManifestNameThatIsNotUtf8IsRefusedWithItsBytes) {
    const ProjectFolder project;
    prepare_filing (project);
    project.write ("caches/upload.part3.json", "{\"upload\":[{\"file\":\"updown/\xFF.jpg\"}]}");
    const RunResult run = run_step (project.project ());
    EXPECT_EQ (run.mExitCode, 1);
    ASSERT_FALSE (run.mLog.empty ());
    EXPECT_EQ (run.mLog.back (), (LogLine{"ERROR", "refused text : file = 75 70 64 6F 77 6E 2F FF 2E 6A 70 67 in " +
                                                       project.working_path () + "caches/upload.part3.json"}));
    EXPECT_TRUE (folder_names (project.project () / "results/updown").empty ());
    EXPECT_FALSE (project.exists ("project.json"));
}

// A dangling link is judged by where it points: one that leads out is
// refused like a live one, before anything is filed.
TEST (VOLMOMainHostile, DanglingLinksLeavingTheProjectAreRefused) {
    for (const std::string& i : {std::string ("results/updown"), std::string ("results/ar")}) {
        SCOPED_TRACE (i);
        const ProjectFolder project;
        Sentinel sentinel (project.root (), {{"keep.txt", "outside the project\n"}});
        prepare_filing (project);
        fs::remove_all (project.project () / i);
        relative_link_at (project.project () / i, sentinel.folder () / "none");
        sentinel.remember ();
        const RunResult run = run_step (project.project ());
        EXPECT_EQ (run.mExitCode, 1);
        EXPECT_EQ (run.last_error (), (LogLine{"ERROR", "outside the project : " + project.working_path () + i}))
            << run.mStdout;
        EXPECT_FALSE (fs::exists (sentinel.folder () / "none"));
        sentinel.expect_untouched ();
    }
}

// A source that is a relative link inside the project is filed as the file
// it leads to, never as the link: in results/ the same link text could name
// another file.
TEST (VOLMOMainHostile, FilingLinksTheFileASourceLinkLeadsTo) {
    const ProjectFolder project;
    Sentinel sentinel (project.root (), {{"secret.jpg", "outside the project\n"}});
    prepare_filing (project);
    project.write ("caches/updown/real_a.jpg", "a");
    link_at (project.project () / "caches/updown/a.jpg", "real_a.jpg");
    link_at (project.project () / "results/updown/real_a.jpg", sentinel.folder () / "secret.jpg");
    sentinel.remember ();
    const RunResult run = run_step (project.project ());
    ASSERT_EQ (run.mExitCode, 0) << run.mStdout;
    EXPECT_FALSE (fs::is_symlink (project.project () / "results/updown/a.jpg"));
    EXPECT_TRUE (
        same_inode (project.project () / "results/updown/a.jpg", project.project () / "caches/updown/real_a.jpg"));
    EXPECT_EQ (project.read ("results/updown/a.jpg"), "a");
    sentinel.expect_untouched ();
}

// What the library is about to write is made safe before it is called: a
// manifest or result linked out of the project is refused, and a result
// that shares its file with another name gets a file of its own, so the
// other name keeps its bytes.
TEST (VOLMOMainHostile, LibraryOutputsAreMadeSafeBeforeTheCall) {
    struct Case {
        std::string mName;
        std::function<void (const ProjectFolder&, const fs::path&)> mSetUp;
        std::string mError;
    };
    const std::vector<Case> cases = {
        {"manifest linked out",
         [] (const ProjectFolder& project, const fs::path& outside) {
             link_at (project.project () / "caches/upload.part3.json", outside / "keep.txt");
         },
         "outside the project : W/caches/upload.part3.json"},
        {"result linked out",
         [] (const ProjectFolder& project, const fs::path& outside) {
             link_at (project.project () / "caches/ar/ar_map.bin", outside / "keep.txt");
         },
         "outside the project : W/caches/ar/ar_map.bin"},
        {"result a named pipe",
         [] (const ProjectFolder& project, const fs::path&) {
             pipe_at (project.project () / "caches/updown/top_view.json");
         },
         "not a regular file : W/caches/updown/top_view.json"},
        {"result hard-linked from outside",
         [] (const ProjectFolder& project, const fs::path& outside) {
             fs::create_directories (project.project () / "caches/updown");
             fs::create_hard_link (outside / "keep.txt", project.project () / "caches/updown/top_view.jpg");
         },
         ""},
    };
    for (const Case& i : cases) {
        SCOPED_TRACE (i.mName);
        const ProjectFolder project;
        Sentinel sentinel (project.root (), {{"keep.txt", "outside the project\n"}});
        project.enable ("full");
        i.mSetUp (project, sentinel.folder ());
        sentinel.remember ();
        const RunResult run = run_step (project.project ());
        sentinel.expect_untouched ();
        if (i.mError.empty ()) {
            ASSERT_EQ (run.mExitCode, 0) << run.mStdout;
            EXPECT_EQ (project.read ("results/updown/top_view.jpg"), "top view of every floor\n");
            continue;
        }
        EXPECT_EQ (run.mExitCode, 1);
        EXPECT_EQ (run.last_error (), (LogLine{"ERROR", with_working_path (i.mError, project.working_path ())}))
            << run.mStdout;
        EXPECT_FALSE (project.exists ("caches/volmo_args.txt"));
    }
}

// A run killed right before it renames a temporary over its target, during
// a filing or the save of "project.json", leaves that temporary; the next run removes it from
// the folder it writes and files everything.
TEST (VOLMOMainHostile, TheTemporaryOfAKilledRunIsRemovedByTheNext) {
    const std::string asan_options = asan_options_with ("verify_asan_link_order=0");
    for (const auto& [prefix, folder] :
         std::vector<std::pair<std::string, std::string>>{{".link-", "results/updown"}, {".save-", ""}}) {
        SCOPED_TRACE (prefix);
        const ProjectFolder project;
        prepare_filing (project);
        // An earlier result, which the filing replaces through a temporary.
        project.write ("results/updown/a.jpg", "earlier");
        const std::vector<std::string> names_before = folder_names (project.project () / folder);
        RunOptions options;
        options.mEnvironment = {{"LD_PRELOAD", ZORV_HELD_RENAME},
                                {"ZORV_HOLD_RENAME_PREFIX", prefix},
                                {"ZORV_HOLD_RENAME_MARK", (project.root () / "held").string ()},
                                {"ASAN_OPTIONS", asan_options}};
        ASSERT_TRUE (run_step_killed_at ("VOLMOMainProcess", project.project (), project.root () / "held", options));
        std::vector<std::string> temporaries;
        // Beside what the run wrote (its console log).
        for (const std::string& i : folder_names (project.project () / folder)) {
            if (std::find (names_before.begin (), names_before.end (), i) == names_before.end () && i != "console.log")
                temporaries.push_back (i);
        }
        ASSERT_EQ (temporaries.size (), 1u);
        EXPECT_EQ (temporaries[0].rfind (prefix, 0), 0u) << temporaries[0];
        const RunResult rerun = run_step (project.project ());
        ASSERT_EQ (rerun.mExitCode, 0) << rerun.mStdout;
        EXPECT_FALSE (fs::exists (project.project () / folder / temporaries[0]));
        EXPECT_EQ (folder_names (project.project () / "results/updown"), std::vector<std::string>{"a.jpg"});
        EXPECT_TRUE (
            same_inode (project.project () / "results/updown/a.jpg", project.project () / "caches/updown/a.jpg"));
        EXPECT_TRUE (project.exists ("project.json"));
    }
}

// Where /proc is not mounted (a chroot, a minimal container), the step
// reads, saves and files as it does with it, as root and as a user, also
// where the kernel links no open file by its descriptor.
TEST (VOLMOMainHostile, RunsWithoutProc) {
    if (const std::string& refused = proc_hiding_refused (); !refused.empty ())
        GTEST_SKIP () << refused;
    const std::string asan_options = asan_options_with ("detect_leaks=0");
    for (const bool unprivileged : {false, true}) {
        SCOPED_TRACE (unprivileged ? "as nobody" : "as root");
        if (unprivileged && !unprivileged_run_blocked ().empty ())
            GTEST_SKIP () << unprivileged_run_blocked ();
        const ProjectFolder project;
        prepare_filing (project);
        project.write ("setting.xml", "<_Quorlane><VOLMOMainProcess><mThreadConcurrency>2</mThreadConcurrency>"
                                      "</VOLMOMainProcess></_Quorlane>");
        // An earlier result, which the filing replaces through a temporary.
        project.write ("results/updown/a.jpg", "earlier");
        if (unprivileged)
            open_to_everyone (project.root ());
        RunOptions options;
        options.mWithoutProc = true;
        options.mUnprivileged = unprivileged;
        options.mRefusedCalls = descriptor_links_refused ();
        options.mEnvironment = {{"ASAN_OPTIONS", asan_options}};
        const RunResult run = test_support::run_step ("VOLMOMainProcess", project.project (), options);
        ASSERT_EQ (run.mExitCode, 0) << run.mStdout << run.mStderr;
        EXPECT_TRUE (
            same_inode (project.project () / "results/updown/a.jpg", project.project () / "caches/updown/a.jpg"));
        EXPECT_TRUE (same_inode (project.project () / "results/ar/m.bin", project.project () / "caches/ar/m.bin"));
        EXPECT_TRUE (project.exists ("project.json"));
        EXPECT_EQ (folder_names (project.project () / "results/updown"), std::vector<std::string>{"a.jpg"});
    }
}

// A case's set-up that makes relative, in the project, a folder, holding
// the file name when one is given.
auto folder_setup (const std::string& relative, const std::string& name) {
    return [relative, name] (const ProjectFolder& project, const fs::path&) {
        fs::create_directories (project.project () / relative);
        if (!name.empty ())
            project.write (relative + "/" + name, "kept");
    };
}

// The library's result that tells the step it has run: something else in
// its place, even an empty folder, is refused before anything is erased or
// the library is called.
TEST (VOLMOMainHostile, VisionFileThatIsNoFileIsRefusedBeforeTheCleaning) {
    struct Case {
        std::string mName;
        std::function<void (const ProjectFolder&, const fs::path&)> mSetup;
        std::string mError;
    };
    for (const Case& i : std::vector<Case>{
             {"an empty folder", folder_setup ("caches/vision.json", ""), "not a regular file : W/caches/vision.json"},
             {"a folder with a file", folder_setup ("caches/vision.json", "kept"),
              "not a regular file : W/caches/vision.json"},
             {"a named pipe", pipe_setup ("caches/vision.json"), "not a regular file : W/caches/vision.json"},
             {"a link to a file outside", link_setup ("caches/vision.json", "vision.json"),
              "outside the project : W/caches/vision.json"},
         }) {
        SCOPED_TRACE (i.mName);
        const ProjectFolder project;
        const Sentinel sentinel (project.root (), {{"vision.json", "{}"}});
        project.enable ("full");
        project.write ("caches/floorplan.json", "old floor plan");
        project.write ("caches/mesh.json", "old mesh");
        i.mSetup (project, sentinel.folder ());
        const RunResult run = run_step (project.project ());
        expect_assertion_refused (run, "", {{"INFO", "CON_mHasVisionJson"}, {"PRINT", ""}, {"ERROR", i.mError}},
                                  project.working_path ());
        EXPECT_FALSE (run.logged ({"INFO", "ACT_mVOLMOMain_mClean"}));
        EXPECT_FALSE (project.exists ("caches/volmo_args.txt"));
        EXPECT_EQ (project.read ("caches/floorplan.json"), "old floor plan");
        EXPECT_EQ (project.read ("caches/mesh.json"), "old mesh");
        EXPECT_TRUE (fs::exists (fs::symlink_status (project.project () / "caches/vision.json")));
        EXPECT_FALSE (project.exists ("project.json"));
        sentinel.expect_untouched ();
    }
}

// On a host whose code page is 936 (GBK), a manifest name that the code
// page cannot hold is refused with its bytes, never made another name or
// filed; a name that it holds is filed under its bytes in that code page.
TEST (VOLMOMainHostile, ManifestNameThatTheCodePageCannotHoldIsRefused) {
    struct Case {
        std::string mName;
        // The file's name in the code page; empty where the name is refused.
        std::string mLocalName;
        std::string mBytes;
    };
    // The address sanitizer's check of the library order must let the
    // library put first pass.
    const std::string asan_options = asan_options_with ("verify_asan_link_order=0");
    for (const Case& i : std::vector<Case>{
             {"\xE4\xB8\xAD", "\xD6\xD0", ""},
             // An emoji beyond the code page's plane, and a Hangul syllable.
             {"\xF0\x9F\x98\x80", "", "F0 9F 98 80"},
             {"\xED\x95\x9C", "", "ED 95 9C"},
         }) {
        SCOPED_TRACE (i.mBytes);
        const ProjectFolder project;
        prepare_filing (project);
        project.write ("caches/upload.part3.json", "{\"upload\":[{\"file\":\"updown/" + i.mName + ".jpg\"}]}");
        if (!i.mLocalName.empty ())
            project.write ("caches/updown/" + i.mLocalName + ".jpg", "local");
        RunOptions options;
        options.mEnvironment = {{"LD_PRELOAD", ZORV_GBK_LOCALE}, {"ASAN_OPTIONS", asan_options}};
        const RunResult run = test_support::run_step ("VOLMOMainProcess", project.project (), options);
        if (!i.mLocalName.empty ()) {
            ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
            EXPECT_EQ (folder_names (project.project () / "results/updown"),
                       std::vector<std::string>{i.mLocalName + ".jpg"});
            continue;
        }
        expect_assertion_refused (run, "converts : at ",
                                  {{"INFO", "CON_mEnumUpdownFile"},
                                   {"PRINT", ""},
                                   {"ERROR", "refused text : file = 75 70 64 6F 77 6E 2F " + i.mBytes +
                                                 " 2E 6A 70 67 in W/caches/upload.part3.json"}},
                                  project.working_path ());
        EXPECT_TRUE (folder_names (project.project () / "results/updown").empty ());
        EXPECT_FALSE (project.exists ("project.json"));
    }
}

} // namespace
} // namespace volmo_test
