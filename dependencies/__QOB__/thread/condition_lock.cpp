#include "thread/condition_lock.hpp"
#include "thread/platform_error.hpp"

namespace QOB {

ConditionLock::Private::Implement::Implement () {
    const int r1x = pthread_cond_init (&mCondition, nullptr);
    if (r1x != 0)
        QOB::Private::throw_platform_error (r1x);
}

ConditionLock::Private::Implement::~Implement () noexcept {
    pthread_cond_destroy (&mCondition);
}

} // namespace QOB
