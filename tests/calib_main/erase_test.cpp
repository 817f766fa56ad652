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
    const int fd = ::open (path.c_str (), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ret = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ret = ret && ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close (fd);
    return ret;
}

TEST (CalibResultErase, FileThatStaysIsAFailure) {
    const test_support::TemporaryFolder folder;
    const fs::path kept_file = folder.path () / "down.jpg";
    test_support::write_file (kept_file, "earlier run");
    test_support::write_file (folder.path () / "up.jpg", "earlier run");
    if (!set_immutable (kept_file, true))
        GTEST_SKIP () << "no immutable files here";
    QOB::ArrayList<QOB::String<char>> names;
    names.add (QOB::String<char> (QOB::Plain<char> ("up.jpg")));
    names.add (QOB::String<char> (QOB::Plain<char> ("down.jpg")));
    const QOB::String<char> folder_path = QOB::String<char> ((folder.path ().string () + "/").c_str ());
    const std::string failure = test_support::failed_condition (
        [&] () { ZORV::erase_result_files (ZORV::ProjectFolder (folder_path), folder_path, names); });
    set_immutable (kept_file, false);
    EXPECT_EQ (failure, "erased");
    EXPECT_FALSE (fs::exists (folder.path () / "up.jpg"));
    EXPECT_TRUE (fs::exists (kept_file));
}

} // namespace
