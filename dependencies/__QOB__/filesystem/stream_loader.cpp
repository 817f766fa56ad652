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
        dynamic_assert (data.size () < FileSystemProc::load_file_size ());
        if (data.size () == 0)
            return;
        const uint8* const first_byte = &data.get (0);
        auto write_result = ::write (mWriteFile.to ().mValue, first_byte, std::size_t (data.size ()));
        while (write_result < 0 && errno == EINTR)
            write_result = ::write (mWriteFile.to ().mValue, first_byte, std::size_t (data.size ()));
        const int64 bytes_written = write_result > 0 ? int64 (write_result) : 0;
        dynamic_assert (bytes_written == data.size ());
    }

    void flush () override { ::fsync (mWriteFile.to ().mValue); }

private:
    // Destroyed in reverse order: the write side closes first.
    UniqueRef<QOB::Private::FileDescriptor> mReadFile;
    UniqueRef<QOB::Private::FileDescriptor> mWriteFile;
};

namespace {

// Only a regular file at the path itself is opened: a symbolic link there
// is not followed to a file elsewhere, and a named pipe or a device fails at
// once instead of blocking the open or every later write.
UniqueRef<QOB::Private::FileDescriptor> open_regular_file (const char* path, const int& flags) {
    auto ret = QOB::Private::open_descriptor (path, flags | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0666);
    struct stat status {};
    const bool regular_file = ::fstat (ret.to ().mValue, &status) == 0 && S_ISREG (status.st_mode);
    dynamic_assert (regular_file);
    return ret;
}

} // namespace

// The write side appends at the end of the file whatever else writes to it.
StreamLoader::StreamLoader (const String<char>& path) {
    const char* const file_path = QOB::Private::path_text (path);
    auto write_file = open_regular_file (file_path, O_WRONLY | O_APPEND);
    auto read_file = open_regular_file (file_path, O_RDONLY);
    mThis = StrongRef<Private::Implement>::make (std::move (write_file), std::move (read_file)).rebind<Abstract> ();
}

} // namespace QOB
