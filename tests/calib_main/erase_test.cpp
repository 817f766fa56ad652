// A result file that cannot be erased before a run must stop the step: left
// in place, it would be filed as the new run's result.

#include "filing/ResultLinks.hpp"

#include "support/failure.hpp"
#include "support/step_run.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Sets or clears the immutable flag, which keeps even root from deleting the
// file; false when this file system or user cannot.
bool set_immutable (const fs::path& path, const bool& on) {
    const int r1x = ::open (path.c_str (), O_RDONLY);
    if (r1x < 0)
        return false;
    int flags = 0;
    bool ret = ::ioctl (r1x, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ret = ret && ::ioctl (r1x, FS_IOC_SETFLAGS, &flags) == 0;
    ::close (r1x);
    return ret;
}

TEST (CalibResultErase, FileThatStaysIsAFailure) {
    const test_support::TemporaryFolder r1x;
    const fs::path r2x = r1x.path () / "down.jpg";
    test_support::write_file (r2x, "earlier run");
    test_support::write_file (r1x.path () / "up.jpg", "earlier run");
    if (!set_immutable (r2x, true))
        GTEST_SKIP () << "no immutable files here";
    QOB::ArrayList<QOB::String<char>> rax;
    rax.add (QOB::String<char> (QOB::Plain<char> ("up.jpg")));
    rax.add (QOB::String<char> (QOB::Plain<char> ("down.jpg")));
    const QOB::String<char> r3x = QOB::String<char> ((r1x.path ().string () + "/").c_str ());
    const std::string r4x =
        test_support::failed_condition ([&] () { ZORV::erase_result_files (ZORV::ProjectFolder (r3x), r3x, rax); });
    set_immutable (r2x, false);
    EXPECT_EQ (r4x, "erased");
    EXPECT_FALSE (fs::exists (r1x.path () / "up.jpg"));
    EXPECT_TRUE (fs::exists (r2x));
}

} // namespace
