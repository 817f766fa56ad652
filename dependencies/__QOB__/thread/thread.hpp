#pragma once

// Thread: runs one Binder on a new platform thread that starts when the
// Thread is made, with the thread context of the thread that made it
// (thread_context.hpp). Every Thread is joined exactly once before its last
// reference goes; dropping a joinable Thread, or an exception leaving the
// binder, ends the process.

#include "thread/platform_ref.hpp"
#include "thread/thread_context.hpp"

#include <thread>
#include <utility>

namespace QOB {

class Thread {
public:
    // The work. One that can fail catches its failures itself.
    class Binder : public Interface {
    public:
        virtual void execute () = 0;
    };

    class Abstract : public Interface {
    public:
        virtual void join () = 0;
    };

    struct Private {
        class Runnable;
        class Implement;
    };

    Thread () = default;
    Thread (const Thread&) = default;
    Thread (Thread&&) noexcept = default;
    Thread& operator= (Thread&&) noexcept = default;

    Thread& operator= (const Thread& that) {
        if (this != &that)
            *this = Thread (that);
        return *this;
    }

    // Shares the binder: it lives at least as long as the thread.
    static Thread make (const StrongRef<Binder>& binder);

    // std::system_error: invalid_argument when joined before,
    // resource_deadlock_would_occur when a thread joins itself.
    void join () const { const_cast<StrongRef<Abstract>&> (mThis).to ().join (); }

    // Logical processors; 0 when the platform cannot tell.
    static int64 hardware_concurrency ();

private:
    explicit Thread (StrongRef<Abstract>&& that) : mThis (std::move (that)) {}

    StrongRef<Abstract> mThis;
};

// What the platform thread runs: it points at the binder and holds the
// context of the thread that started it, which it installs while the binder
// runs and lets go when the platform thread ends.
class Thread::Private::Runnable {
public:
    Runnable (Binder& binder, StrongRef<Interface>&& context) : mBinder (binder), mContext (std::move (context)) {}

    void operator() () const {
        dynamic_assert (mBinder.exist ());
        const ThreadContext::Scope context_scope (mContext);
        mBinder.to ().execute ();
    }

private:
    PhanRef<Binder> mBinder;
    StrongRef<Interface> mContext;
};

class Thread::Private::Implement final : public Thread::Abstract {
public:
    Implement () = default;

    // The platform thread goes first: a joinable one ends the process before
    // the binder is released.
    ~Implement () noexcept override = default;

    Implement (const Implement&) = delete;
    Implement& operator= (const Implement&) = delete;

    void start (const StrongRef<Binder>& binder);

    void join () override { mThread.join (); }

private:
    StrongRef<Binder> mBinder;
    std::thread mThread;
};

} // namespace QOB
