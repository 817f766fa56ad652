#include "filesystem/temporary_names.hpp"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QOB {

namespace {

constexpr const char* prefix_of (const TemporaryKind& kind) {
    return kind == TemporaryKind::SAVE ? ".save-" : ".link-";
}

constexpr char SUFFIX[] = ".tmp";

// Whether text[at...] starts with a number (at most nineteen digits); at
// moves past its digits.
bool skip_number (const std::string& text, std::size_t& at) {
    const std::size_t r1x = at;
    while (at < text.size () && std::isdigit (static_cast<unsigned char> (text[at])) != 0 && at - r1x < 20)
        at++;
    return at > r1x && at - r1x < 20;
}

} // namespace

std::string temporary_name (const TemporaryKind& kind) {
    static std::atomic<std::int64_t> mCounter{0};
    return std::string (prefix_of (kind)) + std::to_string (::getpid ()) + "-" +
           std::to_string (mCounter.fetch_add (1)) + SUFFIX;
}

bool is_temporary_name (const std::string& name) {
    for (const TemporaryKind i : {TemporaryKind::SAVE, TemporaryKind::LINK}) {
        const std::string r1x = prefix_of (i);
        if (name.compare (0, r1x.size (), r1x) != 0)
            continue;
        std::size_t r2x = r1x.size ();
        const std::string r3x = SUFFIX;
        return skip_number (name, r2x) && r2x < name.size () && name[r2x++] == '-' && skip_number (name, r2x) &&
               name.size () == r2x + r3x.size () && name.compare (r2x, r3x.size (), r3x) == 0;
    }
    return false;
}

bool hold_temporary (const int& descriptor) {
    while (::flock (descriptor, LOCK_SH) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool remove_unheld_temporary (const PathHandle& folder, const std::string& name) {
    const PathHandle r1x (
        ::openat (folder.descriptor (), name.c_str (), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    struct stat r2x {};
    if (!r1x.is_open () || ::fstat (r1x.descriptor (), &r2x) != 0 || !S_ISREG (r2x.st_mode))
        return false;
    if (::flock (r1x.descriptor (), LOCK_EX | LOCK_NB) != 0)
        return false;
    // The name may have been renamed over its target meanwhile, and then
    // names another file or none.
    struct stat r3x {};
    if (::fstatat (folder.descriptor (), name.c_str (), &r3x, AT_SYMLINK_NOFOLLOW) != 0 || r3x.st_dev != r2x.st_dev ||
        r3x.st_ino != r2x.st_ino)
        return false;
    return ::unlinkat (folder.descriptor (), name.c_str (), 0) == 0;
}

} // namespace QOB
