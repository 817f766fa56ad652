#include "filesystem/new_file_mode.hpp"

#include <atomic>
#include <charconv>
#include <fstream>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QOB {

namespace {

constexpr mode_t NEW_FILE_REQUEST = 0666;

// Where the umask cannot be learnt, a new file is its maker's alone: the
// answer that never hands anyone a right the umask may have withheld.
constexpr mode_t MAKER_ONLY = 0600;

// The umask as the process's status gives it ("Umask:\t0022"); none
// without /proc.
std::optional<mode_t> umask_of_status () {
    std::ifstream status ("/proc/self/status");
    const std::string field = "Umask:";
    for (std::string line; std::getline (status, line);) {
        if (line.compare (0, field.size (), field) != 0)
            continue;
        const std::size_t digits = line.find_first_not_of (" \t", field.size ());
        unsigned value = 0;
        if (digits == std::string::npos ||
            std::from_chars (line.data () + digits, line.data () + line.size (), value, 8).ec != std::errc ())
            return std::nullopt;
        return mode_t (value & 0777);
    }
    return std::nullopt;
}

// The bits a file without a name gets in folder when created with 0666;
// none where the folder's file system has no such files.
std::optional<mode_t> probed_mode (const PathHandle& folder) {
    const PathHandle probe (::openat (folder.descriptor (), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, NEW_FILE_REQUEST));
    struct stat made {};
    if (!probe.is_open () || ::fstat (probe.descriptor (), &made) != 0)
        return std::nullopt;
    return made.st_mode & 0777;
}

} // namespace

mode_t new_file_mode (const PathHandle& folder) {
    // Several threads may learn it at once: they learn the same.
    static std::atomic<int> learnt{-1};
    const int known = learnt.load ();
    if (known >= 0)
        return mode_t (known);
    std::optional<mode_t> ret;
    if (const std::optional<mode_t> umask = umask_of_status ())
        ret = NEW_FILE_REQUEST & ~*umask;
    else
        ret = probed_mode (folder);
    if (!ret)
        return MAKER_ONLY;
    learnt.store (int (*ret));
    return *ret;
}

} // namespace QOB
