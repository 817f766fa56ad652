#include "thread/thread.hpp"

namespace QOB {

void Thread::Private::Implement::start (const StrongRef<Binder>& binder) {
    mBinder = StrongRef<Binder> (binder);
    Binder& r1x = mBinder.to ();
    mThread = std::thread (Runnable (r1x, ThreadContext::capture ()));
}

Thread Thread::make (const StrongRef<Binder>& binder) {
    StrongRef<Private::Implement> r1x = StrongRef<Private::Implement>::make ();
    r1x.to ().start (binder);
    return Thread (r1x.rebind<Abstract> ());
}

int64 Thread::hardware_concurrency () {
    return int64 (std::thread::hardware_concurrency ());
}

} // namespace QOB
