#pragma once

// ThreadContext: a value that a thread hands down to the threads it starts
// and to the items it posts to a pool, so that work done for it on other
// threads sees what it sees. Each thread has one current context, none at
// first. A Thread takes the context of the thread that makes it and
// installs it while its binder runs; a WorkThread takes the context of the
// thread that posts each item and installs it while that item runs; each
// restores what was there before. What a context means is its user's: the
// foundation only carries it. A context is shared by atomic counts, so it
// lives as long as the last thread that holds it, and the threads that hold
// it use it at the same time (through const access only); a value that must
// not live that long is handed down as a weak reference, which its users
// make strong while they use it.

#include "qob_extend.hpp"

namespace QOB {

class ThreadContext {
public:
    // The current context of this thread, or null.
    static const Interface* current ();

    // A share of the current context, to be installed on another thread.
    static StrongRef<Interface> capture ();

    // Makes context the current context of this thread while the scope
    // lasts, then the one before.
    class Scope {
    public:
        explicit Scope (const StrongRef<Interface>& context);

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

        ~Scope () noexcept;

    private:
        StrongRef<Interface> mOuter;
    };
};

} // namespace QOB
