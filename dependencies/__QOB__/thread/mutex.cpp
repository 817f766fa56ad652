#include "thread/mutex.hpp"
#include "thread/platform_error.hpp"

#include <cerrno>
#include <exception>

namespace QOB {

Mutex::Private::Implement::Implement () : mOwner (std::thread::id ()) {
    const int r1x = pthread_mutex_init (&mMutex, nullptr);
    if (r1x != 0)
        QOB::Private::throw_platform_error (r1x);
}

Mutex::Private::Implement::~Implement () noexcept {
    pthread_mutex_destroy (&mMutex);
}

void Mutex::Private::Implement::lock () {
    const int r1x = pthread_mutex_lock (&mMutex);
    if (r1x != 0)
        QOB::Private::throw_platform_error (r1x);
    mOwner.store (std::this_thread::get_id (), std::memory_order_relaxed);
}

bool Mutex::Private::Implement::try_lock () {
    const int r1x = pthread_mutex_trylock (&mMutex);
    if (r1x == EBUSY)
        return false;
    if (r1x != 0)
        QOB::Private::throw_platform_error (r1x);
    mOwner.store (std::this_thread::get_id (), std::memory_order_relaxed);
    return true;
}

void Mutex::Private::Implement::unlock () {
    mOwner.store (std::thread::id (), std::memory_order_relaxed);
    const int r1x = pthread_mutex_unlock (&mMutex);
    if (r1x != 0)
        QOB::Private::throw_platform_error (r1x);
}

RecursiveMutex::Private::Implement::Implement () {
    pthread_mutexattr_t r1x;
    pthread_mutexattr_init (&r1x);
    pthread_mutexattr_settype (&r1x, PTHREAD_MUTEX_RECURSIVE);
    const int r2x = pthread_mutex_init (&mMutex, &r1x);
    pthread_mutexattr_destroy (&r1x);
    if (r2x != 0)
        QOB::Private::throw_platform_error (r2x);
}

RecursiveMutex::Private::Implement::~Implement () noexcept {
    pthread_mutex_destroy (&mMutex);
}

void RecursiveMutex::Private::Implement::lock () {
    const int r1x = pthread_mutex_lock (&mMutex);
    if (r1x != 0)
        QOB::Private::throw_platform_error (r1x);
}

bool RecursiveMutex::Private::Implement::try_lock () noexcept {
    const int r1x = pthread_mutex_trylock (&mMutex);
    if (r1x == EBUSY)
        return false;
    if (r1x != 0)
        std::terminate ();
    return true;
}

void RecursiveMutex::Private::Implement::unlock () {
    const int r1x = pthread_mutex_unlock (&mMutex);
    if (r1x != 0)
        QOB::Private::throw_platform_error (r1x);
}

} // namespace QOB
