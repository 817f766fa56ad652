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

// How long an open refused for the moment is tried again: the time the
// system gives a lease holder to give its lease up.
inline constexpr auto LEASE_BREAK_TIME = std::chrono::seconds (45);

// Calls open until it gives a descriptor or a lasting refusal: one refused
// for the moment (a lease being broken, a rename during the resolution of a
// "..") is tried again with growing pauses, for at most the lease-break
// time, as a blocking open would wait.
template <class OPEN>
inline int open_when_ready (OPEN&& open) {
    const auto give_up = std::chrono::steady_clock::now () + LEASE_BREAK_TIME;
    auto pause = std::chrono::microseconds (0);
    for (;;) {
        const int ret = open ();
        if (ret >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return ret;
        if (errno == EINTR)
            continue;
        if (std::chrono::steady_clock::now () + pause > give_up)
            return ret;
        std::this_thread::sleep_for (pause);
        pause = pause == pause.zero () ? std::chrono::microseconds (100)
                                       : std::min (pause * 2, std::chrono::microseconds (std::chrono::seconds (1)));
    }
}

} // namespace QOB::Private
