// The threads that a run starts through the foundation's thread classes,
// and the items of the frame's pools, find the run now playing: the
// settings loader reads the run's copy on each of them.

#include "playing_run.hpp"

#include "native/PoolPass.hpp"

#include "qob_thread.hpp"

#include <functional>
#include <vector>

namespace frame_test {
namespace {

using QOB::int64;

class ReadingBinder final : public QOB::Thread::Binder {
public:
    ReadingBinder (const std::string& path, int64& read) : mPath (path), mRead (read) {}

    void execute () override { mRead = setting_read (mPath); }

private:
    std::string mPath;
    int64& mRead;
};

// What each of four items (one per slot) read for the path.
using Runner = std::function<std::vector<int64> (const std::string&)>;

std::vector<int64> on_thread (const std::string& path) {
    std::vector<int64> ret (1, 0);
    const QOB::Thread r1x =
        QOB::Thread::make (QOB::StrongRef<ReadingBinder>::make (path, ret[0]).rebind<QOB::Thread::Binder> ());
    r1x.join ();
    return ret;
}

std::vector<int64> on_work_thread (const std::string& path) {
    std::vector<int64> ret (4, 0);
    const QOB::WorkThread<int64> r1x;
    r1x.start (2, [&] (const int64& i) { ret[std::size_t (i)] = setting_read (path); });
    r1x.post_all (QOB::Array<int64>::make (0, 4));
    r1x.join ();
    r1x.release_work_thread ();
    return ret;
}

std::vector<int64> on_frame_pool (const std::string& path) {
    std::vector<int64> ret (4, 0);
    ZORV::run_on_pool (2, QOB::Array<int64>::make (0, 4),
                       [&] (const int64& i) { ret[std::size_t (i)] = setting_read (path); });
    return ret;
}

TEST_F (MovedRun, ThreadsOfTheRunReadItsSettings) {
    const std::pair<const char*, Runner> runners[] = {
        {"Thread", on_thread},
        {"WorkThread", on_work_thread},
        {"frame pool", on_frame_pool},
    };
    for (const auto& [name, run] : runners) {
        const std::vector<int64> read = run (working_path ());
        EXPECT_EQ (read, std::vector<int64> (read.size (), RUNS_VALUE)) << name;
    }
}

} // namespace
} // namespace frame_test
