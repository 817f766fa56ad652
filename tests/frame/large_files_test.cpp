// Files of a size that a project of a few kilobytes can claim: an own copy
// of a sparse file is made in bounded memory and keeps its holes, and a
// save larger than the writer takes is refused naming the file and its size.

#include "frame_support.hpp"
#include "support/child_run.hpp"
#include "support/console_log.hpp"
#include "support/failure.hpp"

#include "containment/ProjectFolder.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace frame_test {
namespace {

using test_support::failed_condition;
using test_support::same_inode;
using ZORV::ProjectFolder;

constexpr off_t GIB = off_t (1) << 30;

// The bytes at offset of the file at path, as many as expected has.
std::string bytes_at (const fs::path& path, const off_t& offset, const std::size_t& count) {
    std::string ret (count, '\0');
    const int file = ::open (path.c_str (), O_RDONLY | O_CLOEXEC);
    const ssize_t read = file < 0 ? -1 : ::pread (file, ret.data (), count, offset);
    if (file >= 0)
        ::close (file);
    return read == ssize_t (count) ? ret : "unread";
}

// The peak resident memory of this process, in KiB.
long peak_kib () {
    struct rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A sparse file of 1 GiB with a few bytes at its start, its middle and its
// end, filed into results/ and so with two names: the library that rewrites
// it gets a copy of its own first, which must neither read it whole into
// memory nor write its holes out.
TEST (LargeFiles, AnOwnCopyOfASparseFileKeepsItsHolesInBoundedMemory) {
    const TempFolder root;
    const fs::path source = root.path () / "caches/updown/top_view.jpg";
    write_file (source, "head");
    {
        const int file = ::open (source.c_str (), O_WRONLY | O_CLOEXEC);
        ASSERT_GE (file, 0);
        ASSERT_EQ (::pwrite (file, "middle", 6, GIB / 2), 6);
        ASSERT_EQ (::pwrite (file, "tail", 4, GIB - 4), 4);
        ::close (file);
    }
    fs::create_directories (root.path () / "results/updown");
    fs::create_hard_link (source, root.path () / "results/updown/top_view.jpg");
    struct stat before {};
    ASSERT_EQ (::stat (source.c_str (), &before), 0);
    const std::string grown = test_support::run_in_child ([&] () {
        const long at_start = peak_kib ();
        ProjectFolder (text (root.folder ()))
            .prepare_output_folder (text (root.folder () + "caches/updown"), ProjectFolder::OutputFolder::FILES);
        return std::to_string ((peak_kib () - at_start) / 1024);
    });
    // A copy read whole would have grown by the file's 1024 MiB.
    EXPECT_LT (std::stol (grown), 64) << grown << " MiB more at the peak";
    EXPECT_FALSE (same_inode (source, root.path () / "results/updown/top_view.jpg"));
    struct stat after {};
    ASSERT_EQ (::stat (source.c_str (), &after), 0);
    EXPECT_EQ (after.st_size, GIB);
    EXPECT_LE (after.st_blocks, before.st_blocks + 64) << "blocks of 512 bytes";
    EXPECT_EQ (after.st_mode, before.st_mode);
    for (const fs::path& i : {source, root.path () / "results/updown/top_view.jpg"}) {
        EXPECT_EQ (bytes_at (i, 0, 4), "head");
        EXPECT_EQ (bytes_at (i, GIB / 2, 6), "middle");
        EXPECT_EQ (bytes_at (i, GIB - 4, 4), "tail");
        EXPECT_EQ (bytes_at (i, GIB / 4, 4), std::string (4, '\0'));
    }
}

// Bytes of a size no save takes (4 GiB and more), never touched: the check
// comes before any of them is read.
class UnreadBytes {
public:
    explicit UnreadBytes (const std::size_t& size)
        : mSize (size), mData (::mmap (nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) {}

    UnreadBytes (const UnreadBytes&) = delete;
    UnreadBytes& operator= (const UnreadBytes&) = delete;

    ~UnreadBytes () {
        if (mData != MAP_FAILED)
            ::munmap (mData, mSize);
    }

    bool made () const { return mData != MAP_FAILED; }

    QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> view () const {
        return QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> (
            QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const QOB::uint8 (*)[]> (mData), QOB::int64 (mSize));
    }

private:
    std::size_t mSize;
    void* mData;
};

TEST (LargeFiles, ASaveLargerThanTheWriterTakesNamesTheFileAndItsSize) {
    const TempFolder root;
    const UnreadBytes bytes (std::size_t (4) * std::size_t (GIB) + 1);
    ASSERT_TRUE (bytes.made ());
    const std::string path = root.folder () + "caches/upload.part3.json";
    fs::create_directories (root.path () / "caches");
    const std::string expected =
        "file not saved : " + path + " : 4294967297 bytes, more than the writer takes (4294967293)";
    const auto outcome = [&] (const std::function<void ()>& save) {
        return test_support::run_in_child ([&] () {
            const test_support::ConsoleLog log;
            const std::string condition = failed_condition (save);
            std::string ret;
            for (const test_support::LogLine& i : log.lines ())
                ret += i.mLevel == "ERROR" ? i.mMessage + "; " : "";
            return ret + condition;
        });
    };
    EXPECT_EQ (outcome ([&] () { ProjectFolder (text (root.folder ())).save (text (path), bytes.view ()); }),
               expected + "; file_saved");
    EXPECT_EQ (outcome ([&] () { QOB::FileSystemProc::save_file (text (path), bytes.view ()); }),
               expected + "; data.size () < load_file_size ()");
    EXPECT_FALSE (fs::exists (path));
}

} // namespace
} // namespace frame_test
