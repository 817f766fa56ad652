/*
 * Makes the platform condition variable with default attributes and destroys it with its holder; a
 * failed pthread_cond_init goes to throw_platform_error.
 */
#include "thread/condition_lock.hpp"
#include "thread/platform_error.hpp"

namespace QOB {

ConditionLock::Private::Implement::Implement () {
    const int status = pthread_cond_init (&mCondition, nullptr);
    if (status != 0)
        QOB::Private::throw_platform_error (status);
}

ConditionLock::Private::Implement::~Implement () noexcept {
    pthread_cond_destroy (&mCondition);
}

} // namespace QOB
