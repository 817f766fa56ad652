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
        Posting& posting = from.front ();
        const int64 taken = std::min (left, posting.mCount);
        left -= taken;
        posting.mCount -= taken;
        if (posting.mCount > 0) {
            to.push_back (Posting{posting.mContext.share (), taken});
            continue;
        }
        to.push_back (Posting{std::move (posting.mContext), taken});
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
    THIS_PACK& pack = mThis.to ().mPack.to ();
    ScopedGuard<Mutex> guard (pack.mThreadMutex);
    pack.mThreadFlag = AutoRef<AtomicVar> ();
    pack.mThreadCounter.store (0);
    pack.mThreadPool = Array<AutoRef<Thread>> ();
    pack.mItemProc = Function<void (const int64&)> ();
    pack.mIdleThread = Set<int64> ();
}

WorkThread<int64>::~WorkThread () noexcept = default;

void WorkThread<int64>::start (const int64& count, Function<void (const int64&)>&& proc) const {
    const StrongRef<THREAD_PACK> thread_pack (mThis);
    dynamic_assert (count > 0);
    dynamic_assert (proc.exist ());
    THIS_PACK& pack = thread_pack.to ().mPack.to ();
    ScopedGuard<Mutex> guard (pack.mThreadMutex);
    dynamic_assert_as ("!r1x.mThreadFlag.exist ()", !pack.mThreadFlag.exist ());
    pack.mThreadFlag = AutoRef<AtomicVar>::make (1);
    pack.mThreadCounter.store (0);
    pack.mItemProc = std::move (proc);
    // Every worker counts as idle from here on.
    pack.mIdleThread = Set<int64> (count);
    for (int64 i = 0; i < count; i++)
        pack.mIdleThread.add (i, VAR_NONE);
    pack.mItemQueue = AutoRef<List<int64, ARGC<-1>>>::make (count);
    pack.mItemPostings.clear ();
    pack.mBatchPostings = std::vector<std::deque<Posting>> (std::size_t (count));
    pack.mItemException = AutoRef<Exception> ();
    pack.mThreadPool = Array<AutoRef<Thread>> (count);
    // A new worker waits for the pool lock in its first poll until this
    // returns.
    for (int64 i = 0; i < count; i++) {
        const StrongRef<Private::ThreadBinder> binder = StrongRef<Private::ThreadBinder>::make (pack, i);
        pack.mThreadPool[i] = AutoRef<Thread>::make (Thread::make (binder.rebind<Thread::Binder> ()));
    }
}

void WorkThread<int64>::post_all (const Array<int64>& items) const {
    const StrongRef<THREAD_PACK> thread_pack (mThis);
    THIS_PACK& pack = thread_pack.to ().mPack.to ();
    const UniqueLock lock = pack.make_lock ();
    dynamic_assert_as ("r1x.mItemQueue->size () > 0", pack.mItemQueue->size () > 0);
    dynamic_assert_as ("r1x.mThreadFlag->fetch ()", pack.mThreadFlag->fetch ());
    // The woken workers look at the queue only once this has unlocked.
    lock.notify ();
    const int64 queued = pack.mItemQueue->length ();
    if (items.length () + queued > pack.mItemQueue->size ()) {
        AutoRef<List<int64, ARGC<-1>>> grown = AutoRef<List<int64, ARGC<-1>>>::make (queued + items.length ());
        List<int64, ARGC<-1>>& old_queue = pack.mItemQueue.to ();
        while (!old_queue.empty ()) {
            grown->add (old_queue.get (old_queue.head ()));
            old_queue.take ();
        }
        pack.mItemQueue = std::move (grown);
    }
    List<int64, ARGC<-1>>& queue = pack.mItemQueue.to ();
    for (const int64& i : items)
        queue.add (i);
    // The items run with the context of the thread that posts them.
    if (items.length () > 0)
        pack.mItemPostings.push_back (Posting{ThreadContext::capture (), items.length ()});
}

void WorkThread<int64>::join () const {
    const StrongRef<THREAD_PACK> thread_pack (mThis);
    THIS_PACK& pack = thread_pack.to ().mPack.to ();
    const UniqueLock lock = pack.make_lock ();
    while (true) {
        dynamic_assert (pack.mThreadFlag.exist ());
        if (pack.mThreadFlag->fetch () == 0)
            break;
        // A worker is idle only with an empty batch, so all idle means that
        // no item is running.
        const bool all_idle = pack.mIdleThread.length () >= pack.mThreadPool.size ();
        if (pack.mItemException.exist ()) {
            if (all_idle)
                break;
            lock.wait ();
            continue;
        }
        if (!all_idle || !pack.mItemQueue->empty ()) {
            lock.wait ();
            continue;
        }
        break;
    }
    dynamic_assert_as ("r1x.mThreadFlag->fetch ()", pack.mThreadFlag->fetch ());
    if (!pack.mItemException.exist ())
        return;
    // The items of the failed run that no worker took never run.
    pack.mItemQueue->clear ();
    pack.mItemPostings.clear ();
    const Exception failure = pack.mItemException.to ();
    pack.mItemException = AutoRef<Exception> ();
    throw_assert_exception (failure);
}

void WorkThread<int64>::release_work_thread () const {
    const StrongRef<THREAD_PACK> thread_pack (mThis);
    static_destroy (thread_pack.to ().mPack.to ());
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
    UniqueLock lock = this_.make_lock ();
    if (!this_.mThreadFlag.exist ())
        return;
    this_.mThreadFlag->exchange (0);
    // A worker that leaves does not notify; the bounded wait sees the count
    // fall.
    while (this_.mThreadCounter.fetch () != 0)
        lock.yield ();
    // A worker needs the lock to end, so it is let go around each join.
    const int64 thread_count = this_.mThreadPool.size ();
    for (int64 i = 0; i < thread_count; i++) {
        if (!this_.mThreadPool[i].exist ())
            continue;
        lock = UniqueLock ();
        this_.mThreadPool[i].to ().join ();
        lock = this_.make_lock ();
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
    Private::ThreadCounter counter (this_.mThreadCounter);
    ScopedGuard<Private::ThreadCounter> counted (counter);
    List<int64> batch;
    std::deque<Posting>& postings = this_.mBatchPostings[std::size_t (index)];
    // The poster's context while its items run, and how many of them are
    // left to run.
    std::optional<ThreadContext::Scope> context;
    int64 left = 0;
    while (true) {
        if (batch.empty ())
            static_poll (this_, index, batch);
        if (left == 0) {
            context.emplace (postings.front ().mContext);
            left = postings.front ().mCount;
            postings.pop_front ();
        }
        const int64 item = batch.get (batch.head ());
        try {
            this_.mItemProc.invoke (item);
        } catch (const Exception& e) {
            static_record (this_, e);
        } catch (...) {
            static_record (this_, Exception (Plain<char> ("unknown C++ exception")));
        }
        batch.take ();
        left--;
        if (left == 0)
            context.reset ();
    }
}

void WorkThread<int64>::static_record (THIS_PACK& this_, const Exception& failure) {
    const UniqueLock lock = this_.make_lock ();
    if (this_.mItemException.exist ())
        return;
    lock.notify ();
    this_.mItemException = AutoRef<Exception>::make (failure);
}

void WorkThread<int64>::static_poll (THIS_PACK& this_, const int64& index, List<int64>& batch) {
    const UniqueLock lock = this_.make_lock ();
    lock.notify ();
    this_.mIdleThread.add (index, VAR_NONE);
    // A failure that join has not reported yet holds back every new batch.
    while (this_.mThreadFlag->fetch () != 0 && (this_.mItemQueue->empty () || this_.mItemException.exist ()))
        lock.wait ();
    // This is how a worker ends when the pool stops.
    dynamic_assert (this_.mThreadFlag->fetch ());
    lock.notify ();
    if (batch.size () == 0)
        batch = List<int64> (BATCH_SIZE);
    List<int64, ARGC<-1>>& queue = this_.mItemQueue.to ();
    const int64 queued = queue.length ();
    const int64 shares = this_.mIdleThread.size () + this_.mIdleThread.length ();
    const int64 taken = std::min ({(queued + shares - 1) / shares, queued, batch.size () - batch.length ()});
    for (int64 i = 0; i < taken; i++) {
        batch.add (queue.get (queue.head ()));
        queue.take ();
    }
    take_postings (this_.mItemPostings, taken, this_.mBatchPostings[std::size_t (index)]);
    this_.mIdleThread.remove (this_.mIdleThread.find (index));
}

} // namespace QOB
