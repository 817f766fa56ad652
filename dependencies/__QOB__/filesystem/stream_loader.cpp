#include "filesystem/stream_loader.hpp"
#include "filesystem/file_descriptor.hpp"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace QOB {

class StreamLoader::Private::Implement final : public StreamLoader::Abstract {
public:
    Implement (UniqueRef<QOB::Private::FileDescriptor>&& write_file,
               UniqueRef<QOB::Private::FileDescriptor>&& read_file)
        : mReadFile (std::move (read_file)), mWriteFile (std::move (write_file)) {}

    // A failed read counts as nothing read: the whole view is zeros then.
    void read (const Buffer<uint8, ARGC<-5>>& data) override {
        dynamic_assert (data.size () < FileSystemProc::load_file_size ());
        if (data.size () == 0)
            return;
        uint8* const first_byte = &data.get (0);
        auto read_result = ::read (mReadFile.to ().mValue, first_byte, std::size_t (data.size ()));
        while (read_result < 0 && errno == EINTR)
            read_result = ::read (mReadFile.to ().mValue, first_byte, std::size_t (data.size ()));
        const int64 bytes_read = read_result > 0 ? int64 (read_result) : 0;
        std::memset (first_byte + bytes_read, 0, std::size_t (data.size () - bytes_read));
    }

    void write (const Buffer<uint8, ARGC<-4>>& data) override {
        dynamic_assert_as ("bytes_written == data.size ()", append (data).done ());
    }

    FileOutcome append (const Buffer<uint8, ARGC<-4>>& data) override {
        dynamic_assert (data.size () < FileSystemProc::load_file_size ());
        if (data.size () == 0)
            return FileOutcome ();
        const uint8* const first_byte = &data.get (0);
        auto write_result = ::write (mWriteFile.to ().mValue, first_byte, std::size_t (data.size ()));
        while (write_result < 0 && errno == EINTR)
            write_result = ::write (mWriteFile.to ().mValue, first_byte, std::size_t (data.size ()));
        if (write_result < 0)
            return FileOutcome::failed ();
        const int64 bytes_written = int64 (write_result);
        return bytes_written == data.size () ? FileOutcome () : FileOutcome::of (FileOutcome::Kind::FAILED, ENOSPC);
    }

    void flush () override { ::fsync (mWriteFile.to ().mValue); }

private:
    // Destroyed in reverse order: the write side closes first.
    UniqueRef<QOB::Private::FileDescriptor> mReadFile;
    UniqueRef<QOB::Private::FileDescriptor> mWriteFile;
};

namespace {

// Only a regular file at the path itself is opened: a symbolic link there is
// not followed to a file elsewhere, and a named pipe or a device fails at
// once instead of blocking the open or every later write. The descriptor,
// or -1 and why not in outcome.
int open_regular (const char* path, const int& flags, FileOutcome& outcome) {
    const int ret = ::open (path, flags | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (ret < 0) {
        outcome = FileOutcome::failed ();
        return ret;
    }
    struct stat status {};
    if (::fstat (ret, &status) != 0 || !S_ISREG (status.st_mode)) {
        outcome = S_ISREG (status.st_mode) ? FileOutcome::failed () : FileOutcome::of (FileOutcome::Kind::NOT_REGULAR);
        ::close (ret);
        return -1;
    }
    return ret;
}

// The same, failing as the constructor fails: "regular_file" for what is no
// regular file, the descriptor's own check for an open the system refused.
UniqueRef<QOB::Private::FileDescriptor> open_regular_file (const char* path, const int& flags) {
    FileOutcome outcome;
    const int descriptor = open_regular (path, flags, outcome);
    const bool regular_file = !outcome.is (FileOutcome::Kind::NOT_REGULAR);
    dynamic_assert (regular_file);
    return QOB::Private::adopt_descriptor (descriptor);
}

} // namespace

// The write side appends at the end of the file whatever else writes to it.
StreamLoader::StreamLoader (const String<char>& path) {
    const char* const file_path = QOB::Private::path_text (path);
    auto write_file = open_regular_file (file_path, O_WRONLY | O_APPEND);
    auto read_file = open_regular_file (file_path, O_RDONLY);
    mThis = StrongRef<Private::Implement>::make (std::move (write_file), std::move (read_file)).rebind<Abstract> ();
}

FileOutcome StreamLoader::open (const String<char>& path, StreamLoader& loader) {
    const char* const file_path = QOB::Private::path_text (path);
    FileOutcome ret;
    const int write_side = open_regular (file_path, O_WRONLY | O_APPEND, ret);
    if (write_side < 0)
        return ret;
    auto write_file = QOB::Private::adopt_descriptor (write_side);
    const int read_side = open_regular (file_path, O_RDONLY, ret);
    if (read_side < 0)
        return ret;
    auto read_file = QOB::Private::adopt_descriptor (read_side);
    loader.mThis =
        StrongRef<Private::Implement>::make (std::move (write_file), std::move (read_file)).rebind<Abstract> ();
    return FileOutcome ();
}

} // namespace QOB
