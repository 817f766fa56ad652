// An open refused for the moment or interrupted is tried again as a
// blocking open would wait, within its wait: one answered so every time (a
// file system daemon that interrupts every open) ends with that answer, in
// a few tries rather than a spin, so that the reader names it.

#include "filesystem_support.hpp"
#include "support/call_filter.hpp"
#include "support/child_run.hpp"

#include "filesystem/open_when_ready.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A wait short enough for a test; the reads keep the lease wait.
constexpr auto TEST_WAIT = 300ms;

// More tries than any wait of growing pauses makes: an open tried this
// often spins, and the tries stop there so that the test ends.
constexpr int SPIN = 100000;

// More tries than TEST_WAIT's pauses, from 100 us doubling, leave room for.
constexpr int FEW = 40;

// "opened" (or the errno text of the refusal) "after few" (or the count of
// tries, where more were made) of open_when_ready over open, which is given
// the number of its try, within TEST_WAIT. The tries stop at SPIN, so that
// an open tried again for ever ends.
template <class OPEN>
std::string outcome_of (OPEN&& open) {
    int tries = 0;
    const int opened = QOB::Private::open_when_ready (
        [&] () {
            if (++tries >= SPIN) {
                errno = EBADF;
                return -1;
            }
            return open (tries);
        },
        TEST_WAIT);
    const std::string ret = opened >= 0 ? "opened" : std::strerror (errno);
    if (opened >= 0)
        ::close (opened);
    return ret + " after " + (tries < FEW ? "few" : std::to_string (tries));
}

// The same of an open whose tries answer in turn with answers, errno values
// (0: a descriptor), the last one for every try after.
std::string outcome_of_answers (const std::vector<int>& answers) {
    return outcome_of ([&answers] (const int& tries) {
        const int answer = answers[std::min (std::size_t (tries), answers.size ()) - 1];
        errno = answer;
        return answer == 0 ? ::open ("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
    });
}

// Where every try is answered alike, the refusal stands once the wait is
// over; a lasting refusal is not tried again; interrupted once (a signal),
// the open is tried again at once.
TEST (OpenWhenReady, ARefusalForTheMomentIsTriedAgainWithinTheWait) {
    const std::string interrupted = std::strerror (EINTR);
    const std::string for_the_moment = std::strerror (EAGAIN);
    for (const auto& [answers, outcome] : std::vector<std::pair<std::vector<int>, std::string>>{
             {{EINTR, 0}, "opened after few"},
             {{EAGAIN, EAGAIN, 0}, "opened after few"},
             {{EINTR}, interrupted + " after few"},
             {{EAGAIN}, for_the_moment + " after few"},
             {{EINTR, EAGAIN}, for_the_moment + " after few"},
             {{ENOENT}, std::string (std::strerror (ENOENT)) + " after few"},
         }) {
        SCOPED_TRACE (outcome);
        EXPECT_EQ (outcome_of_answers (answers), outcome);
    }
}

// The system itself interrupts every open that does not wait (a filter
// answers each openat with O_NONBLOCK EINTR, as such a daemon would): the
// open of a file ends interrupted within the wait, in a few tries.
TEST (OpenWhenReady, AnOpenTheSystemAlwaysInterruptsEndsWithinTheWait) {
    const filesystem_test::TempFolder folder;
    const std::string file = folder / "file.txt";
    filesystem_test::write_file (file, "file");
    const std::string outcome = test_support::run_in_child ([&] () {
        if (!test_support::refuse_calls (test_support::nonblocking_opens_interrupted ()))
            return std::string ("no filter");
        return outcome_of ([&file] (const int&) {
            return ::openat (AT_FDCWD, file.c_str (), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        });
    });
    EXPECT_EQ (outcome, std::string (std::strerror (EINTR)) + " after few");
}

} // namespace
