#pragma once

// System calls refused to a process and everything it starts, the way a
// kernel or a container that lacks them refuses them: a seccomp filter. A
// process may set one for itself once it has given up gaining privileges
// (no_new_privs), and the filter stays through exec, so a step run set up
// in a child refuses the calls to zorv-run and all it loads.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

namespace test_support {

// One refused call: the call, its first argument (-1: any), flags of which
// any refuses it when set in its argument mFlagsArgument (-1: any; the
// fifth argument unless said otherwise), and the error the caller gets.
struct CallRule {
    long mCall;
    long mFirstArgument;
    long mFlags;
    int mError;
    unsigned mFlagsArgument = 4;
};

// Sets a filter that refuses the calls of the rules; false where no filter
// can be set.
inline bool refuse_calls (const std::vector<CallRule>& rules) {
    std::vector<struct sock_filter> program;
    for (const CallRule& i : rules) {
        // Each rule: load the call number, skip the rule unless it matches,
        // then the arguments it names, then the refusal.
        std::vector<struct sock_filter> rule;
        rule.push_back (BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (struct seccomp_data, nr)));
        rule.push_back (BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t (i.mCall), 0, 0));
        if (i.mFirstArgument >= 0) {
            rule.push_back (BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (struct seccomp_data, args[0])));
            rule.push_back (BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t (i.mFirstArgument), 0, 0));
        }
        if (i.mFlags >= 0) {
            const auto flags_at = offsetof (struct seccomp_data, args) + i.mFlagsArgument * sizeof (std::uint64_t);
            rule.push_back (BPF_STMT (BPF_LD | BPF_W | BPF_ABS, std::uint32_t (flags_at)));
            rule.push_back (BPF_JUMP (BPF_JMP | BPF_JSET | BPF_K, std::uint32_t (i.mFlags), 0, 0));
        }
        rule.push_back (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | std::uint32_t (i.mError)));
        // A test that fails jumps past the rest of this rule.
        for (std::size_t k = 0; k < rule.size (); k++) {
            if (BPF_CLASS (rule[k].code) == BPF_JMP)
                rule[k].jf = std::uint8_t (rule.size () - k - 1);
        }
        program.insert (program.end (), rule.begin (), rule.end ());
    }
    program.push_back (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    struct sock_fprog filter = {std::uint16_t (program.size ()), program.data ()};
    return ::prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// Links of an open file by its descriptor (linkat with AT_EMPTY_PATH)
// refused as a kernel before 6.10 refuses them to a caller without the
// privilege to link by a handle: with ENOENT. Newer kernels link so for
// everyone, so a run where they are refused shows what an older one does.
inline std::vector<CallRule> descriptor_links_refused () {
    return {{SYS_linkat, -1, AT_EMPTY_PATH, ENOENT}};
}

// Files without a name (openat with O_TMPFILE) refused as a file system
// without them refuses them, so that a save writes under a temporary name
// from the start.
inline std::vector<CallRule> unnamed_files_refused () {
    // O_TMPFILE's own bit, without the O_DIRECTORY that it includes.
    return {{SYS_openat, -1, O_TMPFILE & ~O_DIRECTORY, EOPNOTSUPP, 2}};
}

// Every open that does not wait (openat with O_NONBLOCK) answered EINTR, as
// a file system daemon that interrupts each one answers, so that an open
// tried again whenever it is interrupted never ends.
inline std::vector<CallRule> nonblocking_opens_interrupted () {
    return {{SYS_openat, -1, O_NONBLOCK, EINTR, 2}};
}

} // namespace test_support
