#pragma once

// File systems that a test mounts for itself: in a mount namespace of the
// test process's own, so that what it mounts is seen only by it and the
// processes it starts, and ends with it whatever becomes of the test. Only
// root may make one.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace test_support {

// Moves this process into a mount namespace of its own, whose mounts are no
// longer shared with the one it leaves; false (errno set) when it cannot.
inline bool enter_own_mount_namespace () {
    return ::unshare (CLONE_NEWNS) == 0 && ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Why this test process cannot mount a file system of its own; empty when
// it can, in the namespace of its own that the first call moved it into.
inline const std::string& own_mounts_refused () {
    static const std::string ret = [] () -> std::string {
        if (::geteuid () != 0)
            return "the tests do not run as root, and only root may mount a file system";
        if (!enter_own_mount_namespace ())
            return "no mount namespace of the test's own: " + std::string (std::strerror (errno));
        return "";
    }();
    return ret;
}

// A tmpfs mounted at a new or empty folder for as long as it lives, in the
// test's own mount namespace.
class TmpfsMount {
public:
    explicit TmpfsMount (const std::filesystem::path& folder) : mFolder (folder) {
        std::error_code made;
        std::filesystem::create_directories (folder, made);
        if (!own_mounts_refused ().empty ())
            mRefused = own_mounts_refused ();
        else if (::mount ("zorv-test", folder.c_str (), "tmpfs", MS_NOSUID | MS_NODEV, "size=64m,mode=0755") != 0)
            mRefused = "no tmpfs at " + folder.string () + ": " + std::strerror (errno);
    }

    ~TmpfsMount () {
        if (mRefused.empty ())
            ::umount2 (mFolder.c_str (), MNT_DETACH);
    }

    TmpfsMount (const TmpfsMount&) = delete;
    TmpfsMount& operator= (const TmpfsMount&) = delete;

    // Why it is not mounted; empty when it is.
    const std::string& refused () const { return mRefused; }

private:
    std::filesystem::path mFolder;
    std::string mRefused;
};

} // namespace test_support
