// Put before every other library into a step run (LD_PRELOAD), so that a
// test sees in which order the run links, renames and syncs, which names it
// looks up, and can make the syncs through one folder or file fail. Each
// call of fsync, syncfs, linkat, renameat and fstatat appends one line to
// the file ZORV_SYNC_PROBE_LOG, naming what it acts on by its device and
// inode, as the test finds them with stat:
//   "fsync <device>:<inode>"           the descriptor synced
//   "syncfs <device>:<inode>"          a descriptor on the file system synced
//   "link <device>:<inode> <name>"     a new name in that folder
//   "rename <device>:<inode> <name>"   a name renamed over <name> there
//   "look <device>:<inode> <name>"     what stands at <name> there asked
// An fsync or syncfs of a descriptor that holds ZORV_SYNC_PROBE_FAIL
// ("<device>:<inode>") fails with EIO, as a disk that failed its write
// would. Each call then goes on to the runtime's own, with errno as that
// left it.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// "<device>:<inode>" of what descriptor holds; "?" when it cannot be told.
std::string identity_of (const int& descriptor) {
    struct stat status {};
    if (::fstat (descriptor, &status) != 0)
        return "?";
    return std::to_string (status.st_dev) + ":" + std::to_string (status.st_ino);
}

// Appends line to the log in one write, keeping the caller's errno.
void record (const std::string& line) {
    const int kept_errno = errno;
    if (const char* const log = std::getenv ("ZORV_SYNC_PROBE_LOG")) {
        const int file = ::open (log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (file >= 0) {
            const std::string text = line + "\n";
            static_cast<void> (::write (file, text.data (), text.size ()));
            ::close (file);
        }
    }
    errno = kept_errno;
}

template <class FUNCTION>
FUNCTION next (const char* name) {
    return reinterpret_cast<FUNCTION> (::dlsym (RTLD_NEXT, name));
}

using SYNC = int (*) (int);

// Records the sync call of descriptor, then fails it for the folder or
// file chosen, or goes on to the runtime's own.
int probed_sync (const std::string& call, const SYNC& runtime_sync, const int& descriptor) {
    const std::string identity = identity_of (descriptor);
    record (call + " " + identity);
    const char* const failing = std::getenv ("ZORV_SYNC_PROBE_FAIL");
    if (failing != nullptr && identity == failing) {
        errno = EIO;
        return -1;
    }
    return runtime_sync == nullptr ? -1 : runtime_sync (descriptor);
}

} // namespace

extern "C" int fsync (int descriptor) {
    static const SYNC NEXT = next<SYNC> ("fsync");
    return probed_sync ("fsync", NEXT, descriptor);
}

extern "C" int syncfs (int descriptor) noexcept {
    static const SYNC NEXT = next<SYNC> ("syncfs");
    return probed_sync ("syncfs", NEXT, descriptor);
}

extern "C" int linkat (int old_folder, const char* old_name, int new_folder, const char* new_name, int flags) noexcept {
    using LINKAT = int (*) (int, const char*, int, const char*, int);
    static const LINKAT NEXT = next<LINKAT> ("linkat");
    const int ret = NEXT == nullptr ? -1 : NEXT (old_folder, old_name, new_folder, new_name, flags);
    if (ret == 0)
        record ("link " + identity_of (new_folder) + " " + new_name);
    return ret;
}

extern "C" int renameat (int old_folder, const char* old_name, int new_folder, const char* new_name) noexcept {
    using RENAMEAT = int (*) (int, const char*, int, const char*);
    static const RENAMEAT NEXT = next<RENAMEAT> ("renameat");
    const int ret = NEXT == nullptr ? -1 : NEXT (old_folder, old_name, new_folder, new_name);
    if (ret == 0)
        record ("rename " + identity_of (new_folder) + " " + new_name);
    return ret;
}

extern "C" int fstatat (int folder, const char* name, struct stat* status, int flags) noexcept {
    using FSTATAT = int (*) (int, const char*, struct stat*, int);
    static const FSTATAT NEXT = next<FSTATAT> ("fstatat");
    record ("look " + identity_of (folder) + " " + name);
    return NEXT == nullptr ? -1 : NEXT (folder, name, status, flags);
}
