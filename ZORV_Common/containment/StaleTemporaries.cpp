#include "containment/StaleTemporaries.hpp"

#include <cctype>
#include <cerrno>
#include <csignal>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZORV {

namespace {

// Reads the digits at text[at...] into value; false when there are none or
// too many to be a process id.
bool read_number (const std::string& text, std::size_t& at, long& value) {
    const std::size_t r1x = at;
    value = 0;
    while (at < text.size () && std::isdigit (static_cast<unsigned char> (text[at])) != 0 && at - r1x < 10)
        value = value * 10 + (text[at++] - '0');
    return at > r1x && at - r1x < 10;
}

bool ends_at (const std::string& text, const std::size_t& at, const std::string& ending) {
    return text.size () == at + ending.size () && text.compare (at, ending.size (), ending) == 0;
}

// The process id of a temporary name, or 0 when name is none.
long holder_of (const std::string& name) {
    std::size_t r1x = 0;
    long ret = 0;
    for (const char* const i : {".save-", ".link-"}) {
        const std::string r2x = i;
        if (name.compare (0, r2x.size (), r2x) != 0)
            continue;
        r1x = r2x.size ();
        long r3x = 0;
        if (!read_number (name, r1x, ret) || r1x >= name.size () || name[r1x++] != '-' ||
            !read_number (name, r1x, r3x) || !ends_at (name, r1x, ".tmp"))
            return 0;
        return ret;
    }
    const std::string r4x = ".overlay-";
    if (name.compare (0, r4x.size (), r4x) != 0)
        return 0;
    r1x = r4x.size ();
    if (!read_number (name, r1x, ret) || r1x >= name.size () || name[r1x++] != '-')
        return 0;
    for (int i = 0; i < 6; i++, r1x++) {
        if (r1x >= name.size () || std::isalnum (static_cast<unsigned char> (name[r1x])) == 0)
            return 0;
    }
    return ends_at (name, r1x, ".mp4") || ends_at (name, r1x, ".flv") ? ret : 0;
}

} // namespace

bool is_stale_temporary (const std::string& name) {
    const long r1x = holder_of (name);
    if (r1x <= 0 || r1x == long (::getpid ()))
        return false;
    // A process that lives (even one this user may not signal) may hold it.
    return ::kill (pid_t (r1x), 0) != 0 && errno == ESRCH;
}

void remove_stale_temporaries (ProjectRoot& root, const QOB::PathHandle& folder) {
    if (!root.mHeldByRun)
        return;
    struct stat r1x {};
    if (::fstat (folder.descriptor (), &r1x) != 0)
        return;
    {
        const std::lock_guard<std::mutex> r2x (root.mMutex);
        if (!root.mSwept.insert ({r1x.st_dev, r1x.st_ino}).second)
            return;
    }
    const int r3x = ::openat (folder.descriptor (), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (r3x < 0)
        return;
    DIR* const r4x = ::fdopendir (r3x);
    if (r4x == nullptr) {
        ::close (r3x);
        return;
    }
    while (const dirent* const i = ::readdir (r4x)) {
        if (is_stale_temporary (i->d_name))
            ::unlinkat (folder.descriptor (), i->d_name, 0);
    }
    ::closedir (r4x);
}

} // namespace ZORV
