#pragma once

// _CALL_TRY_ turns a library failure into a fallback; ScopedGuard holds a lock
// for the length of a scope and releases it through _CALL_TRY_.

#include "basic/exception.hpp"

namespace QOB {

// Runs body; a QOB::Exception from it is dropped and handler runs once the
// catch has ended. Any other exception becomes a failure of this call itself.
template <class A, class B>
inline void _CALL_TRY_ (A&& body, B&& handler) {
    bool failed = false;
    try {
        body ();
    } catch (const Exception&) {
        failed = true;
    } catch (...) {
        dynamic_assert (false);
    }
    if (failed)
        handler ();
}

template <class T>
class ScopedGuard {
public:
    ScopedGuard () = default;

    // lock () comes first: if it raises, no guard exists and nothing is unlocked.
    explicit ScopedGuard (T& object) {
        object.lock ();
        mPointer = &object;
    }

    ScopedGuard (const ScopedGuard&) = delete;
    ScopedGuard& operator= (const ScopedGuard&) = delete;

    // Lets no exception out: a failing unlock () ends the process rather than
    // leaving the object half released.
    ~ScopedGuard () noexcept {
        if (mPointer == nullptr)
            return;
        _CALL_TRY_ ([&] () { mPointer->unlock (); }, [] () { dynamic_assert (false); });
        mPointer = nullptr;
    }

private:
    T* mPointer = nullptr;
};

} // namespace QOB
