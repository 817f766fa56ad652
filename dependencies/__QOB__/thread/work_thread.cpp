#include "thread/work_thread.hpp"
#include "thread/thread.hpp"
#include "thread/thread_context.hpp"
#include "thread/unique_lock.hpp"
#include "array/list.hpp"
#include "array/set.hpp"

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace QOB {

namespace {

// Room of a worker's batch, allocated once at its first batch.
constexpr int64 BATCH_SIZE = 131072;

// The thread context of whoever posted the next mCount items of a queue.
struct Posting {
    StrongRef<Interface> mContext;
    int64 mCount;
};

// Moves the postings of the first count items of from to the end of to.
void take_postings (std::deque<Posting>& from, const int64& count, std::deque<Posting>& to) {
    for (int64 left = count; left > 0;) {
        Posting& r1x = from.front ();
        const int64 r2x = std::min (left, r1x.mCount);
        left -= r2x;
        r1x.mCount -= r2x;
        if (r1x.mCount > 0) {
            to.push_back (Posting{r1x.mContext.share (), r2x});
            continue;
        }
        to.push_back (Posting{std::move (r1x.mContext), r2x});
        from.pop_front ();
    }
}

} // namespace

struct WorkThread<int64>::THIS_PACK {
    THIS_PACK () : mThreadMutex (Mutex::make ()), mThreadCondition (ConditionLock::make ()), mThreadCounter (0) {}

    // The pool lock, held until the value goes.
    UniqueLock make_lock () {
        return UniqueLock::make (PhanRef<Mutex> (mThreadMutex), PhanRef<ConditionLock> (mThreadCondition));
    }

    Mutex mThreadMutex;
    ConditionLock mThreadCondition;
    // Absent: not started or released; 1: running; 0: stopping.
    AutoRef<AtomicVar> mThreadFlag;
    // Workers inside static_execute.
    AtomicVar mThreadCounter;
    Function<void (const int64&)> mItemProc;
    // Its slot pool has exactly one slot per worker.
    Set<int64> mIdleThread;
    Array<AutoRef<Thread>> mThreadPool;
    AutoRef<List<int64, ARGC<-1>>> mItemQueue;
    // Who posted the queued items, in queue order.
    std::deque<Posting> mItemPostings;
    // Who posted the items of each worker's batch; a worker alone uses its
    // own.
    std::vector<std::deque<Posting>> mBatchPostings;
    AutoRef<Exception> mItemException;
};

// Ends in reverse order: the guard stops the pool and joins its threads
// before the last reference to the pack can go.
struct WorkThread<int64>::THREAD_PACK {
    THREAD_PACK ()
        : mPackGuard ([] (SharedRef<THIS_PACK>& me) { me = SharedRef<THIS_PACK>::make (); },
                      [] (SharedRef<THIS_PACK>& me) { static_destroy (me.to ()); }) {
        mPack = mPackGuard.to ();
    }

    SharedRef<THIS_PACK> mPack;
    UniqueRef<SharedRef<THIS_PACK>> mPackGuard;
};

class WorkThread<int64>::Private::ThreadBinder final : public Thread::Binder {
public:
    ThreadBinder (THIS_PACK& pack, const int64& index) : mPackRef (pack), mThreadIndex (index) {}

    // A worker ends by the failure that tells it the pool stops.
    void execute () override {
        _CALL_TRY_ ([&] () { static_execute (mPackRef.to (), mThreadIndex); }, [] () {});
    }

private:
    PhanRef<THIS_PACK> mPackRef;
    int64 mThreadIndex;
};

class WorkThread<int64>::Private::ThreadCounter {
public:
    explicit ThreadCounter (AtomicVar& counter) : mCounter (counter) {}

    void lock () { mCounter.to ().increase (); }

    void unlock () { mCounter.to ().decrease (); }

private:
    PhanRef<AtomicVar> mCounter;
};

WorkThread<int64>::WorkThread () : mThis (StrongRef<THREAD_PACK>::make ()) {
    THIS_PACK& r1x = mThis.to ().mPack.to ();
    ScopedGuard<Mutex> r2x (r1x.mThreadMutex);
    r1x.mThreadFlag = AutoRef<AtomicVar> ();
    r1x.mThreadCounter.store (0);
    r1x.mThreadPool = Array<AutoRef<Thread>> ();
    r1x.mItemProc = Function<void (const int64&)> ();
    r1x.mIdleThread = Set<int64> ();
}

WorkThread<int64>::~WorkThread () noexcept = default;

void WorkThread<int64>::start (const int64& count, Function<void (const int64&)>&& proc) const {
    const StrongRef<THREAD_PACK> r0x (mThis);
    dynamic_assert (count > 0);
    dynamic_assert (proc.exist ());
    THIS_PACK& r1x = r0x.to ().mPack.to ();
    ScopedGuard<Mutex> r2x (r1x.mThreadMutex);
    dynamic_assert_as ("!r1x.mThreadFlag.exist ()", !r1x.mThreadFlag.exist ());
    r1x.mThreadFlag = AutoRef<AtomicVar>::make (1);
    r1x.mThreadCounter.store (0);
    r1x.mItemProc = std::move (proc);
    // Every worker counts as idle from here on.
    r1x.mIdleThread = Set<int64> (count);
    for (int64 i = 0; i < count; i++)
        r1x.mIdleThread.add (i, VAR_NONE);
    r1x.mItemQueue = AutoRef<List<int64, ARGC<-1>>>::make (count);
    r1x.mItemPostings.clear ();
    r1x.mBatchPostings = std::vector<std::deque<Posting>> (std::size_t (count));
    r1x.mItemException = AutoRef<Exception> ();
    r1x.mThreadPool = Array<AutoRef<Thread>> (count);
    // A new worker waits for the pool lock in its first poll until this
    // returns.
    for (int64 i = 0; i < count; i++) {
        const StrongRef<Private::ThreadBinder> r3x = StrongRef<Private::ThreadBinder>::make (r1x, i);
        r1x.mThreadPool[i] = AutoRef<Thread>::make (Thread::make (r3x.rebind<Thread::Binder> ()));
    }
}

void WorkThread<int64>::post_all (const Array<int64>& items) const {
    const StrongRef<THREAD_PACK> r0x (mThis);
    THIS_PACK& r1x = r0x.to ().mPack.to ();
    const UniqueLock r2x = r1x.make_lock ();
    dynamic_assert_as ("r1x.mItemQueue->size () > 0", r1x.mItemQueue->size () > 0);
    dynamic_assert_as ("r1x.mThreadFlag->fetch ()", r1x.mThreadFlag->fetch ());
    // The woken workers look at the queue only once this has unlocked.
    r2x.notify ();
    const int64 r3x = r1x.mItemQueue->length ();
    if (items.length () + r3x > r1x.mItemQueue->size ()) {
        AutoRef<List<int64, ARGC<-1>>> r4x = AutoRef<List<int64, ARGC<-1>>>::make (r3x + items.length ());
        List<int64, ARGC<-1>>& r5x = r1x.mItemQueue.to ();
        while (!r5x.empty ()) {
            r4x->add (r5x.get (r5x.head ()));
            r5x.take ();
        }
        r1x.mItemQueue = std::move (r4x);
    }
    List<int64, ARGC<-1>>& r6x = r1x.mItemQueue.to ();
    for (const int64& i : items)
        r6x.add (i);
    // The items run with the context of the thread that posts them.
    if (items.length () > 0)
        r1x.mItemPostings.push_back (Posting{ThreadContext::capture (), items.length ()});
}

void WorkThread<int64>::join () const {
    const StrongRef<THREAD_PACK> r0x (mThis);
    THIS_PACK& r1x = r0x.to ().mPack.to ();
    const UniqueLock r2x = r1x.make_lock ();
    while (true) {
        dynamic_assert (r1x.mThreadFlag.exist ());
        if (r1x.mThreadFlag->fetch () == 0)
            break;
        // A worker is idle only with an empty batch, so all idle means that
        // no item is running.
        const bool r3x = r1x.mIdleThread.length () >= r1x.mThreadPool.size ();
        if (r1x.mItemException.exist ()) {
            if (r3x)
                break;
            r2x.wait ();
            continue;
        }
        if (!r3x || !r1x.mItemQueue->empty ()) {
            r2x.wait ();
            continue;
        }
        break;
    }
    dynamic_assert_as ("r1x.mThreadFlag->fetch ()", r1x.mThreadFlag->fetch ());
    if (!r1x.mItemException.exist ())
        return;
    // The items of the failed run that no worker took never run.
    r1x.mItemQueue->clear ();
    r1x.mItemPostings.clear ();
    const Exception r4x = r1x.mItemException.to ();
    r1x.mItemException = AutoRef<Exception> ();
    throw_assert_exception (r4x);
}

void WorkThread<int64>::release_work_thread () const {
    const StrongRef<THREAD_PACK> r0x (mThis);
    static_destroy (r0x.to ().mPack.to ());
}

int64 WorkThread<int64>::worker_count (const int64& configured) {
    return worker_count (configured, Thread::hardware_concurrency ());
}

int64 WorkThread<int64>::worker_count (const int64& configured, const int64& hardware) {
    int64 ret = configured;
    if (hardware > 0)
        ret = std::min (ret, hardware);
    return std::max (ret, int64 (1));
}

void WorkThread<int64>::static_destroy (THIS_PACK& this_) {
    UniqueLock r1x = this_.make_lock ();
    if (!this_.mThreadFlag.exist ())
        return;
    this_.mThreadFlag->exchange (0);
    // A worker that leaves does not notify; the bounded wait sees the count
    // fall.
    while (this_.mThreadCounter.fetch () != 0)
        r1x.yield ();
    // A worker needs the lock to end, so it is let go around each join.
    const int64 r2x = this_.mThreadPool.size ();
    for (int64 i = 0; i < r2x; i++) {
        if (!this_.mThreadPool[i].exist ())
            continue;
        r1x = UniqueLock ();
        this_.mThreadPool[i].to ().join ();
        r1x = this_.make_lock ();
    }
    this_.mThreadFlag = AutoRef<AtomicVar> ();
    this_.mThreadCounter.store (0);
    this_.mThreadPool = Array<AutoRef<Thread>> ();
    this_.mItemProc = Function<void (const int64&)> ();
    this_.mIdleThread = Set<int64> ();
    this_.mItemPostings.clear ();
    this_.mBatchPostings.clear ();
}

void WorkThread<int64>::static_execute (THIS_PACK& this_, const int64& index) {
    // The pool stopped before this worker began: it ends uncounted.
    dynamic_assert (this_.mThreadFlag->fetch ());
    Private::ThreadCounter r1x (this_.mThreadCounter);
    ScopedGuard<Private::ThreadCounter> r2x (r1x);
    List<int64> r3x;
    std::deque<Posting>& r5x = this_.mBatchPostings[std::size_t (index)];
    // The poster's context while its items run, and how many of them are
    // left to run.
    std::optional<ThreadContext::Scope> r6x;
    int64 r7x = 0;
    while (true) {
        if (r3x.empty ())
            static_poll (this_, index, r3x);
        if (r7x == 0) {
            r6x.emplace (r5x.front ().mContext);
            r7x = r5x.front ().mCount;
            r5x.pop_front ();
        }
        const int64 r4x = r3x.get (r3x.head ());
        try {
            this_.mItemProc.invoke (r4x);
        } catch (const Exception& e) {
            static_record (this_, e);
        } catch (...) {
            static_record (this_, Exception (Plain<char> ("unknown C++ exception")));
        }
        r3x.take ();
        r7x--;
        if (r7x == 0)
            r6x.reset ();
    }
}

void WorkThread<int64>::static_record (THIS_PACK& this_, const Exception& failure) {
    const UniqueLock r1x = this_.make_lock ();
    if (this_.mItemException.exist ())
        return;
    r1x.notify ();
    this_.mItemException = AutoRef<Exception>::make (failure);
}

void WorkThread<int64>::static_poll (THIS_PACK& this_, const int64& index, List<int64>& batch) {
    const UniqueLock r1x = this_.make_lock ();
    r1x.notify ();
    this_.mIdleThread.add (index, VAR_NONE);
    // A failure that join has not reported yet holds back every new batch.
    while (this_.mThreadFlag->fetch () != 0 && (this_.mItemQueue->empty () || this_.mItemException.exist ()))
        r1x.wait ();
    // This is how a worker ends when the pool stops.
    dynamic_assert (this_.mThreadFlag->fetch ());
    r1x.notify ();
    if (batch.size () == 0)
        batch = List<int64> (BATCH_SIZE);
    List<int64, ARGC<-1>>& r2x = this_.mItemQueue.to ();
    const int64 r3x = r2x.length ();
    const int64 r4x = this_.mIdleThread.size () + this_.mIdleThread.length ();
    const int64 r5x = std::min ({(r3x + r4x - 1) / r4x, r3x, batch.size () - batch.length ()});
    for (int64 i = 0; i < r5x; i++) {
        batch.add (r2x.get (r2x.head ()));
        r2x.take ();
    }
    take_postings (this_.mItemPostings, r5x, this_.mBatchPostings[std::size_t (index)]);
    this_.mIdleThread.remove (this_.mIdleThread.find (index));
}

} // namespace QOB
