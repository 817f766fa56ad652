// The module's own file operations in a project folder, each resolved when
// it acts: a folder swapped for a link during a run is refused at its next
// use, filing links the file that was checked, outputs handed to a library
// are made safe first, and a run clears what interrupted runs left.

#include "frame_support.hpp"
#include "support/console_log.hpp"
#include "support/failure.hpp"
#include "support/hostile_project.hpp"

#include "containment/ContainedRun.hpp"
#include "containment/Containment.hpp"
#include "containment/StaleTemporaries.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace frame_test {
namespace {

using test_support::ConsoleLog;
using test_support::failed_condition;
using test_support::folder_names;
using test_support::same_inode;
using ZORV::ContainedRun;
using ZORV::Containment;

QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> bytes_of (const std::string& text) {
    return QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> (
        QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const QOB::uint8 (*)[]> (text.data ()), QOB::int64 (text.size ()));
}

// A project folder "scan07" and "outside" beside it, which must stay as it
// was remembered.
class ContainedOperations : public testing::Test {
protected:
    fs::path project () const { return mRoot.path () / "scan07"; }

    std::string wp () const { return project ().string () + "/"; }

    QOB::String<char> path (const std::string& relative) const { return text (wp () + relative); }

    // The ERROR lines of call, then the condition it failed ("" if none).
    std::string outcome_of (const std::function<void ()>& call) const {
        return test_support::run_in_child ([&] () {
            ConsoleLog r1x;
            const std::string r2x = failed_condition (call);
            std::string ret;
            for (const test_support::LogLine& i : r1x.lines ()) {
                if (i.mLevel == "ERROR")
                    ret += i.mMessage + "; ";
            }
            return ret + r2x;
        });
    }

    std::string refused (const std::string& problem, const std::string& relative, const std::string& condition) const {
        return problem + wp () + relative + "; " + condition;
    }

    TempFolder mRoot;
    test_support::Sentinel mOutside{mRoot.path (), {{"secret", "secret"}}};
};

// The checks said "inside" when the run began; the folder swapped for a
// link to a folder outside is refused when the run next writes there.
TEST_F (ContainedOperations, AFolderSwappedDuringARunIsRefusedAtItsNextUse) {
    write_file (project () / "caches/videos/v.mp4", "video");
    fs::create_directories (project () / "results/videos");
    const std::string r1x = outcome_of ([&] () {
        const ContainedRun r2x (text (wp ()));
        Containment::check_folder (text (wp ()), path ("caches/videos"));
        fs::rename (project () / "caches", mOutside.folder () / "caches");
        fs::create_symlink (mOutside.folder () / "caches", project () / "caches");
        Containment::save_file (text (wp ()), path ("caches/videos/videos_hdr_param.json"), bytes_of ("{}"));
    });
    EXPECT_EQ (r1x, refused ("outside the project : ", "caches/videos", "inside_the_project"));
    EXPECT_FALSE (fs::exists (mOutside.folder () / "caches/videos/videos_hdr_param.json"));
    // Nor is anything there filed into the project.
    EXPECT_EQ (outcome_of ([&] () {
                   Containment::relink_file (text (wp ()), path ("results/videos/v.mp4"), path ("caches/videos/v.mp4"));
               }),
               refused ("outside the project : ", "caches/videos/v.mp4", "inside_the_project"));
    EXPECT_TRUE (folder_names (project () / "results/videos").empty ());
}

// A relative link inside is followed to its file, and that file is what is
// filed: never the link, whose text would mean another file in results/.
TEST_F (ContainedOperations, FilingLinksTheFileThatWasChecked) {
    write_file (project () / "caches/updown/real_top.jpg", "top view");
    fs::create_symlink ("real_top.jpg", project () / "caches/updown/top_view.jpg");
    fs::create_directories (project () / "results/updown");
    fs::create_symlink (mOutside.folder () / "secret", project () / "results/updown/real_top.jpg");
    mOutside.remember ();
    EXPECT_EQ (outcome_of ([&] () {
                   Containment::relink_file (text (wp ()), path ("results/updown/top_view.jpg"),
                                             path ("caches/updown/top_view.jpg"));
               }),
               "");
    EXPECT_FALSE (fs::is_symlink (project () / "results/updown/top_view.jpg"));
    EXPECT_TRUE (same_inode (project () / "results/updown/top_view.jpg", project () / "caches/updown/real_top.jpg"));
    EXPECT_EQ (read_file (project () / "results/updown/top_view.jpg"), "top view");
    mOutside.expect_untouched ();
}

TEST_F (ContainedOperations, OutputsAreMadeSafeBeforeALibraryWritesThem) {
    write_file (project () / "caches/images/shared.jpg", "delivered");
    fs::create_directories (project () / "results/images");
    fs::create_hard_link (project () / "caches/images/shared.jpg", project () / "results/images/shared.jpg");
    fs::create_hard_link (mOutside.folder () / "secret", project () / "caches/images/copied.jpg");
    write_file (project () / "caches/images/own.jpg", "own");
    test_support::link_at (project () / "caches/images/in_link.jpg", "own.jpg");
    test_support::link_at (project () / "caches/images/out_link.jpg", mOutside.folder () / "secret");
    test_support::pipe_at (project () / "caches/images/pipe.jpg");
    fs::create_directories (project () / "caches/images/folder.jpg");
    mOutside.remember ();
    const auto prepare = [&] (const std::string& name) {
        return outcome_of ([&] () { Containment::prepare_output (text (wp ()), path ("caches/images/" + name)); });
    };
    const struct {
        std::string mName;
        std::string mOutcome;
    } cases[] = {
        {"new.jpg", ""},
        {"own.jpg", ""},
        {"shared.jpg", ""},
        {"copied.jpg", ""},
        {"folder.jpg", ""},
        {"in_link.jpg", refused ("not a regular file : ", "caches/images/in_link.jpg", "regular_file")},
        {"out_link.jpg", refused ("outside the project : ", "caches/images/out_link.jpg", "inside_the_project")},
        {"pipe.jpg", refused ("not a regular file : ", "caches/images/pipe.jpg", "regular_file")},
    };
    for (const auto& i : cases) {
        SCOPED_TRACE (i.mName);
        EXPECT_EQ (prepare (i.mName), i.mOutcome);
    }
    // Each name of a shared file keeps its bytes, and the project's output
    // is now a file of its own.
    EXPECT_FALSE (same_inode (project () / "caches/images/shared.jpg", project () / "results/images/shared.jpg"));
    EXPECT_EQ (read_file (project () / "caches/images/shared.jpg"), "delivered");
    EXPECT_EQ (read_file (project () / "results/images/shared.jpg"), "delivered");
    EXPECT_EQ (fs::hard_link_count (project () / "caches/images/copied.jpg"), 1u);
    EXPECT_EQ (read_file (project () / "caches/images/copied.jpg"), "secret");
    mOutside.expect_untouched ();
}

TEST_F (ContainedOperations, WhatStandsInAnOutputFolderIsMadeSafe) {
    const auto prepare = [&] () {
        return outcome_of ([&] () { Containment::prepare_output_folder (text (wp ()), path ("caches/updown")); });
    };
    write_file (project () / "caches/updown/top_view.jpg", "top view");
    fs::create_directories (project () / "results/updown");
    fs::create_hard_link (project () / "caches/updown/top_view.jpg", project () / "results/updown/top_view.jpg");
    fs::create_hard_link (mOutside.folder () / "secret", project () / "caches/updown/top_view.json");
    test_support::link_at (project () / "caches/updown/alias.jpg", "top_view.jpg");
    fs::create_directories (project () / "caches/updown/levels");
    mOutside.remember ();
    EXPECT_EQ (prepare (), "");
    EXPECT_FALSE (same_inode (project () / "caches/updown/top_view.jpg", project () / "results/updown/top_view.jpg"));
    EXPECT_EQ (fs::hard_link_count (project () / "caches/updown/top_view.json"), 1u);
    EXPECT_TRUE (fs::is_symlink (project () / "caches/updown/alias.jpg"));
    mOutside.expect_untouched ();
    for (const auto& [make, refusal] : std::vector<std::pair<std::function<void ()>, std::string>>{
             {[&] () { test_support::link_at (project () / "caches/updown/x", mOutside.folder ()); },
              refused ("outside the project : ", "caches/updown/x", "inside_the_project")},
             {[&] () { test_support::pipe_at (project () / "caches/updown/x"); },
              refused ("not a regular file : ", "caches/updown/x", "regular_file")},
         }) {
        make ();
        EXPECT_EQ (prepare (), refusal);
    }
}

TEST_F (ContainedOperations, ARunClearsTheTemporariesOfEndedRuns) {
    const std::string r1x = std::to_string (test_support::ended_process_id ());
    const std::string r2x = std::to_string (::getppid ());
    const std::vector<std::string> r3x = {".save-" + r1x + "-7.tmp", ".link-" + r1x + "-0.tmp",
                                          ".overlay-" + r1x + "-Ab3dE9.mp4", ".overlay-" + r1x + "-Ab3dE9.flv"};
    // Held by a live process, or not the module's.
    const std::vector<std::string> r4x = {".save-" + r2x + "-1.tmp", ".overlay-" + r2x + "-Ab3dE9.mp4",
                                          ".save-notes.tmp", ".overlay-" + r1x + "-long-name.mp4", "keep.json"};
    for (const std::string& i : r3x)
        write_file (project () / "caches" / i, "left");
    for (const std::string& i : r4x)
        write_file (project () / "caches" / i, "kept");
    // Outside a run nothing is cleared.
    EXPECT_EQ (outcome_of ([&] () { Containment::save_file (text (wp ()), path ("caches/a.json"), bytes_of ("a")); }),
               "");
    EXPECT_EQ (folder_names (project () / "caches").size (), r3x.size () + r4x.size () + 1);
    EXPECT_EQ (outcome_of ([&] () {
                   const ContainedRun r5x (text (wp ()));
                   Containment::save_file (text (wp ()), path ("caches/a.json"), bytes_of ("a"));
               }),
               "");
    std::vector<std::string> r6x = r4x;
    r6x.push_back ("a.json");
    std::sort (r6x.begin (), r6x.end ());
    EXPECT_EQ (folder_names (project () / "caches"), r6x);
}

} // namespace
} // namespace frame_test
