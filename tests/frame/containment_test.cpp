// The module's own file operations in a project folder, each resolved when
// it acts, in the folder that the run opened: a folder swapped for a link
// during a run is refused at its next use, a project moved away keeps its
// run, filing links the file that was checked, each read is one open,
// outputs handed to a library are made safe first (links judged by what
// they lead to, from the folder that was listed, never climbing out of the
// project), and a run clears the temporaries that nobody holds.

#include "frame_support.hpp"
#include "support/console_log.hpp"
#include "support/failure.hpp"
#include "support/hostile_project.hpp"

#include "ConsistencyProc.hpp"
#include "ImageProc.hpp"
#include "containment/ProjectFolder.hpp"
#include "containment/StaleTemporaries.hpp"
#include "filing/DeliveredVideos.hpp"
#include "frame/ByteView.hpp"
#include "frame/SettingKey.hpp"
#include "mesh/LodMeshReader.hpp"
#include "project/ProjectFile.hpp"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace frame_test {
namespace {

using test_support::ConsoleLog;
using test_support::failed_condition;
using test_support::folder_names;
using test_support::same_inode;
using ZORV::ProjectFolder;

QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> bytes_of (const std::string& text) {
    return QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> (
        QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const QOB::uint8 (*)[]> (text.data ()), QOB::int64 (text.size ()));
}

std::string text_of_bytes (const QOB::Buffer<QOB::uint8>& bytes) {
    return bytes.size () == 0
               ? std::string ()
               : std::string (reinterpret_cast<const char*> (&bytes.get (0)), std::size_t (bytes.size ()));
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
            ConsoleLog console;
            const std::string condition = failed_condition (call);
            std::string ret;
            for (const test_support::LogLine& i : console.lines ()) {
                if (i.mLevel == "ERROR")
                    ret += i.mMessage + "; ";
            }
            return ret + condition;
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
    const std::string outcome = outcome_of ([&] () {
        const ProjectFolder folder (text (wp ()));
        folder.check_folder (path ("caches/videos"));
        fs::rename (project () / "caches", mOutside.folder () / "caches");
        fs::create_symlink (mOutside.folder () / "caches", project () / "caches");
        folder.save (path ("caches/videos/videos_hdr_param.json"), bytes_of ("{}"));
    });
    EXPECT_EQ (outcome, refused ("outside the project : ", "caches/videos", "inside_the_project"));
    EXPECT_FALSE (fs::exists (mOutside.folder () / "caches/videos/videos_hdr_param.json"));
    // Nor is anything there filed into the project.
    EXPECT_EQ (outcome_of ([&] () {
                   ProjectFolder (text (wp ())).relink (path ("results/videos/v.mp4"), path ("caches/videos/v.mp4"));
               }),
               refused ("outside the project : ", "caches/videos/v.mp4", "inside_the_project"));
    EXPECT_TRUE (folder_names (project () / "results/videos").empty ());
}

// A run works in the folder it opened: moved away meanwhile, with a new
// project unpacked at its path, the run's reads, checks, saves and filings
// stay in the moved folder, while a run that starts now works in the new
// one.
TEST_F (ContainedOperations, AProjectMovedAwayKeepsItsRun) {
    write_file (project () / "caches/upload.part3.json", "old manifest");
    write_file (project () / "caches/updown/top_view.jpg", "old top view");
    fs::create_directories (project () / "results/updown");
    const fs::path moved = mRoot.path () / "moved";
    const std::string outcome = test_support::run_in_child ([&] () {
        const ProjectFolder opened (text (wp ()));
        fs::rename (project (), moved);
        write_file (project () / "caches/upload.part3.json", "new manifest");
        fs::create_directories (project () / "results/updown");
        const ProjectFolder fresh (text (wp ()));
        std::string ret = text_of_bytes (opened.load (path ("caches/upload.part3.json"))) + "; ";
        ret += text_of_bytes (fresh.load (path ("caches/upload.part3.json"))) + "; ";
        ret += std::string (opened.has_file (path ("caches/updown/top_view.jpg")) ? "found" : "missing") + "; ";
        ret += std::string (fresh.has_file (path ("caches/updown/top_view.jpg")) ? "found" : "missing");
        opened.save (path ("caches/videos_hdr_param.json"), bytes_of ("{}"));
        opened.relink (path ("results/updown/top_view.jpg"), path ("caches/updown/top_view.jpg"));
        opened.make_folders (path ("caches/floorplan"));
        return ret;
    });
    EXPECT_EQ (outcome, "old manifest; new manifest; found; missing");
    EXPECT_TRUE (fs::exists (moved / "caches/videos_hdr_param.json"));
    EXPECT_TRUE (same_inode (moved / "results/updown/top_view.jpg", moved / "caches/updown/top_view.jpg"));
    EXPECT_TRUE (fs::is_directory (moved / "caches/floorplan"));
    EXPECT_EQ (folder_names (project () / "caches"), std::vector<std::string>{"upload.part3.json"});
    EXPECT_TRUE (folder_names (project () / "results/updown").empty ());
}

// Every reader of project files reads the folder that the run opened, by
// one open beneath it: the settings, a JSON file, an image that sizes a
// configuration and a PLY level, after the project was moved away and
// another unpacked at its path.
TEST_F (ContainedOperations, EveryReaderReadsTheFolderThatWasOpened) {
    const auto unpack = [&] (const int& width) {
        const std::string which = std::to_string (width);
        write_file (project () / "setting.xml", "<_Quorlane><Any><mValue value=\"" + which + "\"/></Any></_Quorlane>");
        write_file (project () / "extras/request.json", "{\"which\":" + which + "}");
        std::vector<uchar> png;
        cv::imencode (".png", cv::Mat (2, width, CV_8UC3, cv::Scalar (0, 0, 0)), png);
        write_file (project () / "extras/p1.jpg", std::string (png.begin (), png.end ()));
        std::string ply = "ply\nformat ascii 1.0\nelement vertex " + std::to_string (width) +
                          "\nproperty float x\nproperty float y\nproperty float z\nelement face 0\n"
                          "property list uchar int vertex_indices\nproperty uchar red\nproperty uchar green\n"
                          "property uchar blue\nproperty int cluster\nend_header\n";
        for (int i = 0; i < width; i++)
            ply += "0 0 0\n";
        write_file (project () / "caches/mesh/lod_0.ply", ply);
    };
    unpack (3);
    const std::string outcome = test_support::run_in_child ([&] () {
        const ProjectFolder opened (text (wp ()));
        fs::rename (project (), mRoot.path () / "moved");
        unpack (5);
        const QOB::XmlParser settings = ZORV::ConsistencyProc::load_Quorlane_setting_xml (opened);
        std::string ret = std::to_string (ZORV::read_setting_value (
            settings.child (QOB::Plain<QOB::uint8> ("_Quorlane")).child (QOB::Plain<QOB::uint8> ("Any")), "mValue", 0));
        const QOB::JsonParser request = ZORV::load_project_json (opened, path ("extras/request.json"));
        ret += "; " + std::to_string (request.child (QOB::Plain<QOB::uint8> ("which")).value (QOB::int64 (0)));
        QOB::Image<QOB::Array<QOB::uint8, QOB::ARGC<3>>> image;
        ZORV::static_image_load (image, opened, path ("extras/p1.jpg"));
        ret += "; " + std::to_string (image.cx ());
        ret +=
            "; " + std::to_string (ZORV::mesh::read_lod_mesh (opened, path ("caches/mesh/lod_0.ply")).mVertex.size ());
        return ret;
    });
    EXPECT_EQ (outcome, "3; 3; 3; 3");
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
                   ProjectFolder (text (wp ()))
                       .relink (path ("results/updown/top_view.jpg"), path ("caches/updown/top_view.jpg"));
               }),
               "");
    EXPECT_FALSE (fs::is_symlink (project () / "results/updown/top_view.jpg"));
    EXPECT_TRUE (same_inode (project () / "results/updown/top_view.jpg", project () / "caches/updown/real_top.jpg"));
    EXPECT_EQ (read_file (project () / "results/updown/top_view.jpg"), "top view");
    mOutside.expect_untouched ();
}

// A requested name is judged by the folder that the run resolves beneath
// the project: a video cache that leads out is refused before its file
// system is asked, however short the names.
TEST_F (ContainedOperations, ANameLimitIsAskedOfTheFolderTheRunResolves) {
    test_support::relative_link_at (project () / "caches/videos", mOutside.folder ());
    EXPECT_EQ (outcome_of ([&] () {
                   QOB::ArrayList<QOB::String<char>> names;
                   names.add (text ("clip.mp4"));
                   ZORV::report_overlong_names (ProjectFolder (text (wp ())), names,
                                                path ("extras/required_videos.json"));
               }),
               refused ("outside the project : ", "caches/videos", "inside_the_project"));
    mOutside.expect_untouched ();
}

// A name that a racer turns into a link to a file outside and back again,
// as fast as it can: a read is one open beneath the project, so it finds
// the file missing or refuses the link, and never reads the file outside.
// The racer must have been seen at work: both a missing name and a refused
// link are counted.
TEST_F (ContainedOperations, AReadIsOneOpenThatARacerCannotLeadOut) {
    fs::create_directories (project () / "extras");
    const fs::path name = project () / "extras/image-ROI.json";
    const std::string outcome = test_support::run_in_child ([&] () {
        std::atomic<bool> done{false};
        std::thread racer ([&] () {
            while (!done.load ()) {
                std::error_code ignored;
                fs::create_symlink (mOutside.folder () / "secret", name, ignored);
                fs::remove (name, ignored);
            }
        });
        const ProjectFolder folder (text (wp ()));
        std::string ret = "never outside";
        int missing = 0;
        int refused = 0;
        // Until both were seen, within a bound that a racer at work never
        // comes near.
        for (int i = 0; i < 200000 && (i < 3000 || missing == 0 || refused == 0); i++) {
            const std::string condition = failed_condition ([&] () {
                if (text_of_bytes (folder.load (text (name.string ()))) == "secret")
                    ret = "read the file outside";
            });
            if (condition == "file_found")
                missing++;
            else if (condition == "inside_the_project" || condition == "regular_file")
                refused++;
            else
                ret = "failed with " + condition;
        }
        done.store (true);
        racer.join ();
        return ret + (missing > 0 ? "; missing seen" : "") + (refused > 0 ? "; link seen" : "");
    });
    EXPECT_EQ (outcome, "never outside; missing seen; link seen");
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
        return outcome_of ([&] () { ProjectFolder (text (wp ())).prepare_output (path ("caches/images/" + name)); });
    };
    const struct {
        std::string mName;
        std::string mOutcome;
    } cases[] = {
        {"new.jpg", ""},
        {"own.jpg", ""},
        {"shared.jpg", ""},
        {"copied.jpg", ""},
        {"folder.jpg", refused ("not a regular file : ", "caches/images/folder.jpg", "regular_file")},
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
    using OutputFolder = ProjectFolder::OutputFolder;
    const auto prepare = [&] (const OutputFolder& holds = OutputFolder::FILES_AND_FOLDERS) {
        return outcome_of (
            [&] () { ProjectFolder (text (wp ())).prepare_output_folder (path ("caches/updown"), holds); });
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
    // Where the library writes only files there, a folder stands in the
    // place of one.
    EXPECT_EQ (prepare (OutputFolder::FILES),
               refused ("not a regular file : ", "caches/updown/levels", "regular_file"));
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

// A link that stays inside the project is judged by what it leads to: the
// library would write through it.
TEST_F (ContainedOperations, ALinkInAnOutputFolderIsJudgedByItsTarget) {
    write_file (project () / "extras/a.jpg", "a");
    fs::create_hard_link (project () / "extras/a.jpg", project () / "extras/b.jpg");
    fs::create_hard_link (mOutside.folder () / "secret", project () / "extras/hl.jpg");
    write_file (project () / "extras/own.jpg", "own");
    test_support::pipe_at (project () / "extras/pipe");
    fs::create_directories (project () / "extras/folder");
    mOutside.remember ();
    const struct {
        std::string mTarget;
        std::string mOutcome;
    } cases[] = {
        {"../../extras/hl.jpg", ""},
        {"../../extras/a.jpg", ""},
        {"../../extras/own.jpg", ""},
        {"../../extras/none.jpg", ""},
        {"../../extras/pipe", refused ("not a regular file : ", "caches/updown/top_view.jpg", "regular_file")},
        {"../../extras/folder", refused ("not a regular file : ", "caches/updown/top_view.jpg", "regular_file")},
        {"top_view.jpg", refused ("not a regular file : ", "caches/updown/top_view.jpg", "regular_file")},
    };
    for (const auto& i : cases) {
        SCOPED_TRACE (i.mTarget);
        fs::remove_all (project () / "caches/updown");
        test_support::link_at (project () / "caches/updown/top_view.jpg", i.mTarget);
        EXPECT_EQ (outcome_of ([&] () {
                       ProjectFolder (text (wp ()))
                           .prepare_output_folder (path ("caches/updown"), ProjectFolder::OutputFolder::FILES);
                   }),
                   i.mOutcome);
        EXPECT_TRUE (fs::is_symlink (project () / "caches/updown/top_view.jpg"));
    }
    // The files the links led to have names of their own now; the other
    // names keep their bytes.
    EXPECT_EQ (fs::hard_link_count (project () / "extras/hl.jpg"), 1u);
    EXPECT_EQ (read_file (project () / "extras/hl.jpg"), "secret");
    EXPECT_FALSE (same_inode (project () / "extras/a.jpg", project () / "extras/b.jpg"));
    EXPECT_EQ (read_file (project () / "extras/b.jpg"), "a");
    mOutside.expect_untouched ();
}

// What a file is: its bytes, inode, names, mode and owner.
std::string file_state (const fs::path& path) {
    struct stat status {};
    if (::lstat (path.c_str (), &status) != 0)
        return "none";
    std::ostringstream ret;
    ret << read_file (path) << "; inode " << status.st_ino << "; " << status.st_nlink << " names; mode " << std::oct
        << (status.st_mode & 07777) << std::dec << "; owner " << status.st_uid;
    return ret.str ();
}

// A link in a folder handed over for output climbs above that folder,
// while the project's author moves the folder out of the project and back
// as fast as it can: no call follows the link from where the folder has
// gone, so the file that the link would reach there (another user's, with
// two names and set-ID bits) keeps its bytes, inode, names, mode and owner,
// and the unheld temporary beside it is not swept. The racer must have been
// seen at work: a call that found the folder outside is counted.
TEST_F (ContainedOperations, ALinkInAnOutputFolderNeverClimbsOutOfTheProject) {
    const fs::path listed = project () / "caches/updown";
    const fs::path away = mOutside.folder () / "a/updown";
    const fs::path target = mOutside.folder () / "t.txt";
    const fs::path temporary = mOutside.folder () / ".save-1-1.tmp";
    test_support::link_at (listed / "lnk", "../../t.txt");
    fs::create_directories (away.parent_path ());
    write_file (target, "another user's");
    fs::create_hard_link (target, mOutside.folder () / "t2.txt");
    if (::geteuid () == 0) {
        ASSERT_EQ (::chown (target.c_str (), test_support::UNPRIVILEGED_ID, test_support::UNPRIVILEGED_ID), 0);
    }
    ASSERT_EQ (::chmod (target.c_str (), 02755), 0);
    write_file (temporary, "left");
    mOutside.remember ();
    const std::string before = file_state (target);
    const std::string outcome = test_support::run_in_child ([&] () {
        std::atomic<bool> done{false};
        std::thread racer ([&] () {
            while (!done.load ()) {
                ::rename (listed.c_str (), away.c_str ());
                ::rename (away.c_str (), listed.c_str ());
            }
        });
        const ProjectFolder folder (text (wp ()));
        std::string ret = "never outside";
        int outside = 0;
        for (int i = 0; i < 200000 && ret == "never outside" && (i < 3000 || outside == 0); i++) {
            const std::string condition = failed_condition (
                [&] () { folder.prepare_output_folder (path ("caches/updown"), ProjectFolder::OutputFolder::FILES); });
            if (condition == "inside_the_project")
                outside++;
            else if (!condition.empty ())
                ret = "failed with " + condition;
            if (file_state (target) != before || !fs::exists (temporary))
                ret = "changed outside at call " + std::to_string (i + 1);
        }
        done.store (true);
        racer.join ();
        return ret + (outside > 0 ? "; outside seen" : "");
    });
    EXPECT_EQ (outcome, "never outside; outside seen");
    EXPECT_EQ (file_state (target), before);
    mOutside.expect_untouched ();
}

// A link listed in a folder handed over for output is judged in the folder
// that was listed, whatever stands at that folder's name meanwhile. A racer
// exchanges "caches/updown", whose link leads to a file with two names,
// with a folder that holds no link but a file with two names of its own:
// each call gives the file of the folder it listed a copy of its own, so
// exactly one of the two, never none. Both must have been listed.
TEST_F (ContainedOperations, AListedLinkIsJudgedInTheFolderThatWasListed) {
    const fs::path listed = project () / "caches/updown";
    const fs::path spare = project () / "caches/spare";
    const fs::path linked = project () / "extras/a.jpg";
    write_file (linked, "a");
    test_support::link_at (listed / "lnk", "../../extras/a.jpg");
    write_file (spare / "mark.jpg", "mark");
    if (::renameat2 (AT_FDCWD, listed.c_str (), AT_FDCWD, spare.c_str (), RENAME_EXCHANGE) != 0)
        GTEST_SKIP () << "no exchange of two names here: " << std::strerror (errno);
    const auto names_of = [] (const fs::path& path) { return fs::hard_link_count (path); };
    // The file in the folder without the link, wherever that folder stands.
    const auto mark = [&] () { return (fs::exists (listed / "mark.jpg") ? listed : spare) / "mark.jpg"; };
    // Each of the two files gets its second name again.
    const auto share = [&] () {
        for (const auto& [file, other] :
             {std::pair{linked, project () / "extras/a2.jpg"}, std::pair{mark (), project () / "extras/mark2.jpg"}}) {
            fs::remove (other);
            fs::create_hard_link (file, other);
        }
    };
    const std::string outcome = test_support::run_in_child ([&] () {
        std::mutex turn;
        std::atomic<bool> racing{false};
        std::atomic<bool> done{false};
        std::thread racer ([&] () {
            while (!done.load ()) {
                {
                    const std::lock_guard<std::mutex> lock (turn);
                    if (racing.load ())
                        ::renameat2 (AT_FDCWD, listed.c_str (), AT_FDCWD, spare.c_str (), RENAME_EXCHANGE);
                }
                std::this_thread::yield ();
            }
        });
        const ProjectFolder folder (text (wp ()));
        std::string ret = "the listed folder's file";
        int with_link = 0;
        int without_link = 0;
        for (int i = 0; i < 300 && ret == "the listed folder's file"; i++) {
            share ();
            racing.store (true);
            const std::string condition = failed_condition (
                [&] () { folder.prepare_output_folder (path ("caches/updown"), ProjectFolder::OutputFolder::FILES); });
            racing.store (false);
            // No exchange is under way once the racer's turn is taken.
            { const std::lock_guard<std::mutex> lock (turn); }
            const bool linked_copied = names_of (linked) == 1;
            const bool mark_copied = names_of (mark ()) == 1;
            with_link += linked_copied ? 1 : 0;
            without_link += mark_copied ? 1 : 0;
            if (!condition.empty ())
                ret = "failed with " + condition;
            else if (linked_copied == mark_copied)
                ret = std::string (linked_copied ? "both" : "neither") + " copied at call " + std::to_string (i + 1);
        }
        done.store (true);
        racer.join ();
        return ret + (with_link > 0 ? "; link listed" : "") + (without_link > 0 ? "; other listed" : "");
    });
    EXPECT_EQ (outcome, "the listed folder's file; link listed; other listed");
}

// Where /proc is not mounted, every operation does what it does with it,
// for root and for a user, also where the kernel links no open file by its
// descriptor.
TEST_F (ContainedOperations, TheOperationsNeedNoProc) {
    if (const std::string& reason = test_support::proc_hiding_refused (); !reason.empty ())
        GTEST_SKIP () << reason;
    for (const bool unprivileged : {false, true}) {
        SCOPED_TRACE (unprivileged ? "as nobody" : "as root");
        fs::remove_all (project ());
        write_file (project () / "caches/images/a.jpg", "a");
        fs::create_directories (project () / "results/images");
        fs::create_hard_link (project () / "caches/images/a.jpg", project () / "results/images/shared.jpg");
        write_file (project () / "results/images/a.jpg", "earlier");
        test_support::open_to_everyone (mRoot.path ());
        const std::string outcome = test_support::run_in_child (
            [&] () {
                const ProjectFolder folder (text (wp ()));
                folder.save (path ("caches/saved.json"), bytes_of ("saved"));
                folder.prepare_output (path ("caches/images/a.jpg"));
                folder.relink (path ("results/images/a.jpg"), path ("caches/images/a.jpg"));
                folder.make_folders (path ("caches/floorplan/level"));
                return text_of_bytes (folder.load (path ("caches/saved.json")));
            },
            test_support::ChildOptions{30, unprivileged, true, test_support::descriptor_links_refused ()});
        EXPECT_EQ (outcome, "saved");
        EXPECT_FALSE (same_inode (project () / "caches/images/a.jpg", project () / "results/images/shared.jpg"));
        EXPECT_TRUE (same_inode (project () / "caches/images/a.jpg", project () / "results/images/a.jpg"));
        EXPECT_TRUE (fs::is_directory (project () / "caches/floorplan/level"));
        EXPECT_EQ (folder_names (project () / "caches"),
                   (std::vector<std::string>{"floorplan", "images", "saved.json"}));
    }
}

// A temporary is held by its maker's lock: the sweep of a run removes one
// only when it can take the lock, whatever process id its name carries.
TEST_F (ContainedOperations, ARunClearsTheTemporariesNobodyHolds) {
    const std::string live_pid = std::to_string (::getpid ());
    const std::string ended_pid = std::to_string (test_support::ended_process_id ());
    // Unheld, though the first names a live process: this one.
    const std::vector<std::string> unheld = {".save-" + live_pid + "-7.tmp", ".link-" + ended_pid + "-0.tmp",
                                             ".overlay-" + live_pid + "-Ab3dE9.mp4",
                                             ".overlay-" + ended_pid + "-Ab3dE9.flv"};
    // Held by a live maker, or not a temporary of the module.
    const std::string held = ".save-" + ended_pid + "-1.tmp";
    const std::vector<std::string> kept = {held, ".save-notes.tmp", ".overlay-" + live_pid + "-long-name.mp4",
                                           "keep.json"};
    for (const std::string& i : unheld)
        write_file (project () / "caches" / i, "left");
    for (const std::string& i : kept)
        write_file (project () / "caches" / i, "kept");
    test_support::link_at (project () / "caches/.link-1-1.tmp", "keep.json");
    // A maker in another process holds its name as long as it lives: it
    // says when it holds it, and ends when it is told.
    int holds_pipe[2];
    int end_pipe[2];
    ASSERT_EQ (::pipe (holds_pipe), 0);
    ASSERT_EQ (::pipe (end_pipe), 0);
    const pid_t maker = ::fork ();
    if (maker == 0) {
        const int descriptor = ::open ((project () / "caches" / held).c_str (), O_RDONLY);
        ::flock (descriptor, LOCK_SH);
        char end_signal = 0;
        static_cast<void> (::write (holds_pipe[1], "x", 1));
        static_cast<void> (::read (end_pipe[0], &end_signal, 1));
        ::_exit (0);
    }
    char hold_signal = 0;
    ASSERT_EQ (::read (holds_pipe[0], &hold_signal, 1), 1);
    EXPECT_EQ (outcome_of ([&] () { ProjectFolder (text (wp ())).save (path ("caches/a.json"), bytes_of ("a")); }), "");
    static_cast<void> (::write (end_pipe[1], "x", 1));
    ::waitpid (maker, nullptr, 0);
    for (const int i : {holds_pipe[0], holds_pipe[1], end_pipe[0], end_pipe[1]})
        ::close (i);
    std::vector<std::string> expected = kept;
    expected.push_back ("a.json");
    expected.push_back (".link-1-1.tmp");
    std::sort (expected.begin (), expected.end ());
    EXPECT_EQ (folder_names (project () / "caches"), expected);
}

// A maker that died holds nothing, reaped or not: its lock went with it.
TEST_F (ContainedOperations, AMakerThatDiedHoldsNothing) {
    // Only /proc tells when the maker has died but is not reaped yet.
    if (!fs::exists ("/proc/self/status"))
        GTEST_SKIP () << "/proc is not mounted: nothing tells that the maker is a zombie";
    const std::string name = ".save-1-1.tmp";
    write_file (project () / "caches" / name, "left");
    const pid_t maker = ::fork ();
    if (maker == 0) {
        const int descriptor = ::open ((project () / "caches" / name).c_str (), O_RDONLY);
        ::flock (descriptor, LOCK_SH);
        ::_exit (0);
    }
    // Not reaped yet: its process id still answers a signal.
    while (fs::exists ("/proc/" + std::to_string (maker) + "/status") &&
           read_file ("/proc/" + std::to_string (maker) + "/status").find ("State:\tZ") == std::string::npos)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_EQ (::kill (maker, 0), 0);
    EXPECT_EQ (outcome_of ([&] () { ProjectFolder (text (wp ())).erase (path ("caches/none.json")); }), "");
    ::waitpid (maker, nullptr, 0);
    EXPECT_TRUE (folder_names (project () / "caches").empty ());
}

// The forms the sweep knows are those the makers make.
TEST (TemporaryNames, TheSweepKnowsWhatTheMakersMake) {
    for (const QOB::TemporaryKind i : {QOB::TemporaryKind::SAVE, QOB::TemporaryKind::LINK}) {
        const std::string name = QOB::temporary_name (i);
        EXPECT_TRUE (ZORV::is_temporary (name)) << name;
    }
    for (const std::string i : {".save-1-2.tmp", ".link-77-0.tmp", ".overlay-12-aB3dE9.mp4", ".overlay-1-000000.flv"})
        EXPECT_TRUE (ZORV::is_temporary (i)) << i;
    for (const std::string i : {".save-1-2.tmp2", ".save--2.tmp", ".save-1.tmp", "save-1-2.tmp", ".overlay-1-abc.mp4",
                                ".overlay-1-aB3dE9.mkv", ".overlay-x-aB3dE9.mp4"})
        EXPECT_FALSE (ZORV::is_temporary (i)) << i;
}

} // namespace
} // namespace frame_test
