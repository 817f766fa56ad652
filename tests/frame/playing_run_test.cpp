// The settings loader finds the run now playing for every spelling of its
// working path that names the run's folder by its text alone.

#include "playing_run.hpp"

namespace frame_test {
namespace {

TEST_F (MovedRun, SpellingsOfTheWorkingPathFindTheRun) {
    struct Case {
        std::string mPath;
        QOB::int64 mRead;
    };
    const Case cases[] = {
        {root () + "/scan/", RUNS_VALUE},
        {root () + "/scan//", RUNS_VALUE},
        {root () + "/./scan/", RUNS_VALUE},
        {root () + "/scan", RUNS_VALUE},
        {root () + "//scan/./", RUNS_VALUE},
        // Where ".." leads is the system's to say: the folder at the path.
        {root () + "/x/../scan/", OTHERS_VALUE},
    };
    for (const Case& i : cases)
        EXPECT_EQ (setting_read (i.mPath), i.mRead) << i.mPath;
}

} // namespace
} // namespace frame_test
