// A host that runs many steps and projects in one process, as the module
// must allow: nothing one run found out about a project folder is trusted
// by a later run, and a folder swapped for a link while a library call is
// held is refused at the module's next use of it.

#include "support/console_log.hpp"
#include "support/hostile_project.hpp"

#include "ZORV_VOLMO/VOLMOMainProcess.hpp"
#include "ZORV_VOLMO/VideoTransferProcess.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace one_process_test {
namespace {

namespace fs = std::filesystem;

using namespace test_support;

// A reconstruction project whose library part is done: its results are
// filed, nothing else happens.
void prepare_filing (const ProjectFolder& project) {
    project.split_data ("\"Common\":{\"volmo_type\":\"full\"},\"VOLMOMainProcess\":{}");
    project.write ("caches/vision.json", "{}");
    project.write ("caches/upload.part3.json", "{\"upload\":[{\"file\":\"updown/a.jpg\"}]}");
    project.write ("caches/updown/a.jpg", "a");
    fs::create_directories (project.project () / "results/updown");
}

// A transfer project of one video whose library call is held until the
// file "release" appears in the current directory ("release.held" says it
// is held).
void prepare_held_transfer (const ProjectFolder& project) {
    project.copy_to_current (BIN_DIR / "libStitch.so");
    write_file (project.current () / "stitch-standin.conf", "hold_until=release\n");
    project.split_data ("\"VideoTransferProcess\":{}");
    project.write ("caches/stitch_data.json", "{\"video_file\":[{\"name\":\"A\",\"src1\":\"videos/a1.mp4\"}]}");
    project.write ("extras/required_videos.json", "{\"required_videos\":[{\"name\":\"A\"}]}");
    project.write ("extras/videos_hdr_param.json", "{\"hdr_param\":[]}");
    project.write ("videos/a1.mp4", "source");
}

// One run of a step in this process: "done", or the failure and the last
// ERROR line of the console, read from log (one of its own when none).
std::string run_here (ZORV::ProcessFactory* const& factory, const fs::path& project,
                      const ConsoleLog* const& log = nullptr) {
    const std::unique_ptr<ConsoleLog> own_log = log == nullptr ? std::make_unique<ConsoleLog> () : nullptr;
    const ConsoleLog& read_log = log == nullptr ? *own_log : *log;
    try {
        QOB::StrongRef<ZORV::Process> step = factory ();
        step.to ().initialize (QOB::String<char> (project.c_str ()));
        step.to ().run ();
        return "done";
    } catch (const QOB::Exception&) {
        std::string ret = "failed";
        for (const LogLine& i : read_log.lines ()) {
            if (i.mLevel == "ERROR")
                ret = "failed: " + i.mMessage;
        }
        return ret;
    }
}

// The body in a child process of its own, with the module's current
// directory (where it finds its libraries) set to current.
std::string in_one_process (const fs::path& current, const std::function<std::string ()>& body) {
    return run_in_child ([&] () {
        fs::current_path (current);
        return body ();
    });
}

TEST (OneProcess, ARunTrustsNothingThatAnEarlierRunFound) {
    const ProjectFolder folder;
    Sentinel outside (folder.root (), {{"keep.txt", "outside the project\n"}});
    prepare_filing (folder);
    // A second project beside it, whose results folder leads into the first.
    const fs::path second_project = folder.root () / "scan08";
    fs::create_directories (second_project / "caches/updown");
    fs::copy (folder.project () / "caches", second_project / "caches", fs::copy_options::recursive);
    fs::create_directories (second_project / "results");
    fs::create_symlink ("../../scan07/results/updown", second_project / "results/updown");
    const std::string outcomes = in_one_process (BIN_DIR, [&] () {
        std::string ret = run_here (&ZORV::create_VOLMOMainProcess, folder.project ()) + "\n";
        ret += run_here (&ZORV::create_VOLMOMainProcess, second_project) + "\n";
        // The first project's results moved out between two runs on one
        // thread, and a link left in their place.
        // The result is new, so that filing it there would show.
        fs::rename (folder.project () / "results", outside.folder () / "results");
        fs::create_symlink ("../outside/results", folder.project () / "results");
        fs::remove (folder.project () / "caches/updown/a.jpg");
        write_file (folder.project () / "caches/updown/a.jpg", "new a");
        return ret + run_here (&ZORV::create_VOLMOMainProcess, folder.project ());
    });
    EXPECT_EQ (outcomes, "done\nfailed: outside the project : " + (second_project / "results/updown").string () +
                             "\nfailed: outside the project : " + folder.working_path () + "results/updown");
    EXPECT_EQ (read_file (outside.folder () / "results/updown/a.jpg"), "a");
    EXPECT_FALSE (same_inode (outside.folder () / "results/updown/a.jpg", folder.project () / "caches/updown/a.jpg"));
}

TEST (OneProcess, AFolderSwappedDuringALibraryCallIsRefusedAtTheNextUse) {
    const ProjectFolder folder;
    Sentinel outside (folder.root (), {{"keep.txt", "outside the project\n"}});
    prepare_held_transfer (folder);
    const std::string outcome = in_one_process (folder.current (), [&] () {
        std::string ret;
        std::thread runner ([&] () { ret = run_here (&ZORV::create_VideoTransferProcess, folder.project ()); });
        const auto deadline = std::chrono::steady_clock::now () + std::chrono::seconds (20);
        while (!fs::exists (folder.current () / "release.held") && std::chrono::steady_clock::now () < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        // The checks said "inside" before the call; now the cache lies
        // outside and is linked back.
        fs::rename (folder.project () / "caches", outside.folder () / "caches");
        fs::create_symlink (outside.folder () / "caches", folder.project () / "caches");
        write_file (folder.current () / "release", "");
        runner.join ();
        return ret;
    });
    EXPECT_EQ (outcome, "failed: outside the project : " + folder.working_path () + "caches/videos");
    // What the library wrote through the paths it was handed is beyond the
    // module; the module itself wrote nothing there and filed nothing.
    EXPECT_FALSE (fs::exists (outside.folder () / "caches/videos/videos_hdr_param.json"));
    EXPECT_TRUE (folder_names (folder.project () / "results/videos").empty ());
}

// A run works in the folder it opened. While run A (a transfer) is held in
// its library call, its project is moved away and a new project unpacked
// at the same path, on which run B (a reconstruction) starts: B reads,
// checks and files in the new folder, and A, once released, saves in the
// moved one. A's library was handed A's path texts, so its outputs went
// where those lead now (nowhere: the new project has no caches/videos), and
// A fails for want of them.
TEST (OneProcess, EachRunWorksInTheFolderItOpened) {
    const ProjectFolder folder;
    prepare_held_transfer (folder);
    folder.copy_to_current (BIN_DIR / "libopenMVG_volmo.so");
    const fs::path moved = folder.root () / "moved";
    const std::string outcome = in_one_process (folder.current (), [&] () {
        // One log for both runs: the console has one.
        const ConsoleLog log;
        std::string ret;
        std::thread runner (
            [&] () { ret = "A " + run_here (&ZORV::create_VideoTransferProcess, folder.project (), &log); });
        const auto deadline = std::chrono::steady_clock::now () + std::chrono::seconds (20);
        while (!fs::exists (folder.current () / "release.held") && std::chrono::steady_clock::now () < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        fs::rename (folder.project (), moved);
        prepare_filing (folder);
        const std::string outcome_b = "B " + run_here (&ZORV::create_VOLMOMainProcess, folder.project (), &log);
        write_file (folder.current () / "release", "");
        runner.join ();
        return outcome_b + "\n" + ret;
    });
    EXPECT_EQ (outcome, "B done\nA failed: missing file : " + folder.working_path () + "caches/videos/A.mp4");
    EXPECT_TRUE (same_inode (folder.project () / "results/updown/a.jpg", folder.project () / "caches/updown/a.jpg"));
    EXPECT_TRUE (fs::exists (moved / "caches/videos/videos_hdr_param.json"));
    EXPECT_FALSE (fs::exists (folder.project () / "caches/videos"));
    EXPECT_FALSE (fs::exists (moved / "results/updown"));
}

// A host run is one folder: initialize decides in the folder it opened
// whether the step runs, and run works in that same folder, whatever was
// put at the path in between. Here B's split data would not enable the
// step, and B must come out untouched.
TEST (OneProcess, ARunWorksInTheFolderItsInitializeOpened) {
    const ProjectFolder folder;
    prepare_filing (folder);
    const fs::path moved = folder.root () / "moved";
    const std::string outcome = in_one_process (BIN_DIR, [&] () {
        const ConsoleLog log;
        try {
            QOB::StrongRef<ZORV::Process> step = ZORV::create_VOLMOMainProcess ();
            step.to ().initialize (QOB::String<char> (folder.project ().c_str ()));
            fs::rename (folder.project (), moved);
            folder.split_data ("\"OtherProcess\":{}");
            folder.write ("project.json", "{\"protocol\":\"B\"}");
            step.to ().run ();
            return std::string ("done");
        } catch (const QOB::Exception& e) {
            return std::string ("failed: ") + e.message ();
        }
    });
    EXPECT_EQ (outcome, "done");
    EXPECT_TRUE (same_inode (moved / "results/updown/a.jpg", moved / "caches/updown/a.jpg"));
    EXPECT_TRUE (fs::exists (moved / "project.json"));
    EXPECT_FALSE (fs::exists (folder.project () / "results"));
    EXPECT_EQ (read_file (folder.project () / "project.json"), "{\"protocol\":\"B\"}");
}

// The steps read a backslash as a separator, so the module itself refuses
// a working path that holds one, whichever host calls it: "a\b" would run
// in the project "a/b", and "uploads/..\victim" would file into the project
// "victim" beside "uploads" and rewrite its "project.json". This host logs
// into a folder of its own: the log holds the refusal alone, and no
// project, nor the folder whose name holds the backslash, changes.
TEST (OneProcess, AWorkingPathWithABackslashIsRefusedBeforeAnythingIsOpened) {
    const TemporaryFolder root;
    const std::string projects[] = {"a\\b", "a/b", "uploads/..\\victim", "victim"};
    std::map<std::string, std::string> files;
    for (const std::string& project : projects) {
        files[project + "/caches/split_data.json"] = "{\"Common\":{\"volmo_type\":\"full\"},\"VOLMOMainProcess\":{}}";
        files[project + "/caches/vision.json"] = "{}";
        files[project + "/caches/upload.part3.json"] = "{\"upload\":[{\"file\":\"updown/a.jpg\"}]}";
        files[project + "/caches/updown/a.jpg"] = "a";
        files[project + "/project.json"] = "{\"protocol\":\"" + project + "\"}";
        files[project + "/console.log"] = project + "'s log";
    }
    Sentinel layout (root.path (), files);
    for (const std::string& project : projects)
        fs::create_directories (layout.folder () / project / "results/updown");
    layout.remember ();
    for (const std::string spelling : {"a\\b", "uploads/..\\victim"}) {
        const std::string path = (layout.folder () / spelling).string ();
        SCOPED_TRACE (path);
        const std::string outcome = in_one_process (BIN_DIR, [&] () {
            const ConsoleLog log;
            const std::string ran = run_here (&ZORV::create_VOLMOMainProcess, path, &log);
            return ran + "\n" + log.text ();
        });
        const std::string refusal = "cannot take a path with a backslash : " + path;
        EXPECT_EQ (outcome, "failed: " + refusal + "\n[PRINT] \n[ERROR] " + refusal + "\n");
        layout.expect_untouched ();
    }
}

} // namespace
} // namespace one_process_test
