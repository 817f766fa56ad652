// The threads that a run starts through the foundation's thread classes,
// and the items of the frame's pools, find the run now playing: the
// settings loader reads the run's copy on each of them, while the run
// plays and never after.

#include "playing_run.hpp"

#include "native/PoolPass.hpp"

#include "qob_thread.hpp"

#include <functional>
#include <future>
#include <memory>
#include <vector>

#include <sys/stat.h>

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
    const QOB::Thread thread =
        QOB::Thread::make (QOB::StrongRef<ReadingBinder>::make (path, ret[0]).rebind<QOB::Thread::Binder> ());
    thread.join ();
    return ret;
}

std::vector<int64> on_work_thread (const std::string& path) {
    std::vector<int64> ret (4, 0);
    const QOB::WorkThread<int64> pool;
    pool.start (2, [&] (const int64& i) { ret[std::size_t (i)] = setting_read (path); });
    pool.post_all (QOB::Array<int64>::make (0, 4));
    pool.join ();
    pool.release_work_thread ();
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

class WorkBinder final : public QOB::Thread::Binder {
public:
    explicit WorkBinder (const std::function<void ()>& work) : mWork (work) {}

    void execute () override { mWork (); }

private:
    std::function<void ()> mWork;
};

// Starts work on another thread, handing it this thread's context, and
// gives what waits for it to end.
using Starter = std::function<std::function<void ()> (const std::function<void ()>&)>;

std::function<void ()> start_thread (const std::function<void ()>& work) {
    const auto thread = std::make_shared<QOB::Thread> (
        QOB::Thread::make (QOB::StrongRef<WorkBinder>::make (work).rebind<QOB::Thread::Binder> ()));
    return [thread] () { thread->join (); };
}

std::function<void ()> start_work_item (const std::function<void ()>& work) {
    const auto pool = std::make_shared<QOB::WorkThread<int64>> ();
    pool->start (1, [work] (const int64&) { work (); });
    pool->post_all (QOB::Array<int64>::make (0, 1));
    return [pool] () {
        pool->join ();
        pool->release_work_thread ();
    };
}

// The descriptors of this process open on the folder or file of identity.
int descriptors_on (const struct stat& identity) {
    int ret = 0;
    for (const fs::directory_entry& i : fs::directory_iterator ("/proc/self/fd")) {
        struct stat status {};
        if (::stat (i.path ().c_str (), &status) == 0 && status.st_dev == identity.st_dev &&
            status.st_ino == identity.st_ino)
            ret++;
    }
    return ret;
}

// A thread that run A started and that outlives A: it waits until A has
// ended, A's project has been moved away and run B plays on a new project
// at the same path, then reads the settings for the working path. A is no
// longer playing, so it reads by path, and A's folder was closed when A
// ended, though the thread still lived.
TEST (OutlivingThread, ReadsByPathOnceItsRunHasEnded) {
    const std::pair<const char*, Starter> starters[] = {
        {"Thread", start_thread},
        {"WorkThread", start_work_item},
    };
    for (const auto& [name, start] : starters) {
        SCOPED_TRACE (name);
        const TempFolder root;
        const TempFolder cwd;
        const CurrentDirectory current (cwd.path ());
        const std::string working_path = root.path ().string () + "/scan/";
        put_setting (root.path () / "scan", RUNS_VALUE);
        struct stat run_a_folder {};
        ASSERT_EQ (::stat (working_path.c_str (), &run_a_folder), 0);
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future ().share ();
        int64 read = 0;
        std::function<void ()> join;
        {
            ZORV::ContainedRun run_a;
            const ZORV::ContainedRun::Scope playing_a (run_a, text (working_path), ZORV::ContainedRun::Phase::RUN);
            join = start ([&read, released, working_path] () {
                released.wait ();
                read = setting_read (working_path);
            });
            EXPECT_EQ (descriptors_on (run_a_folder), 1);
        }
        EXPECT_EQ (descriptors_on (run_a_folder), 0);
        fs::rename (root.path () / "scan", root.path () / "moved");
        put_setting (root.path () / "scan", OTHERS_VALUE);
        ZORV::ContainedRun run_b;
        const ZORV::ContainedRun::Scope playing_b (run_b, text (working_path), ZORV::ContainedRun::Phase::RUN);
        release.set_value ();
        join ();
        EXPECT_EQ (read, OTHERS_VALUE);
    }
}

} // namespace
} // namespace frame_test
