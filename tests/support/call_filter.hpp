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

// A further test of one argument of a call: the argument differs from the
// value, or has any of its bits set (the low 32 bits of the argument).
struct ArgumentTest {
    enum class Holds { DIFFERS, HAS_ANY_BIT };

    unsigned mArgument;
    Holds mHolds;
    std::uint32_t mValue;
};

// One refused call: the call, its first argument (-1: any), flags of which
// any refuses it when set in its argument mFlagsArgument (-1: any; the
// fifth argument unless said otherwise), and the error the caller gets;
// where further tests are given, the call is refused only when they all
// hold too.
struct CallRule {
    long mCall;
    long mFirstArgument;
    long mFlags;
    int mError;
    unsigned mFlagsArgument = 4;
    std::vector<ArgumentTest> mMoreTests = {};
};

// Sets a filter that refuses the calls of the rules; false where no filter
// can be set.
inline bool refuse_calls (const std::vector<CallRule>& rules) {
    std::vector<struct sock_filter> program;
    const auto argument_at = [] (const unsigned& argument) {
        return std::uint32_t (offsetof (struct seccomp_data, args) + argument * sizeof (std::uint64_t));
    };
    for (const CallRule& i : rules) {
        // Each rule: load the call number, skip the rule unless it matches,
        // then the arguments it names, then the refusal. Each test's jump
        // past the rest of the rule is taken when the test fails: on the
        // false branch, or for DIFFERS on the true branch of its JEQ.
        std::vector<struct sock_filter> rule;
        std::vector<bool> skips_when_true;
        const auto add_test = [&] (const std::uint32_t& at, const std::uint16_t& jump, const std::uint32_t& value,
                                   const bool& skip_when_true) {
            rule.push_back (BPF_STMT (BPF_LD | BPF_W | BPF_ABS, at));
            skips_when_true.push_back (false);
            rule.push_back (BPF_JUMP (BPF_JMP | jump | BPF_K, value, 0, 0));
            skips_when_true.push_back (skip_when_true);
        };
        add_test (offsetof (struct seccomp_data, nr), BPF_JEQ, std::uint32_t (i.mCall), false);
        if (i.mFirstArgument >= 0)
            add_test (argument_at (0), BPF_JEQ, std::uint32_t (i.mFirstArgument), false);
        if (i.mFlags >= 0)
            add_test (argument_at (i.mFlagsArgument), BPF_JSET, std::uint32_t (i.mFlags), false);
        for (const ArgumentTest& test : i.mMoreTests) {
            const bool differs = test.mHolds == ArgumentTest::Holds::DIFFERS;
            add_test (argument_at (test.mArgument), differs ? BPF_JEQ : BPF_JSET, test.mValue, differs);
        }
        rule.push_back (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | std::uint32_t (i.mError)));
        for (std::size_t k = 0; k + 1 < rule.size (); k++) {
            if (BPF_CLASS (rule[k].code) != BPF_JMP)
                continue;
            const std::uint8_t past_the_rule = std::uint8_t (rule.size () - k - 1);
            if (skips_when_true[k])
                rule[k].jt = past_the_rule;
            else
                rule[k].jf = past_the_rule;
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

// Files created relative to an open folder (as the module creates its
// temporaries, and nothing else a run starts creates its files) with any
// bit beyond their maker's reading and writing in the mode asked: openat
// with O_CREAT or O_TMPFILE refused with EACCES, so that a run that makes
// any such file for a moment fails where it would make it.
inline std::vector<CallRule> wide_creations_refused () {
    using Holds = ArgumentTest::Holds;
    return {{SYS_openat,
             -1,
             O_CREAT | (O_TMPFILE & ~O_DIRECTORY),
             EACCES,
             2,
             {{0, Holds::DIFFERS, std::uint32_t (AT_FDCWD)}, {3, Holds::HAS_ANY_BIT, 07777 & ~0600}}}};
}

// Access ACLs refused on every file (fsetxattr of them fails with
// EOPNOTSUPP), as a file system that keeps none refuses them.
inline std::vector<CallRule> acl_setting_refused () {
    return {{SYS_fsetxattr, -1, -1, EOPNOTSUPP}};
}

} // namespace test_support
