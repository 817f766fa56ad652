#pragma once

// Mutex (not recursive) and RecursiveMutex: values over one shared platform
// mutex. A Mutex must be unlocked by the thread that locked it and is never
// locked twice by one thread; a RecursiveMutex needs one unlock per lock.

#include "thread/platform_ref.hpp"

#include <atomic>
#include <pthread.h>
#include <thread>

namespace QOB {

class UniqueLock;

namespace Private {

// The interface that both mutex kinds implement.
class LockAbstract : public Interface {
public:
    virtual Reference native () const = 0;
    virtual Reference native () = 0;
    virtual void lock () = 0;
    virtual bool try_lock () = 0;
    virtual void unlock () = 0;
};

// The value side of both mutex kinds: every copy shares one platform mutex.
class LockValue {
public:
    LockValue () = default;
    LockValue (const LockValue&) = default;
    LockValue (LockValue&&) noexcept = default;
    LockValue& operator= (LockValue&&) noexcept = default;

    LockValue& operator= (const LockValue& that) {
        if (this != &that)
            *this = LockValue (that);
        return *this;
    }

    void lock () const { abstract ().lock (); }

    // False when another holder has it; never blocks.
    bool try_lock () const { return abstract ().try_lock (); }

    void unlock () const { abstract ().unlock (); }

protected:
    explicit LockValue (StrongRef<LockAbstract>&& that) : mThis (std::move (that)) {}

    // The implementation is shared and locking changes it, whatever the
    // constness of the value.
    LockAbstract& abstract () const { return const_cast<StrongRef<LockAbstract>&> (mThis).to (); }

    StrongRef<LockAbstract> mThis;
};

} // namespace Private

class Mutex : public QOB::Private::LockValue {
public:
    using Abstract = QOB::Private::LockAbstract;

    struct Private {
        class Implement;
    };

    Mutex () = default;

    static Mutex make ();

private:
    friend class UniqueLock;

    explicit Mutex (StrongRef<Abstract>&& that) : LockValue (std::move (that)) {}
};

// Besides the platform mutex it records which thread holds it, so that a
// timed wait can refuse a caller that does not.
class Mutex::Private::Implement final : public Mutex::Abstract {
public:
    Implement ();
    ~Implement () noexcept override;

    Implement (const Implement&) = delete;
    Implement& operator= (const Implement&) = delete;

    Reference native () const override { return Reference (*this); }
    Reference native () override { return Reference (*this); }

    void lock () override;
    bool try_lock () override;
    void unlock () override;

    bool held_by_caller () const { return mOwner.load (std::memory_order_relaxed) == std::this_thread::get_id (); }

    // A condition wait gives the mutex up and takes it back inside the
    // platform call; these keep the owner record true across it.
    pthread_mutex_t& begin_wait () {
        mOwner.store (std::thread::id (), std::memory_order_relaxed);
        return mMutex;
    }

    void end_wait () { mOwner.store (std::this_thread::get_id (), std::memory_order_relaxed); }

private:
    pthread_mutex_t mMutex;
    std::atomic<std::thread::id> mOwner;
};

class RecursiveMutex : public QOB::Private::LockValue {
public:
    using Abstract = QOB::Private::LockAbstract;

    struct Private {
        class Implement;
    };

    RecursiveMutex () = default;

    static RecursiveMutex make ();

private:
    explicit RecursiveMutex (StrongRef<Abstract>&& that) : LockValue (std::move (that)) {}
};

class RecursiveMutex::Private::Implement final : public RecursiveMutex::Abstract {
public:
    Implement ();
    ~Implement () noexcept override;

    Implement (const Implement&) = delete;
    Implement& operator= (const Implement&) = delete;

    Reference native () const override { return Reference (*this); }
    Reference native () override { return Reference (*this); }

    void lock () override;
    // A platform failure other than "busy" ends the process.
    bool try_lock () noexcept override;
    void unlock () override;

private:
    pthread_mutex_t mMutex;
};

inline Mutex Mutex::make () {
    return Mutex (QOB::Private::make_implement<Abstract, Private::Implement> ());
}

inline RecursiveMutex RecursiveMutex::make () {
    return RecursiveMutex (QOB::Private::make_implement<Abstract, Private::Implement> ());
}

} // namespace QOB
