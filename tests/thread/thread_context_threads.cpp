// A thread hands its context to the threads it starts and to the pool items
// it posts: each sees it while it runs, and what was there before comes back
// after.

#include "thread/thread.hpp"
#include "thread/thread_context.hpp"
#include "thread/work_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

using QOB::int64;
using QOB::Interface;
using QOB::StrongRef;
using QOB::Thread;
using QOB::ThreadContext;
using QOB::WorkThread;

struct Mark final : Interface {
    explicit Mark (const int64& value) : mValue (value) {}

    int64 mValue;
};

StrongRef<Interface> mark (const int64& value) {
    return StrongRef<Mark>::make (value).rebind<Interface> ();
}

// The value of the current context's mark; 0 where there is none.
int64 current_mark () {
    const Mark* const mark_of_context = dynamic_cast<const Mark*> (ThreadContext::current ());
    return mark_of_context == nullptr ? 0 : mark_of_context->mValue;
}

// Reads the mark of its context once the maker lets it.
class MarkBinder final : public Thread::Binder {
public:
    void execute () override {
        while (!mGo)
            continue;
        mSeen = current_mark ();
    }

    std::atomic<bool> mGo = false;
    int64 mSeen = -1;
};

// The mark that a thread made here sees.
int64 seen_by_thread () {
    StrongRef<MarkBinder> binder = StrongRef<MarkBinder>::make ();
    const Thread thread = Thread::make (binder.rebind<Thread::Binder> ());
    binder.to ().mGo = true;
    thread.join ();
    return binder.to ().mSeen;
}

TEST (ThreadContextThreads, AThreadRunsWithTheContextOfItsMaker) {
    EXPECT_EQ (seen_by_thread (), 0);
    StrongRef<MarkBinder> binder = StrongRef<MarkBinder>::make ();
    Thread thread;
    {
        const ThreadContext::Scope outer (mark (1));
        {
            const ThreadContext::Scope inner (mark (2));
            // The context outlives the scopes that made it for as long as
            // the thread holds it.
            thread = Thread::make (binder.rebind<Thread::Binder> ());
        }
        EXPECT_EQ (current_mark (), 1);
        EXPECT_EQ (seen_by_thread (), 1);
    }
    EXPECT_EQ (current_mark (), 0);
    binder.to ().mGo = true;
    thread.join ();
    EXPECT_EQ (binder.to ().mSeen, 2);
}

TEST (ThreadContextThreads, EachPoolItemRunsWithTheContextOfItsPoster) {
    constexpr int64 PER_POST = 1000;
    std::vector<int64> seen (3 * PER_POST, -1);
    const WorkThread<int64> pool;
    {
        const ThreadContext::Scope start_scope (mark (9));
        pool.start (4, [&seen] (const int64& i) { seen[std::size_t (i)] = current_mark (); });
    }
    // Posts of two contexts queued together, then one of none: a worker's
    // batch may hold items of several.
    {
        const ThreadContext::Scope first_scope (mark (1));
        pool.post_all (QOB::Array<int64>::make (0, PER_POST));
    }
    {
        const ThreadContext::Scope second_scope (mark (2));
        pool.post_all (QOB::Array<int64>::make (PER_POST, 2 * PER_POST));
    }
    pool.post_all (QOB::Array<int64>::make (2 * PER_POST, 3 * PER_POST));
    pool.join ();
    pool.release_work_thread ();
    for (int64 i = 0; i < 3 * PER_POST; i++)
        ASSERT_EQ (seen[std::size_t (i)], i < PER_POST ? 1 : i < 2 * PER_POST ? 2 : 0) << i;
}

} // namespace
