#pragma once

// A file system whose file names are limited to a length the test chooses,
// so that a test can tell which folder a name limit was asked of: a FUSE
// file system served by a thread of the test process, mounted in the
// test's own mount namespace (own_mounts.hpp). It holds its root folder
// alone, empty, and answers what a lookup, a stat, a listing and a statfs
// ask; anything else it refuses as a call it lacks (ENOSYS).

#include "support/own_mounts.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace test_support {

class NameLimitVolume {
public:
    // Mounts the volume at folder (made where it is missing), its names at
    // most name_limit bytes long.
    NameLimitVolume (const std::filesystem::path& folder, const std::uint32_t& name_limit)
        : mFolder (folder), mNameLimit (name_limit) {
        std::error_code made;
        std::filesystem::create_directories (folder, made);
        if (!own_mounts_refused ().empty ()) {
            mRefused = own_mounts_refused ();
            return;
        }
        mDevice = ::open ("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (mDevice < 0 || ::pipe2 (mStop, O_CLOEXEC) != 0) {
            mRefused = "no FUSE device: " + std::string (std::strerror (errno));
            return;
        }
        const std::string options = "fd=" + std::to_string (mDevice) +
                                    ",rootmode=40000,user_id=" + std::to_string (::geteuid ()) +
                                    ",group_id=" + std::to_string (::getegid ());
        if (::mount ("zorv-name-limit", folder.c_str (), "fuse", MS_NOSUID | MS_NODEV, options.c_str ()) != 0) {
            mRefused = "no FUSE file system at " + folder.string () + ": " + std::strerror (errno);
            return;
        }
        mServer = std::thread ([this] () { serve (); });
    }

    ~NameLimitVolume () {
        if (mServer.joinable ()) {
            ::umount2 (mFolder.c_str (), MNT_DETACH);
            static_cast<void> (::write (mStop[1], "", 1));
            mServer.join ();
        }
        for (const int i : {mDevice, mStop[0], mStop[1]}) {
            if (i >= 0)
                ::close (i);
        }
    }

    NameLimitVolume (const NameLimitVolume&) = delete;
    NameLimitVolume& operator= (const NameLimitVolume&) = delete;

    // Why it is not mounted; empty when it is.
    const std::string& refused () const { return mRefused; }

private:
    // Answers the request unique with error (a positive errno, 0 for none)
    // and, without an error, the bytes of given.
    template <class GIVEN>
    void answer (const std::uint64_t& unique, const int& error, const GIVEN* given = nullptr) const {
        std::vector<char> reply (sizeof (fuse_out_header));
        if (error == 0 && given != nullptr) {
            const char* const bytes = reinterpret_cast<const char*> (given);
            reply.insert (reply.end (), bytes, bytes + sizeof (GIVEN));
        }
        const fuse_out_header header{std::uint32_t (reply.size ()), -error, unique};
        std::memcpy (reply.data (), &header, sizeof (header));
        static_cast<void> (::write (mDevice, reply.data (), reply.size ()));
    }

    void answer (const std::uint64_t& unique, const int& error) const { answer<char> (unique, error); }

    void serve () const {
        // Room for the largest request the kernel may send.
        std::vector<char> request (FUSE_MIN_READ_BUFFER + (1 << 20));
        for (;;) {
            struct pollfd waited[2] = {{mDevice, POLLIN, 0}, {mStop[0], POLLIN, 0}};
            if (::poll (waited, 2, -1) < 0 && errno != EINTR)
                return;
            if ((waited[1].revents & POLLIN) != 0)
                return;
            const ssize_t size = ::read (mDevice, request.data (), request.size ());
            // Interrupted, or a request taken back before it was read.
            if (size < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT))
                continue;
            // ENODEV: unmounted.
            if (size < ssize_t (sizeof (fuse_in_header)))
                return;
            fuse_in_header header{};
            std::memcpy (&header, request.data (), sizeof (header));
            serve (header, request.data () + sizeof (header));
        }
    }

    void serve (const fuse_in_header& header, const char* const body) const {
        switch (header.opcode) {
        case FUSE_INIT: {
            fuse_init_in asked{};
            std::memcpy (&asked, body, std::min (sizeof (asked), std::size_t (header.len) - sizeof (header)));
            fuse_init_out given{};
            given.major = FUSE_KERNEL_VERSION;
            given.minor = std::min<std::uint32_t> (asked.minor, FUSE_KERNEL_MINOR_VERSION);
            given.max_readahead = asked.max_readahead;
            given.max_write = 4096;
            given.time_gran = 1;
            answer (header.unique, 0, &given);
            return;
        }
        case FUSE_GETATTR: {
            if (header.nodeid != FUSE_ROOT_ID) {
                answer (header.unique, ENOENT);
                return;
            }
            fuse_attr_out given{};
            given.attr.ino = FUSE_ROOT_ID;
            given.attr.mode = S_IFDIR | 0755;
            given.attr.nlink = 2;
            given.attr.uid = ::geteuid ();
            given.attr.gid = ::getegid ();
            given.attr.blksize = 4096;
            answer (header.unique, 0, &given);
            return;
        }
        case FUSE_STATFS: {
            fuse_statfs_out given{};
            given.st.bsize = 4096;
            given.st.frsize = 4096;
            given.st.namelen = mNameLimit;
            answer (header.unique, 0, &given);
            return;
        }
        // The root holds nothing.
        case FUSE_LOOKUP:
            answer (header.unique, ENOENT);
            return;
        case FUSE_OPENDIR: {
            const fuse_open_out given{};
            answer (header.unique, 0, &given);
            return;
        }
        // An empty listing, a folder let go, a right granted.
        case FUSE_READDIR:
        case FUSE_READDIRPLUS:
        case FUSE_RELEASEDIR:
        case FUSE_ACCESS:
            answer (header.unique, 0);
            return;
        // Nothing is answered to these.
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT:
            return;
        default:
            answer (header.unique, ENOSYS);
        }
    }

    std::filesystem::path mFolder;
    std::uint32_t mNameLimit;
    int mDevice = -1;
    // Written to when the server is to stop.
    int mStop[2] = {-1, -1};
    std::string mRefused;
    std::thread mServer;
};

} // namespace test_support
