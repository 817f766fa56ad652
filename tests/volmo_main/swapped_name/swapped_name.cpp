// Put before every other library into a step run (LD_PRELOAD), so that the
// first open for reading of the name ZORV_SWAP_NAME that refuses to follow
// a link meets one there: right before that open the file steps aside and
// a link to ZORV_SWAP_LINK_TARGET (a name that stays inside the project)
// takes its name, and right after it the file is back. A reader then sees
// a link that is gone when it looks again, as when another program swaps
// the name while the run opens it. Every other open goes on to the
// runtime's own.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* ASIDE = ".swapped-aside";

std::atomic<bool> gSwapped{false};

bool swapped_here (const char* name, const int& flags) {
    const char* const swapped = std::getenv ("ZORV_SWAP_NAME");
    if (swapped == nullptr || (flags & O_NOFOLLOW) == 0 || (flags & O_PATH) != 0)
        return false;
    const char* const last = std::strrchr (name, '/');
    return std::strcmp (last == nullptr ? name : last + 1, swapped) == 0 && !gSwapped.exchange (true);
}

} // namespace

extern "C" int openat (int folder, const char* name, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start (arguments, flags);
        mode = mode_t (va_arg (arguments, int));
        va_end (arguments);
    }
    using OPENAT = int (*) (int, const char*, int, ...);
    static const OPENAT NEXT = reinterpret_cast<OPENAT> (::dlsym (RTLD_NEXT, "openat"));
    if (!swapped_here (name, flags))
        return NEXT (folder, name, flags, mode);
    const char* const target = std::getenv ("ZORV_SWAP_LINK_TARGET");
    ::renameat (folder, name, folder, ASIDE);
    ::symlinkat (target == nullptr ? ASIDE : target, folder, name);
    const int ret = NEXT (folder, name, flags, mode);
    const int error = errno;
    ::unlinkat (folder, name, 0);
    ::renameat (folder, ASIDE, folder, name);
    errno = error;
    return ret;
}
