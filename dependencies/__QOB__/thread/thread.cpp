/*
 * Starts a platform thread that runs a binder under the context captured from the thread calling
 * make.
 */
#include "thread/thread.hpp"

namespace QOB {

void Thread::Private::Implement::start (const StrongRef<Binder>& binder) {
    // Stored before the thread starts, because the Runnable only points at the binder.
    mBinder = StrongRef<Binder> (binder);
    Binder& bound = mBinder.to ();
    mThread = std::thread (Runnable (bound, ThreadContext::capture ()));
}

Thread Thread::make (const StrongRef<Binder>& binder) {
    StrongRef<Private::Implement> implement = StrongRef<Private::Implement>::make ();
    implement.to ().start (binder);
    return Thread (implement.rebind<Abstract> ());
}

int64 Thread::hardware_concurrency () {
    return int64 (std::thread::hardware_concurrency ());
}

} // namespace QOB
