// The filter step on a project folder that came from outside: a request file
// that is no regular file or no JSON, and links or special files where the
// library reads or writes. Each ends the run before the pass, naming the
// file, and nothing outside the project is touched.

#include "filter_run.hpp"
#include "support/hostile_project.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace filter_test {
namespace {

// A folder beside the project that a hostile project points into; it must
// look the same after the run.
Sentinel outside_folder (const FilterProject& project) {
    return Sentinel (project.root (), {{"A.jpg", "sentinel image"}});
}

void expect_refused_before_the_pass (const FilterProject& project, const RunResult& run, const std::string& error) {
    EXPECT_EQ (run.mExitCode, 1);
    EXPECT_TRUE (run.logged ({"ERROR", error})) << run.mStdout;
    EXPECT_TRUE (project.calls_of ("TROV_InitFilterHandle").empty ());
    EXPECT_TRUE (project.calls_of ("TROV_ExecuteFilterHandle").empty ());
    EXPECT_FALSE (run.logged ({"INFO", "ACT_mImageFilter"}));
}

// A pipe there must not hang the run; text that is not JSON says where.
TEST (ImageFilterHostile, RequestFileThatIsNoRegularJsonIsNamed) {
    const FilterProject project;
    const fs::path request_file = project.project () / "extras/image-ROI.json";
    const std::vector<std::pair<std::function<void ()>, std::string>> cases = {
        {[&] () { pipe_at (request_file); }, "not a regular file : " + request_file.string ()},
        {[&] () {
             fs::remove (request_file);
             project.requests ("{\"panoId\":\"A\",}");
         },
         "not valid JSON : " + request_file.string () + " : line 1, column 26 : expected a member name"},
    };
    for (const auto& [set_up, error] : cases) {
        SCOPED_TRACE (error);
        set_up ();
        fs::remove (project.current () / "StereoRotCam.calls.log");
        expect_refused_before_the_pass (project, project.run (), error);
    }
}

// The image the library reads for an id and the one it writes.
TEST (ImageFilterHostile, LinksAndSpecialFilesAreRefusedBeforeThePass) {
    struct Case {
        std::string mName;
        std::string mLink;
        std::string mTarget;
        std::string mError;
    };
    // An empty target makes a named pipe.
    const std::vector<Case> cases = {
        {"images folder outside", "caches/images", "outside", "outside the project : W/caches/images"},
        {"dangling link at the output", "caches/images/A.jpg", "outside/new.jpg",
         "not a regular file : W/caches/images/A.jpg"},
        {"link at the output", "caches/images/A.jpg", "outside/A.jpg", "not a regular file : W/caches/images/A.jpg"},
        {"source outside", "extras/images/A.jpg", "outside/A.jpg", "outside the project : W/extras/images/A.jpg"},
        {"source folder outside", "extras/images", "outside", "outside the project : W/extras/images/B.jpg"},
        {"source a pipe", "extras/images/A.jpg", "", "not a regular file : W/extras/images/A.jpg"},
    };
    for (const Case& i : cases) {
        SCOPED_TRACE (i.mName);
        const FilterProject project (request ("B") + "," + request ("A"));
        const Sentinel outside = outside_folder (project);
        project.write ("extras/images/B.jpg", "image B");
        const fs::path link_path = project.project () / i.mLink;
        if (i.mTarget.empty ())
            pipe_at (link_path);
        else
            link_at (link_path, project.root () / i.mTarget);
        expect_refused_before_the_pass (project, project.run (), with_working_path (i.mError, project.working_path ()));
        outside.expect_untouched ();
    }
}

// A link that stays inside the project is an ordinary file.
TEST (ImageFilterHostile, LinksInsideTheProjectAreFollowed) {
    const FilterProject project (request ("A"));
    project.write ("raw/A.jpg", "image A");
    link_at (project.project () / "extras/images/A.jpg", "../../raw/A.jpg");
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStdout;
    EXPECT_EQ (project.read ("caches/images/A.jpg"), "image A");
}

// An output that shares its file with a name outside the project gets a
// file of its own before the library rewrites it.
TEST (ImageFilterHostile, AnOutputSharedWithAnotherNameGetsItsOwnFile) {
    const FilterProject project (request ("A"));
    Sentinel outside = outside_folder (project);
    project.write ("extras/images/A.jpg", "image A");
    fs::create_directories (project.project () / "caches/images");
    fs::create_hard_link (outside.folder () / "A.jpg", project.project () / "caches/images/A.jpg");
    outside.remember ();
    const RunResult run = project.run ();
    ASSERT_EQ (run.mExitCode, 0) << run.mStdout;
    EXPECT_EQ (project.read ("caches/images/A.jpg"), "image A");
    EXPECT_EQ (fs::hard_link_count (project.project () / "caches/images/A.jpg"), 1u);
    outside.expect_untouched ();
}

} // namespace
} // namespace filter_test
