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
    const std::unique_ptr<ConsoleLog> r0x = log == nullptr ? std::make_unique<ConsoleLog> () : nullptr;
    const ConsoleLog& r1x = log == nullptr ? *r0x : *log;
    try {
        QOB::StrongRef<ZORV::Process> r2x = factory ();
        r2x.to ().initialize (QOB::String<char> (project.c_str ()));
        r2x.to ().run ();
        return "done";
    } catch (const QOB::Exception&) {
        std::string ret = "failed";
        for (const LogLine& i : r1x.lines ()) {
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
    const ProjectFolder r1x;
    Sentinel r2x (r1x.root (), {{"keep.txt", "outside the project\n"}});
    prepare_filing (r1x);
    // A second project beside it, whose results folder leads into the first.
    const fs::path r3x = r1x.root () / "scan08";
    fs::create_directories (r3x / "caches/updown");
    fs::copy (r1x.project () / "caches", r3x / "caches", fs::copy_options::recursive);
    fs::create_directories (r3x / "results");
    fs::create_symlink ("../../scan07/results/updown", r3x / "results/updown");
    const std::string r4x = in_one_process (BIN_DIR, [&] () {
        std::string ret = run_here (&ZORV::create_VOLMOMainProcess, r1x.project ()) + "\n";
        ret += run_here (&ZORV::create_VOLMOMainProcess, r3x) + "\n";
        // The first project's results moved out between two runs on one
        // thread, and a link left in their place.
        // The result is new, so that filing it there would show.
        fs::rename (r1x.project () / "results", r2x.folder () / "results");
        fs::create_symlink ("../outside/results", r1x.project () / "results");
        fs::remove (r1x.project () / "caches/updown/a.jpg");
        write_file (r1x.project () / "caches/updown/a.jpg", "new a");
        return ret + run_here (&ZORV::create_VOLMOMainProcess, r1x.project ());
    });
    EXPECT_EQ (r4x, "done\nfailed: outside the project : " + (r3x / "results/updown").string () +
                        "\nfailed: outside the project : " + r1x.working_path () + "results/updown");
    EXPECT_EQ (read_file (r2x.folder () / "results/updown/a.jpg"), "a");
    EXPECT_FALSE (same_inode (r2x.folder () / "results/updown/a.jpg", r1x.project () / "caches/updown/a.jpg"));
}

TEST (OneProcess, AFolderSwappedDuringALibraryCallIsRefusedAtTheNextUse) {
    const ProjectFolder r1x;
    Sentinel r2x (r1x.root (), {{"keep.txt", "outside the project\n"}});
    prepare_held_transfer (r1x);
    const std::string r3x = in_one_process (r1x.current (), [&] () {
        std::string ret;
        std::thread r4x ([&] () { ret = run_here (&ZORV::create_VideoTransferProcess, r1x.project ()); });
        const auto r5x = std::chrono::steady_clock::now () + std::chrono::seconds (20);
        while (!fs::exists (r1x.current () / "release.held") && std::chrono::steady_clock::now () < r5x)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        // The checks said "inside" before the call; now the cache lies
        // outside and is linked back.
        fs::rename (r1x.project () / "caches", r2x.folder () / "caches");
        fs::create_symlink (r2x.folder () / "caches", r1x.project () / "caches");
        write_file (r1x.current () / "release", "");
        r4x.join ();
        return ret;
    });
    EXPECT_EQ (r3x, "failed: outside the project : " + r1x.working_path () + "caches/videos");
    // What the library wrote through the paths it was handed is beyond the
    // module; the module itself wrote nothing there and filed nothing.
    EXPECT_FALSE (fs::exists (r2x.folder () / "caches/videos/videos_hdr_param.json"));
    EXPECT_TRUE (folder_names (r1x.project () / "results/videos").empty ());
}

// A run works in the folder it opened. While run A (a transfer) is held in
// its library call, its project is moved away and a new project unpacked
// at the same path, on which run B (a reconstruction) starts: B reads,
// checks and files in the new folder, and A, once released, saves in the
// moved one. A's library was handed A's path texts, so its outputs went
// where those lead now (nowhere: the new project has no caches/videos), and
// A fails for want of them.
TEST (OneProcess, EachRunWorksInTheFolderItOpened) {
    const ProjectFolder r1x;
    prepare_held_transfer (r1x);
    r1x.copy_to_current (BIN_DIR / "libopenMVG_volmo.so");
    const fs::path r2x = r1x.root () / "moved";
    const std::string r3x = in_one_process (r1x.current (), [&] () {
        // One log for both runs: the console has one.
        const ConsoleLog r0x;
        std::string ret;
        std::thread r4x ([&] () { ret = "A " + run_here (&ZORV::create_VideoTransferProcess, r1x.project (), &r0x); });
        const auto r5x = std::chrono::steady_clock::now () + std::chrono::seconds (20);
        while (!fs::exists (r1x.current () / "release.held") && std::chrono::steady_clock::now () < r5x)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        fs::rename (r1x.project (), r2x);
        prepare_filing (r1x);
        const std::string r6x = "B " + run_here (&ZORV::create_VOLMOMainProcess, r1x.project (), &r0x);
        write_file (r1x.current () / "release", "");
        r4x.join ();
        return r6x + "\n" + ret;
    });
    EXPECT_EQ (r3x, "B done\nA failed: missing file : " + r1x.working_path () + "caches/videos/A.mp4");
    EXPECT_TRUE (same_inode (r1x.project () / "results/updown/a.jpg", r1x.project () / "caches/updown/a.jpg"));
    EXPECT_TRUE (fs::exists (r2x / "caches/videos/videos_hdr_param.json"));
    EXPECT_FALSE (fs::exists (r1x.project () / "caches/videos"));
    EXPECT_FALSE (fs::exists (r2x / "results/updown"));
}

// A host run is one folder: initialize decides in the folder it opened
// whether the step runs, and run works in that same folder, whatever was
// put at the path in between. Here B's split data would not enable the
// step, and B must come out untouched.
TEST (OneProcess, ARunWorksInTheFolderItsInitializeOpened) {
    const ProjectFolder r1x;
    prepare_filing (r1x);
    const fs::path moved = r1x.root () / "moved";
    const std::string outcome = in_one_process (BIN_DIR, [&] () {
        const ConsoleLog log;
        try {
            QOB::StrongRef<ZORV::Process> step = ZORV::create_VOLMOMainProcess ();
            step.to ().initialize (QOB::String<char> (r1x.project ().c_str ()));
            fs::rename (r1x.project (), moved);
            r1x.split_data ("\"OtherProcess\":{}");
            r1x.write ("project.json", "{\"protocol\":\"B\"}");
            step.to ().run ();
            return std::string ("done");
        } catch (const QOB::Exception& e) {
            return std::string ("failed: ") + e.message ();
        }
    });
    EXPECT_EQ (outcome, "done");
    EXPECT_TRUE (same_inode (moved / "results/updown/a.jpg", moved / "caches/updown/a.jpg"));
    EXPECT_TRUE (fs::exists (moved / "project.json"));
    EXPECT_FALSE (fs::exists (r1x.project () / "results"));
    EXPECT_EQ (read_file (r1x.project () / "project.json"), "{\"protocol\":\"B\"}");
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
