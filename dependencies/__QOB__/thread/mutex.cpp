/*
 * Runs the platform mutexes behind Mutex and RecursiveMutex. The plain kind also keeps an owner
 * record: lock and try_lock set it once they hold the mutex, and unlock clears it before the
 * release. The recursive kind keeps none.
 */
#include "thread/mutex.hpp"
#include "thread/platform_error.hpp"

#include <cerrno>
#include <exception>

namespace QOB {

Mutex::Private::Implement::Implement () : mOwner (std::thread::id ()) {
    const int status = pthread_mutex_init (&mMutex, nullptr);
    if (status != 0)
        QOB::Private::throw_platform_error (status);
}

Mutex::Private::Implement::~Implement () noexcept {
    pthread_mutex_destroy (&mMutex);
}

void Mutex::Private::Implement::lock () {
    const int status = pthread_mutex_lock (&mMutex);
    if (status != 0)
        QOB::Private::throw_platform_error (status);
    // Relaxed order is enough, since held_by_caller looks only for the caller's own id and a
    // thread sees its own last store.
    mOwner.store (std::this_thread::get_id (), std::memory_order_relaxed);
}

bool Mutex::Private::Implement::try_lock () {
    const int status = pthread_mutex_trylock (&mMutex);
    // The owner record stays untouched here, as it belongs to the current holder.
    if (status == EBUSY)
        return false;
    if (status != 0)
        QOB::Private::throw_platform_error (status);
    mOwner.store (std::this_thread::get_id (), std::memory_order_relaxed);
    return true;
}

void Mutex::Private::Implement::unlock () {
    // Cleared while still holding the mutex; after the release, this store could erase the id of
    // the next owner.
    mOwner.store (std::thread::id (), std::memory_order_relaxed);
    const int status = pthread_mutex_unlock (&mMutex);
    if (status != 0)
        QOB::Private::throw_platform_error (status);
}

RecursiveMutex::Private::Implement::Implement () {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init (&attributes);
    pthread_mutexattr_settype (&attributes, PTHREAD_MUTEX_RECURSIVE);
    const int status = pthread_mutex_init (&mMutex, &attributes);
    pthread_mutexattr_destroy (&attributes);
    if (status != 0)
        QOB::Private::throw_platform_error (status);
}

RecursiveMutex::Private::Implement::~Implement () noexcept {
    pthread_mutex_destroy (&mMutex);
}

void RecursiveMutex::Private::Implement::lock () {
    const int status = pthread_mutex_lock (&mMutex);
    if (status != 0)
        QOB::Private::throw_platform_error (status);
}

bool RecursiveMutex::Private::Implement::try_lock () noexcept {
    const int status = pthread_mutex_trylock (&mMutex);
    if (status == EBUSY)
        return false;
    // No exception can leave a noexcept function, so the status cannot be thrown as in lock.
    if (status != 0)
        std::terminate ();
    return true;
}

void RecursiveMutex::Private::Implement::unlock () {
    const int status = pthread_mutex_unlock (&mMutex);
    if (status != 0)
        QOB::Private::throw_platform_error (status);
}

} // namespace QOB
