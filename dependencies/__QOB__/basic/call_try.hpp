#pragma once

// _CALL_TRY_ turns a library failure into a fallback; ScopedGuard holds a lock
// for the length of a scope and releases it through _CALL_TRY_.

#include "basic/exception.hpp"

#include <exception>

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

namespace Private {

// Runs body where no exception may leave (a destructor, a release): a failure
// ends the process from inside this handler, while the exception is still
// active, so the termination handler can name it. An exception left to meet
// the noexcept boundary by itself does not always get that far: where a
// cleanup of the same frame stands between the throw and the boundary (the
// end of a catch, a local's destructor), GCC 12's optimised code runs the
// cleanup and then calls std::terminate with no exception active.
template <class A>
inline void terminate_on_failure (A&& body) noexcept {
    try {
        body ();
    } catch (...) {
        std::terminate ();
    }
}

} // namespace Private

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
        Private::terminate_on_failure (
            [&] () { _CALL_TRY_ ([&] () { mPointer->unlock (); }, [] () { dynamic_assert (false); }); });
        mPointer = nullptr;
    }

private:
    T* mPointer = nullptr;
};

} // namespace QOB
