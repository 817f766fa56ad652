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
    const std::vector<Case> r1x = {
        {"results/updown outside", true, "results/updown", "outside the project : W/results/updown"},
        {"results/ar outside", true, "results/ar", "outside the project : W/results/ar"},
        {"results outside", true, "results", "outside the project : W/results/updown"},
        {"a source linked into results/ outside", true, "caches/updown/a.jpg",
         "outside the project : W/caches/updown/a.jpg"},
        {"caches/floorplan outside", false, "caches/floorplan", "outside the project : W/caches/floorplan"},
        {"caches outside", false, "caches", "outside the project : W/caches/split_data.json"},
        {"project.json outside", true, "project.json", "outside the project : W/project.json"},
    };
    for (const Case& i : r1x) {
        SCOPED_TRACE (i.mName);
        const ProjectFolder r2x;
        Sentinel r3x (r2x.root (), {{"keep.txt", "outside the project\n"}});
        if (i.mFiling)
            prepare_filing (r2x);
        else
            r2x.enable ("full");
        // What the cleaning would erase.
        r2x.write ("caches/floorplan.json", "old floor plan");
        r2x.write ("caches/mesh.json", "old mesh");
        r2x.write ("project.json", "{\"uuid\":\"u\"}");
        r3x.move_in_and_link (r2x.project () / i.mLink);
        const RunResult r4x = run_step (r2x.project ());
        EXPECT_EQ (r4x.mExitCode, 1);
        EXPECT_EQ (r4x.last_error (), (LogLine{"ERROR", with_working_path (i.mError, r2x.working_path ())}))
            << r4x.mStdout;
        EXPECT_NE (r4x.mStderr.find ("dynamic_assert failed : "), std::string::npos);
        EXPECT_FALSE (r4x.logged ({"INFO", "all done"}));
        EXPECT_FALSE (r2x.exists ("caches/volmo_args.txt"));
        r3x.expect_untouched ();
        if (i.mLink != "caches") {
            EXPECT_EQ (r2x.read ("caches/floorplan.json"), "old floor plan");
            EXPECT_EQ (r2x.read ("caches/mesh.json"), "old mesh");
        }
        if (i.mLink != "project.json") {
            EXPECT_EQ (r2x.read ("project.json"), "{\"uuid\":\"u\"}");
        }
        if (i.mLink != "project.json" && i.mLink.starts_with ("results")) {
            EXPECT_TRUE (folder_names (r2x.project () / "results/updown").empty ());
        }
    }
}

// Links that stay inside the project are ordinary folders and files: the
// results are filed through them, and "project.json" is replaced at its own
// path, so the file it named keeps its bytes.
TEST (VOLMOMainHostile, LinksInsideTheProjectAreFollowed) {
    const ProjectFolder r1x;
    prepare_filing (r1x);
    fs::create_directories (r1x.project () / "other_inside");
    link_at (r1x.project () / "results/updown", "../other_inside");
    r1x.write ("history/project.json", "{\"uuid\":\"u\"}");
    link_at (r1x.project () / "project.json", "history/project.json");
    const RunResult r2x = run_step (r1x.project ());
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStdout;
    EXPECT_TRUE (same_inode (r1x.project () / "caches/updown/a.jpg", r1x.project () / "other_inside/a.jpg"));
    EXPECT_TRUE (same_inode (r1x.project () / "caches/ar/m.bin", r1x.project () / "results/ar/m.bin"));
    EXPECT_FALSE (fs::is_symlink (r1x.project () / "project.json"));
    EXPECT_NE (r1x.read ("project.json").find ("\"uuid\":\"u\""), std::string::npos);
    EXPECT_EQ (r1x.read ("history/project.json"), "{\"uuid\":\"u\"}");
}

// Filing into the result folder itself: source and target are one file, so
// nothing is removed and no temporary name is left.
TEST (VOLMOMainHostile, FilingIntoTheCacheFolderItselfKeepsEveryResult) {
    const ProjectFolder r1x;
    prepare_filing (r1x);
    link_at (r1x.project () / "results/updown", "../caches/updown");
    const RunResult r2x = run_step (r1x.project ());
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStdout;
    EXPECT_EQ (folder_names (r1x.project () / "caches/updown"), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ (r1x.read ("caches/updown/a.jpg"), "a");
    EXPECT_TRUE (same_inode (r1x.project () / "caches/ar/m.bin", r1x.project () / "results/ar/m.bin"));
}

// A named pipe is refused without being opened, so the run ends at once.
TEST (VOLMOMainHostile, NamedPipeInPlaceOfAnInputIsRefused) {
    for (const std::string& i : {std::string ("caches/split_data.json"), std::string ("project.json"),
                                 std::string ("caches/upload.part9.json")}) {
        SCOPED_TRACE (i);
        const ProjectFolder r1x;
        prepare_filing (r1x);
        pipe_at (r1x.project () / i);
        const RunResult r2x = run_step (r1x.project ());
        EXPECT_EQ (r2x.mExitCode, 1);
        EXPECT_EQ (r2x.last_error (), (LogLine{"ERROR", "not a regular file : " + r1x.working_path () + i}))
            << r2x.mStdout;
        EXPECT_FALSE (r2x.logged ({"INFO", "all done"}));
        EXPECT_TRUE (fs::is_fifo (r1x.project () / i));
    }
}

// A manifest name that is not UTF-8 is refused with its bytes, never read
// as another or an empty name.
TEST (VOLMOMainHostile, ManifestNameThatIsNotUtf8IsRefusedWithItsBytes) {
    const ProjectFolder r1x;
    prepare_filing (r1x);
    r1x.write ("caches/upload.part3.json", "{\"upload\":[{\"file\":\"updown/\xFF.jpg\"}]}");
    const RunResult r2x = run_step (r1x.project ());
    EXPECT_EQ (r2x.mExitCode, 1);
    ASSERT_FALSE (r2x.mLog.empty ());
    EXPECT_EQ (r2x.mLog.back (), (LogLine{"ERROR", "refused text : file = 75 70 64 6F 77 6E 2F FF 2E 6A 70 67 in " +
                                                       r1x.working_path () + "caches/upload.part3.json"}));
    EXPECT_TRUE (folder_names (r1x.project () / "results/updown").empty ());
    EXPECT_FALSE (r1x.exists ("project.json"));
}

// A dangling link is judged by where it points: one that leads out is
// refused like a live one, before anything is filed.
TEST (VOLMOMainHostile, DanglingLinksLeavingTheProjectAreRefused) {
    for (const std::string& i : {std::string ("results/updown"), std::string ("results/ar")}) {
        SCOPED_TRACE (i);
        const ProjectFolder r1x;
        Sentinel r2x (r1x.root (), {{"keep.txt", "outside the project\n"}});
        prepare_filing (r1x);
        fs::remove_all (r1x.project () / i);
        relative_link_at (r1x.project () / i, r2x.folder () / "none");
        r2x.remember ();
        const RunResult r3x = run_step (r1x.project ());
        EXPECT_EQ (r3x.mExitCode, 1);
        EXPECT_EQ (r3x.last_error (), (LogLine{"ERROR", "outside the project : " + r1x.working_path () + i}))
            << r3x.mStdout;
        EXPECT_FALSE (fs::exists (r2x.folder () / "none"));
        r2x.expect_untouched ();
    }
}

// A source that is a relative link inside the project is filed as the file
// it leads to, never as the link: in results/ the same link text could name
// another file.
TEST (VOLMOMainHostile, FilingLinksTheFileASourceLinkLeadsTo) {
    const ProjectFolder r1x;
    Sentinel r2x (r1x.root (), {{"secret.jpg", "outside the project\n"}});
    prepare_filing (r1x);
    r1x.write ("caches/updown/real_a.jpg", "a");
    link_at (r1x.project () / "caches/updown/a.jpg", "real_a.jpg");
    link_at (r1x.project () / "results/updown/real_a.jpg", r2x.folder () / "secret.jpg");
    r2x.remember ();
    const RunResult r3x = run_step (r1x.project ());
    ASSERT_EQ (r3x.mExitCode, 0) << r3x.mStdout;
    EXPECT_FALSE (fs::is_symlink (r1x.project () / "results/updown/a.jpg"));
    EXPECT_TRUE (same_inode (r1x.project () / "results/updown/a.jpg", r1x.project () / "caches/updown/real_a.jpg"));
    EXPECT_EQ (r1x.read ("results/updown/a.jpg"), "a");
    r2x.expect_untouched ();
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
    const std::vector<Case> r1x = {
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
    for (const Case& i : r1x) {
        SCOPED_TRACE (i.mName);
        const ProjectFolder r2x;
        Sentinel r3x (r2x.root (), {{"keep.txt", "outside the project\n"}});
        r2x.enable ("full");
        i.mSetUp (r2x, r3x.folder ());
        r3x.remember ();
        const RunResult r4x = run_step (r2x.project ());
        r3x.expect_untouched ();
        if (i.mError.empty ()) {
            ASSERT_EQ (r4x.mExitCode, 0) << r4x.mStdout;
            EXPECT_EQ (r2x.read ("results/updown/top_view.jpg"), "top view of every floor\n");
            continue;
        }
        EXPECT_EQ (r4x.mExitCode, 1);
        EXPECT_EQ (r4x.last_error (), (LogLine{"ERROR", with_working_path (i.mError, r2x.working_path ())}))
            << r4x.mStdout;
        EXPECT_FALSE (r2x.exists ("caches/volmo_args.txt"));
    }
}

// A run killed right before it renames a temporary over its target, during
// a filing or the save of "project.json", leaves that temporary; the next run removes it from
// the folder it writes and files everything.
TEST (VOLMOMainHostile, TheTemporaryOfAKilledRunIsRemovedByTheNext) {
    const std::string r1x = asan_options_with ("verify_asan_link_order=0");
    for (const auto& [prefix, folder] :
         std::vector<std::pair<std::string, std::string>>{{".link-", "results/updown"}, {".save-", ""}}) {
        SCOPED_TRACE (prefix);
        const ProjectFolder r2x;
        prepare_filing (r2x);
        // An earlier result, which the filing replaces through a temporary.
        r2x.write ("results/updown/a.jpg", "earlier");
        const std::vector<std::string> r3x = folder_names (r2x.project () / folder);
        RunOptions r4x;
        r4x.mEnvironment = {{"LD_PRELOAD", ZORV_HELD_RENAME},
                            {"ZORV_HOLD_RENAME_PREFIX", prefix},
                            {"ZORV_HOLD_RENAME_MARK", (r2x.root () / "held").string ()},
                            {"ASAN_OPTIONS", r1x}};
        ASSERT_TRUE (run_step_killed_at ("VOLMOMainProcess", r2x.project (), r2x.root () / "held", r4x));
        std::vector<std::string> r5x;
        // Beside what the run wrote (its console log).
        for (const std::string& i : folder_names (r2x.project () / folder)) {
            if (std::find (r3x.begin (), r3x.end (), i) == r3x.end () && i != "console.log")
                r5x.push_back (i);
        }
        ASSERT_EQ (r5x.size (), 1u);
        EXPECT_EQ (r5x[0].rfind (prefix, 0), 0u) << r5x[0];
        const RunResult r6x = run_step (r2x.project ());
        ASSERT_EQ (r6x.mExitCode, 0) << r6x.mStdout;
        EXPECT_FALSE (fs::exists (r2x.project () / folder / r5x[0]));
        EXPECT_EQ (folder_names (r2x.project () / "results/updown"), std::vector<std::string>{"a.jpg"});
        EXPECT_TRUE (same_inode (r2x.project () / "results/updown/a.jpg", r2x.project () / "caches/updown/a.jpg"));
        EXPECT_TRUE (r2x.exists ("project.json"));
    }
}

// Where /proc is not mounted (a chroot, a minimal container), the step
// reads, saves and files as it does with it, as root and as a user, also
// where the kernel links no open file by its descriptor.
TEST (VOLMOMainHostile, RunsWithoutProc) {
    if (const std::string& r1x = proc_hiding_refused (); !r1x.empty ())
        GTEST_SKIP () << r1x;
    const std::string r2x = asan_options_with ("detect_leaks=0");
    for (const bool unprivileged : {false, true}) {
        SCOPED_TRACE (unprivileged ? "as nobody" : "as root");
        if (unprivileged && !unprivileged_run_blocked ().empty ())
            GTEST_SKIP () << unprivileged_run_blocked ();
        const ProjectFolder r3x;
        prepare_filing (r3x);
        r3x.write ("setting.xml", "<_Quorlane><VOLMOMainProcess><mThreadConcurrency>2</mThreadConcurrency>"
                                  "</VOLMOMainProcess></_Quorlane>");
        // An earlier result, which the filing replaces through a temporary.
        r3x.write ("results/updown/a.jpg", "earlier");
        if (unprivileged)
            open_to_everyone (r3x.root ());
        RunOptions r4x;
        r4x.mWithoutProc = true;
        r4x.mUnprivileged = unprivileged;
        r4x.mRefusedCalls = descriptor_links_refused ();
        r4x.mEnvironment = {{"ASAN_OPTIONS", r2x}};
        const RunResult r5x = test_support::run_step ("VOLMOMainProcess", r3x.project (), r4x);
        ASSERT_EQ (r5x.mExitCode, 0) << r5x.mStdout << r5x.mStderr;
        EXPECT_TRUE (same_inode (r3x.project () / "results/updown/a.jpg", r3x.project () / "caches/updown/a.jpg"));
        EXPECT_TRUE (same_inode (r3x.project () / "results/ar/m.bin", r3x.project () / "caches/ar/m.bin"));
        EXPECT_TRUE (r3x.exists ("project.json"));
        EXPECT_EQ (folder_names (r3x.project () / "results/updown"), std::vector<std::string>{"a.jpg"});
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
        const ProjectFolder r1x;
        const Sentinel r2x (r1x.root (), {{"vision.json", "{}"}});
        r1x.enable ("full");
        r1x.write ("caches/floorplan.json", "old floor plan");
        r1x.write ("caches/mesh.json", "old mesh");
        i.mSetup (r1x, r2x.folder ());
        const RunResult r3x = run_step (r1x.project ());
        expect_assertion_refused (r3x, "", {{"INFO", "CON_mHasVisionJson"}, {"PRINT", ""}, {"ERROR", i.mError}},
                                  r1x.working_path ());
        EXPECT_FALSE (r3x.logged ({"INFO", "ACT_mVOLMOMain_mClean"}));
        EXPECT_FALSE (r1x.exists ("caches/volmo_args.txt"));
        EXPECT_EQ (r1x.read ("caches/floorplan.json"), "old floor plan");
        EXPECT_EQ (r1x.read ("caches/mesh.json"), "old mesh");
        EXPECT_TRUE (fs::exists (fs::symlink_status (r1x.project () / "caches/vision.json")));
        EXPECT_FALSE (r1x.exists ("project.json"));
        r2x.expect_untouched ();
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
    const std::string r1x = asan_options_with ("verify_asan_link_order=0");
    for (const Case& i : std::vector<Case>{
             {"\xE4\xB8\xAD", "\xD6\xD0", ""},
             // An emoji beyond the code page's plane, and a Hangul syllable.
             {"\xF0\x9F\x98\x80", "", "F0 9F 98 80"},
             {"\xED\x95\x9C", "", "ED 95 9C"},
         }) {
        SCOPED_TRACE (i.mBytes);
        const ProjectFolder r2x;
        prepare_filing (r2x);
        r2x.write ("caches/upload.part3.json", "{\"upload\":[{\"file\":\"updown/" + i.mName + ".jpg\"}]}");
        if (!i.mLocalName.empty ())
            r2x.write ("caches/updown/" + i.mLocalName + ".jpg", "local");
        RunOptions r3x;
        r3x.mEnvironment = {{"LD_PRELOAD", ZORV_GBK_LOCALE}, {"ASAN_OPTIONS", r1x}};
        const RunResult r4x = test_support::run_step ("VOLMOMainProcess", r2x.project (), r3x);
        if (!i.mLocalName.empty ()) {
            ASSERT_EQ (r4x.mExitCode, 0) << r4x.mStderr;
            EXPECT_EQ (folder_names (r2x.project () / "results/updown"),
                       std::vector<std::string>{i.mLocalName + ".jpg"});
            continue;
        }
        expect_assertion_refused (r4x, "converts : at ",
                                  {{"INFO", "CON_mEnumUpdownFile"},
                                   {"PRINT", ""},
                                   {"ERROR", "refused text : file = 75 70 64 6F 77 6E 2F " + i.mBytes +
                                                 " 2E 6A 70 67 in W/caches/upload.part3.json"}},
                                  r2x.working_path ());
        EXPECT_TRUE (folder_names (r2x.project () / "results/updown").empty ());
        EXPECT_FALSE (r2x.exists ("project.json"));
    }
}

} // namespace
} // namespace volmo_test
