#pragma once

// ConditionLock: a value over one shared platform condition variable. It is
// waited on and notified only through a UniqueLock.

#include "thread/platform_ref.hpp"

#include <pthread.h>

namespace QOB {

class UniqueLock;

class ConditionLock {
public:
    class Abstract : public Interface {
    public:
        virtual Reference native () const = 0;
        virtual Reference native () = 0;
    };

    struct Private {
        class Implement;
    };

    ConditionLock () = default;
    ConditionLock (const ConditionLock&) = default;
    ConditionLock (ConditionLock&&) noexcept = default;
    ConditionLock& operator= (ConditionLock&&) noexcept = default;

    ConditionLock& operator= (const ConditionLock& that) {
        if (this != &that)
            *this = ConditionLock (that);
        return *this;
    }

    static ConditionLock make ();

private:
    friend class UniqueLock;

    explicit ConditionLock (StrongRef<Abstract>&& that) : mThis (std::move (that)) {}

    StrongRef<Abstract> mThis;
};

// Deadlines of timed waits are on the wall clock (CLOCK_REALTIME, the
// default clock of a condition variable).
class ConditionLock::Private::Implement final : public ConditionLock::Abstract {
public:
    Implement ();
    ~Implement () noexcept override;

    Implement (const Implement&) = delete;
    Implement& operator= (const Implement&) = delete;

    Reference native () const override { return Reference (*this); }
    Reference native () override { return Reference (*this); }

    pthread_cond_t& platform () { return mCondition; }

private:
    pthread_cond_t mCondition;
};

inline ConditionLock ConditionLock::make () {
    return ConditionLock (QOB::Private::make_implement<Abstract, Private::Implement> ());
}

} // namespace QOB
