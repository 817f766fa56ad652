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
    const FilterProject r0x;
    const fs::path r1x = r0x.project () / "extras/image-ROI.json";
    const std::vector<std::pair<std::function<void ()>, std::string>> r2x = {
        {[&] () { pipe_at (r1x); }, "not a regular file : " + r1x.string ()},
        {[&] () {
             fs::remove (r1x);
             r0x.requests ("{\"panoId\":\"A\",}");
         },
         "not valid JSON : " + r1x.string () + " : line 1, column 26 : expected a member name"},
    };
    for (const auto& [set_up, error] : r2x) {
        SCOPED_TRACE (error);
        set_up ();
        fs::remove (r0x.current () / "StereoRotCam.calls.log");
        expect_refused_before_the_pass (r0x, r0x.run (), error);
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
    const std::vector<Case> r1x = {
        {"images folder outside", "caches/images", "outside", "outside the project : W/caches/images"},
        {"dangling link at the output", "caches/images/A.jpg", "outside/new.jpg",
         "not a regular file : W/caches/images/A.jpg"},
        {"link at the output", "caches/images/A.jpg", "outside/A.jpg", "not a regular file : W/caches/images/A.jpg"},
        {"source outside", "extras/images/A.jpg", "outside/A.jpg", "outside the project : W/extras/images/A.jpg"},
        {"source folder outside", "extras/images", "outside", "outside the project : W/extras/images/B.jpg"},
        {"source a pipe", "extras/images/A.jpg", "", "not a regular file : W/extras/images/A.jpg"},
    };
    for (const Case& i : r1x) {
        SCOPED_TRACE (i.mName);
        const FilterProject r2x (request ("B") + "," + request ("A"));
        const Sentinel r3x = outside_folder (r2x);
        r2x.write ("extras/images/B.jpg", "image B");
        const fs::path r4x = r2x.project () / i.mLink;
        if (i.mTarget.empty ())
            pipe_at (r4x);
        else
            link_at (r4x, r2x.root () / i.mTarget);
        expect_refused_before_the_pass (r2x, r2x.run (), with_working_path (i.mError, r2x.working_path ()));
        r3x.expect_untouched ();
    }
}

// A link that stays inside the project is an ordinary file.
TEST (ImageFilterHostile, LinksInsideTheProjectAreFollowed) {
    const FilterProject r1x (request ("A"));
    r1x.write ("raw/A.jpg", "image A");
    link_at (r1x.project () / "extras/images/A.jpg", "../../raw/A.jpg");
    const RunResult r2x = r1x.run ();
    ASSERT_EQ (r2x.mExitCode, 0) << r2x.mStdout;
    EXPECT_EQ (r1x.read ("caches/images/A.jpg"), "image A");
}

// An output that shares its file with a name outside the project gets a
// file of its own before the library rewrites it.
TEST (ImageFilterHostile, AnOutputSharedWithAnotherNameGetsItsOwnFile) {
    const FilterProject r1x (request ("A"));
    Sentinel r2x = outside_folder (r1x);
    r1x.write ("extras/images/A.jpg", "image A");
    fs::create_directories (r1x.project () / "caches/images");
    fs::create_hard_link (r2x.folder () / "A.jpg", r1x.project () / "caches/images/A.jpg");
    r2x.remember ();
    const RunResult r3x = r1x.run ();
    ASSERT_EQ (r3x.mExitCode, 0) << r3x.mStdout;
    EXPECT_EQ (r1x.read ("caches/images/A.jpg"), "image A");
    EXPECT_EQ (fs::hard_link_count (r1x.project () / "caches/images/A.jpg"), 1u);
    r2x.expect_untouched ();
}

} // namespace
} // namespace filter_test
