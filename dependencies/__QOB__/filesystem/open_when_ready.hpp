#pragma once

// An open that waits as a blocking open would, without blocking on a pipe:
// the file operations open with O_NONBLOCK, so that a named pipe in a
// file's place opens at once instead of waiting for a writer, and then the
// system also refuses for the moment an open it would have waited for (a
// lease being broken, a rename during the resolution of a "..").

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace QOB::Private {

// How long an open refused for the moment is tried again: longer than the
// time the system gives a lease holder to give its lease up (45 s) before
// it breaks the lease by force, so that the open after that break is still
// made, and the file read as an ordinary open would read it.
inline constexpr auto LEASE_WAIT = std::chrono::seconds (46);

// Calls open until it gives a descriptor or a lasting refusal: one refused
// for the moment (a lease being broken, a rename during the resolution of a
// "..") or interrupted (a signal, or a file system that answers so every
// time) is tried again, at once the first time and then with growing
// pauses, as a blocking open would wait, the last time when wait is over;
// then the refusal stands.
template <class OPEN>
inline int open_when_ready (OPEN&& open, const std::chrono::steady_clock::duration& wait = LEASE_WAIT) {
    const auto give_up = std::chrono::steady_clock::now () + wait;
    auto pause = std::chrono::microseconds (0);
    for (;;) {
        const int ret = open ();
        if (ret >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return ret;
        const auto now = std::chrono::steady_clock::now ();
        if (now >= give_up)
            return ret;
        std::this_thread::sleep_for (std::min<std::chrono::steady_clock::duration> (pause, give_up - now));
        pause = pause == pause.zero () ? std::chrono::microseconds (100)
                                       : std::min (pause * 2, std::chrono::microseconds (std::chrono::seconds (1)));
    }
}

} // namespace QOB::Private
